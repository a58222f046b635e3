// Small FITS files for tests, written byte by byte: 80-column cards, blocks of
// 2880 bytes, in a temporary folder that goes away with the test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vv::test {

// The text in columns 1.., padded with blanks to 80 columns (cut at 80).
inline std::string card(std::string_view text) {
  std::string c(text.substr(0, 80));
  c.resize(80, ' ');
  return c;
}

// "KEYWORD = value": the keyword padded to 8 columns, "= " in columns 9-10 and
// the value text from column 11 on, as written (quotes and comment included).
inline std::string card(std::string_view keyword, std::string_view value) {
  std::string c(keyword);
  c.resize(8, ' ');
  c += "= ";
  c += value;
  return card(c);
}

// The cards one after the other, without padding.
inline std::string cards(const std::vector<std::string>& list) {
  std::string bytes;
  for (const std::string& c : list) bytes += c;
  return bytes;
}

// bytes followed by fill up to the next multiple of 2880.
inline std::string padToBlock(std::string bytes, char fill = ' ') {
  if (const std::size_t rest = bytes.size() % 2880; rest != 0) bytes.append(2880 - rest, fill);
  return bytes;
}

// A header of the given cards, END and blanks to the block end.
inline std::string header(const std::vector<std::string>& list) {
  return padToBlock(cards(list) + card("END"));
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes bytes to name in the folder; returns the full path.
  std::string write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vv::test
