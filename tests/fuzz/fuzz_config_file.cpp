// veskavue.conf from random bytes: replacing one section never changes what
// any other section of the file reads, the section reads back as written, and
// a second write of the same changes nothing.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "viewer/config_file.h"

namespace {

// The names of every "[name]" head of text.
std::set<std::string> headsOf(const std::string& text) {
  std::set<std::string> heads;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos && line[first] == '[' && line[last] == ']' && last > first) {
      std::string name = line.substr(first + 1, last - first - 1);
      const auto a = name.find_first_not_of(" \t\r");
      const auto b = name.find_last_not_of(" \t\r");
      heads.insert(a == std::string::npos ? std::string() : name.substr(a, b - a + 1));
    }
    start = end + 1;
  }
  return heads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<vv::ConfigEntry> mine = {{"file1", "/data/m31.fit"}, {"file2", "/a b/c=d.fit"}};
  const std::string out = vv::withConfigSection(text, "recent", mine);
  if (vv::configSection(out, "recent") != mine) std::abort();
  for (const std::string& name : headsOf(text))
    if (name != "recent" && vv::configSection(out, name) != vv::configSection(text, name))
      std::abort();
  if (vv::withConfigSection(out, "recent", mine) != out) std::abort();
  return 0;
}
