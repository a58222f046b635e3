#include "viewer/decode_settings.h"

#include <charconv>
#include <cstdint>

#include "fits/plain_image.h"
#include "viewer/config_file.h"

namespace vv {

std::string applyDecodeSettings(const std::string& configPath) {
  setDecodeMemoryLimit(0);
  for (const ConfigEntry& e : readConfigSection(configPath, "decode")) {
    if (e.key != "memory_limit_mb") continue;
    std::uint64_t mb = 0;
    const auto r = std::from_chars(e.value.data(), e.value.data() + e.value.size(), mb);
    if (r.ec != std::errc() || r.ptr != e.value.data() + e.value.size() || mb < 1 || mb > 1048576)
      return configPath +
             ": [decode] memory_limit_mb takes a whole number of MB from 1 to "
             "1048576, not '" +
             e.value + "'";
    setDecodeMemoryLimit(mb << 20);
  }
  return {};
}

}  // namespace vv
