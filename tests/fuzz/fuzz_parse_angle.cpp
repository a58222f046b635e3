// Angle and number texts from arbitrary bytes; the display routines on values
// made from the same bytes. Only the documented text errors may leave a call.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sky/angle_text.h"

namespace {

double doubleFrom(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8 && offset + i < size; ++i)
    bits |= std::uint64_t{data[offset + i]} << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void showAll(double v, char sep) {
  (void)vv::raToMinutesText(v, sep);
  (void)vv::decToMinutesText(v, sep);
  (void)vv::raToSecondsText(v, sep);
  (void)vv::decToSecondsText(v, sep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double parsed = 0;
  try {
    parsed = vv::parseAngle(text);
  } catch (const vv::IllegalTextError&) {
  }
  double number = 0;
  const bool matched = vv::tryParseNumber(text, &number);
  try {
    const double again = vv::parseNumber(text);
    if (!matched || !(again == number || (again != again && number != number))) __builtin_trap();
  } catch (const vv::IllegalTextError& e) {
    if (matched) __builtin_trap();
    const std::string want = std::string(text) + " contains illegal character(s)!";
    if (std::strcmp(e.what(), want.c_str()) != 0 && text.find('\0') == std::string_view::npos)
      __builtin_trap();
  }
  try {
    (void)vv::parseInteger(text);
  } catch (const vv::IntegerTextError&) {
  }

  const char sep = size > 0 ? static_cast<char>(data[0]) : ':';
  showAll(parsed, sep);
  showAll(number, sep);
  showAll(doubleFrom(data, size, 0), sep);
  const int width = size > 8 ? data[8] % 40 : 0;
  const int decimals = size > 9 ? data[9] % 30 : 3;
  (void)vv::fixedText(parsed, width, decimals);
  (void)vv::fixedText(doubleFrom(data, size, 1), width, decimals);
  std::int32_t whole = 0;
  std::memcpy(&whole, data, size < sizeof whole ? size : sizeof whole);
  (void)vv::twoDigits(whole);
  return 0;
}
