// Number and JSON text forms of veskavue-cli's output. Locale-free.
#pragma once

#include <string>
#include <string_view>

namespace vv::cli {

// 17 significant digits, shortest form of printf's %.17g ("0.10000000000000001",
// "2000", "1.0000000000000001e-05"); "inf", "-inf" and "nan" as they are.
std::string numberText(double value);

// numberText for JSON: a value that is not finite is null.
std::string jsonNumber(double value);

// A JSON string in double quotes. Valid UTF-8 passes unchanged; a byte that is
// not part of a valid UTF-8 sequence becomes \u00XX (its value as a code
// point); quote, backslash and control characters are escaped.
std::string jsonString(std::string_view text);

}  // namespace vv::cli
