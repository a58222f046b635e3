#include "viewer/view_settings.h"

#include "viewer/config_file.h"

namespace vv {

namespace {

constexpr const char* kSection = "view";

ViewSettings fromEntries(const std::vector<ConfigEntry>& entries,
                         std::vector<std::string>* warnings) {
  ViewSettings s;
  for (const ConfigEntry& entry : entries) {
    bool* flag = entry.key == "keep_zoom"    ? &s.keepZoom
                 : entry.key == "status_bar" ? &s.statusBar
                                             : nullptr;
    if (!flag) continue;
    if (entry.value == "true" || entry.value == "false")
      *flag = entry.value == "true";
    else if (warnings)
      warnings->push_back("[view] " + entry.key + ": \"" + entry.value + "\" is not true or false");
  }
  return s;
}

}  // namespace

ViewSettings viewSettingsFromText(const std::string& text, std::vector<std::string>* warnings) {
  return fromEntries(configSection(text, kSection), warnings);
}

ViewSettings readViewSettings(const std::string& path, std::vector<std::string>* warnings) {
  return fromEntries(readConfigSectionWarning(path, kSection, warnings), warnings);
}

Result writeViewSettings(const std::string& path, const ViewSettings& settings) {
  return writeConfigText(path, [&](const std::string& text) {
    return withConfigValues(text, kSection,
                            {{"keep_zoom", settings.keepZoom ? "true" : "false"},
                             {"status_bar", settings.statusBar ? "true" : "false"}});
  });
}

}  // namespace vv
