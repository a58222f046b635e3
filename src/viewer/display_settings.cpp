#include "viewer/display_settings.h"

#include "fits/colour_map.h"
#include "viewer/config_file.h"

namespace vv {

namespace {

constexpr const char* kSection = "display";

// limits (of scale = typed) and colour_map (when it is not grey) are written
// only when they matter, so a section written without them reads as it did.
std::vector<ConfigEntry> entriesOf(const DisplayScale& s) {
  std::vector<ConfigEntry> entries = {{"scale", scaleLimitsName(s.limits)},
                                      {"stretch", scaleStretchName(s.stretch)},
                                      {"invert", s.invert ? "true" : "false"},
                                      {"nan_colour", rgbToHex(s.nanColour)}};
  if (s.limits == ScaleLimits::typed)
    entries.push_back({"limits", valueLimitsToText(s.typedLimits)});
  if (s.colourMap != ColourMap::grey) entries.push_back({"colour_map", colourMapName(s.colourMap)});
  return entries;
}

DisplayScale displayScaleFromEntries(const std::vector<ConfigEntry>& entries,
                                     std::vector<std::string>* warnings) {
  DisplayScale s;
  bool haveLimits = false;
  for (const ConfigEntry& entry : entries) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    const auto warn = [&](const char* what) {
      if (warnings) warnings->push_back("[display] " + key + ": \"" + value + "\" " + what);
    };
    if (key == "scale") {
      if (const auto l = scaleLimitsFromName(value))
        s.limits = *l;
      else
        warn("is not default, minmax, zscale, p99.5 or p99.9");
    } else if (key == "stretch") {
      if (const auto t = scaleStretchFromName(value))
        s.stretch = *t;
      else
        warn("is not linear, log, sqrt or asinh");
    } else if (key == "invert") {
      if (value == "true" || value == "false")
        s.invert = value == "true";
      else
        warn("is not true or false");
    } else if (key == "limits") {
      if (const auto l = valueLimitsFromText(value)) {
        s.typedLimits = *l;
        haveLimits = true;
      } else
        warn("is not two different numbers LOW,HIGH");
    } else if (key == "colour_map") {
      if (const auto m = colourMapFromName(value))
        s.colourMap = *m;
      else
        warn("is not grey, heat, cool, rainbow, viridis or cubehelix");
    } else if (key == "nan_colour") {
      if (const auto c = rgbFromHex(value))
        s.nanColour = *c;
      else
        warn("is not a colour RRGGBB");
    }
  }
  if (s.limits == ScaleLimits::typed && !haveLimits) {
    if (warnings) warnings->push_back("[display] scale: \"typed\" without limits LOW,HIGH");
    s.limits = ScaleLimits::standard;
  }
  return s;
}

}  // namespace

std::string displaySettingsPath() { return configFilePath(); }

DisplayScale displayScaleFromText(const std::string& text, std::vector<std::string>* warnings) {
  return displayScaleFromEntries(configSection(text, kSection), warnings);
}

std::string displayScaleToText(const std::string& text, const DisplayScale& scale) {
  return withConfigSection(text, kSection, entriesOf(scale));
}

DisplayScale readDisplayScale(const std::string& path, std::vector<std::string>* warnings) {
  return displayScaleFromEntries(readConfigSectionWarning(path, kSection, warnings), warnings);
}

Result writeDisplayScale(const std::string& path, const DisplayScale& scale) {
  return writeConfigSection(path, kSection, entriesOf(scale));
}

}  // namespace vv
