// veskavue.conf from random bytes: replacing one section, or setting some of
// its keys, never changes what any other section of the file reads; the
// section reads back as written (its other keys kept when only some are set),
// and a second write of the same changes nothing.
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

  const std::string set = vv::withConfigValues(text, "recent", mine);
  auto others = [&](const std::vector<vv::ConfigEntry>& entries) {
    std::vector<vv::ConfigEntry> kept;
    for (const vv::ConfigEntry& e : entries)
      if (e.key != "file1" && e.key != "file2") kept.push_back(e);
    return kept;
  };
  const std::vector<vv::ConfigEntry> after = vv::configSection(set, "recent");
  for (const vv::ConfigEntry& m : mine) {
    std::size_t i = 0;
    while (i < after.size() && after[i].key != m.key) ++i;
    if (i == after.size() || after[i].value != m.value) std::abort();
  }
  if (others(after) != others(vv::configSection(text, "recent"))) std::abort();
  for (const std::string& name : headsOf(text))
    if (name != "recent" && vv::configSection(set, name) != vv::configSection(text, name))
      std::abort();
  if (vv::withConfigValues(set, "recent", mine) != set) std::abort();
  return 0;
}
