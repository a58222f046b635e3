#include "links/link_settings.h"

#include <charconv>

#include "viewer/config_file.h"

namespace vv {

namespace {

bool readBool(const std::string& v, bool* out) {
  if (v == "true" || v == "1" || v == "yes" || v == "on") return *out = true, true;
  if (v == "false" || v == "0" || v == "no" || v == "off") return *out = false, true;
  return false;
}

std::string boolText(bool v) { return v ? "true" : "false"; }

}  // namespace

LinkSettings linkSettingsFromText(const std::string& text, std::vector<std::string>* warnings) {
  LinkSettings s;
  for (const char* section : {"stellarium", "samp", "kstars"}) {
    const std::string name = section;
    for (const ConfigEntry& e : configSection(text, name)) {
      auto warn = [&](const char* what) {
        if (warnings)
          warnings->push_back("[" + name + "] " + e.key + ": \"" + e.value + "\" " + what);
      };
      bool flag = false;
      if (e.key == "enabled" || (name == "samp" && e.key == "send_images")) {
        if (!readBool(e.value, &flag)) {
          warn("is not true or false");
          continue;
        }
        (e.key == "send_images" ? s.sampSendImages
         : name == "stellarium" ? s.stellariumEnabled
         : name == "samp"       ? s.sampEnabled
                                : s.kstarsEnabled) = flag;
      } else if (name == "stellarium" && e.key == "address") {
        if (e.value.empty()) {
          warn("is not an address");
          continue;
        }
        s.stellariumAddress = e.value;
      } else if (name == "stellarium" && e.key == "port") {
        unsigned port = 0;
        const char* end = e.value.data() + e.value.size();
        const auto [last, ec] = std::from_chars(e.value.data(), end, port);
        if (ec != std::errc() || last != end || port == 0 || port > 65535) {
          warn("is not a port");
          continue;
        }
        s.stellariumPort = static_cast<std::uint16_t>(port);
      } else if (name == "samp" && (e.key == "download_limit_mb" || e.key == "cache_limit_mb")) {
        unsigned mb = 0;
        const char* end = e.value.data() + e.value.size();
        const auto [last, ec] = std::from_chars(e.value.data(), end, mb);
        if (ec != std::errc() || last != end || mb == 0 || mb > 1024 * 1024) {
          warn("is not a size in MiB (1..1048576)");
          continue;
        }
        (e.key == "download_limit_mb" ? s.sampDownloadLimitMb : s.sampCacheLimitMb) = mb;
      }
    }
  }
  return s;
}

std::string linkSettingsToText(const std::string& text, const LinkSettings& s) {
  std::string out = withConfigValues(text, "stellarium",
                                     {{"enabled", boolText(s.stellariumEnabled)},
                                      {"address", s.stellariumAddress},
                                      {"port", std::to_string(s.stellariumPort)}});
  out = withConfigValues(
      out, "samp",
      {{"enabled", boolText(s.sampEnabled)}, {"send_images", boolText(s.sampSendImages)}});
  return withConfigValues(out, "kstars", {{"enabled", boolText(s.kstarsEnabled)}});
}

LinkSettings readLinkSettings(const std::string& path, std::vector<std::string>* warnings) {
  std::string error;
  const std::optional<std::string> text = readConfigText(path, &error);
  if (!text) {
    if (warnings) warnings->push_back(error);
    return {};
  }
  return linkSettingsFromText(*text, warnings);
}

Result writeLinkSettings(const std::string& path, const LinkSettings& settings) {
  return writeConfigText(
      path, [&](const std::string& current) { return linkSettingsToText(current, settings); });
}

}  // namespace vv
