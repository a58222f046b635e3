#include "user_files.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "fits/atomic_file.h"

namespace getdss {

std::string hashText(const std::string& s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  static const char* digits = "0123456789abcdef";
  for (int i = 15; i >= 0; --i, h >>= 4) buf[i] = digits[h & 15];
  buf[16] = 0;
  return buf;
}

bool readFile(const std::string& path, std::string& text, vv::FileRefusal* refusal,
              std::size_t maxBytes) {
  // One byte past the limit tells a file that is too long from one that fits.
  std::string read;
  if (!vv::readRegularFile(path, maxBytes + 1, &read, nullptr, refusal) || read.size() > maxBytes)
    return false;
  text = std::move(read);
  return true;
}

bool writeAtomically(const std::string& path, const std::string& text) {
  vv::AtomicFile file(path);
  return file.write(text.data(), text.size()) && file.commit();
}

}  // namespace getdss
