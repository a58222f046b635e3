#include "chart/instruments_config.h"

#include <optional>

#include "viewer/config_file.h"
#include "viewer/text_fields.h"

namespace vv {
namespace {

std::string trimmed(std::string_view s) { return std::string(trimmedBlanks(s)); }

bool sameNoCase(std::string_view a, std::string_view b) { return lowerAscii(a) == lowerAscii(b); }

std::optional<InstrumentField> fieldOf(const std::string& key, const std::string& value) {
  if (key == "fov") return parseFovText(value);
  if (key == "fov-circle") return parseFovCircleText(value);
  if (key == "slit") return parseSlitText(value);
  return std::nullopt;
}

Instrument builtin(const char* name, const char* title,
                   std::initializer_list<std::pair<const char*, const char*>> fields) {
  Instrument i{name, title, {}};
  for (const auto& [key, value] : fields) i.fields.push_back(*fieldOf(key, value));
  return i;
}

}  // namespace

// Each value as the observatory's own documentation gives it:
//   FORS2     6.8' x 6.8' with the standard resolution collimator (SR): ESO,
//             VLT FORS instrument pages, "Instrument's Characteristics", and
//             the FORS2 User Manual (VLT-MAN-ESO-13100-1543).
//   MUSE-WFM  1' x 1' (59.9" x 60.0"): ESO, VLT MUSE overview, "MUSE in a
//             nutshell", Wide Field Mode.
//   HAWKI     7.5' x 7.5' (with a cross-shaped gap of about 15" between the
//             four detectors, not drawn): HAWK-I User Manual
//             (VLT-MAN-ESO-22200-6281), "HAWK-I in a Nutshell".
//   XSHOOTER  the 0.9" x 11" slit (the VIS and NIR arms' slit "0.9x11" of the
//             X-shooter User Manual, VLT-MAN-ESO-14650-4942, template
//             parameter tables; the VIS arm's resolving power is given for
//             it in section 2.1) and the acquisition and guiding camera's
//             1.5' x 1.5' field: ESO, X-shooter overview, "XSHOOTER in a
//             nutshell".
//   EFOSC2    4.1' x 4.1' at the NTT's Nasmyth B focus: ESO La Silla, EFOSC
//             overview, "General Characteristics and Observing Modes".
// A position angle of 0 (slit and field along north-south) stands for the
// one the observer chooses: a list's or the command line's field gives it.
const std::vector<Instrument>& builtinInstruments() {
  static const std::vector<Instrument> list = {
      builtin("FORS2", "VLT FORS2, standard resolution collimator", {{"fov", "6.8x6.8"}}),
      builtin("MUSE-WFM", "VLT MUSE, wide field mode", {{"fov", "1x1"}}),
      builtin("HAWKI", "VLT HAWK-I", {{"fov", "7.5x7.5"}}),
      builtin("XSHOOTER", "VLT X-shooter, 11\u2033 slit and acquisition field",
              {{"slit", "11x0.9"}, {"fov", "1.5x1.5"}}),
      builtin("EFOSC2", "NTT EFOSC2", {{"fov", "4.1x4.1"}}),
  };
  return list;
}

std::vector<Instrument> parseInstrumentsConfig(std::string_view text, std::string& error) {
  std::vector<Instrument> own;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    error = "instruments.conf line " + std::to_string(lineNumber) + ": " + what;
    return builtinInstruments();
  };
  int headLine = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      if (!own.empty() && own.back().fields.empty()) {
        lineNumber = headLine;
        return fail("[" + own.back().name + "] has no fov, fov-circle or slit");
      }
      const std::string name = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : "";
      if (name.empty()) return fail("a section head is [NAME]");
      own.push_back({name, name, {}});
      headLine = lineNumber;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail("'" + line + "' is not key = value");
    if (own.empty()) return fail("a key before the first [NAME]");
    const std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    if (key == "title") {
      own.back().title = value;
      continue;
    }
    if (key != "fov" && key != "fov-circle" && key != "slit")
      return fail("unknown key '" + key + "' (title, fov, fov-circle, slit)");
    const auto field = fieldOf(key, value);
    if (!field) return fail(key + " '" + value + "' does not read as a field");
    own.back().fields.push_back(*field);
  }
  if (!own.empty() && own.back().fields.empty()) {
    lineNumber = headLine;
    return fail("[" + own.back().name + "] has no fov, fov-circle or slit");
  }
  std::vector<Instrument> all = builtinInstruments();
  for (Instrument& i : own) {
    bool replaced = false;
    for (Instrument& b : all)
      if (sameNoCase(b.name, i.name)) {
        b = i;
        replaced = true;
      }
    if (!replaced) all.push_back(std::move(i));
  }
  return all;
}

std::string instrumentsConfigPath() {
  std::string path = configFilePath();
  // No user folder, no file: not one in the current folder.
  if (path.empty()) return {};
  return path.substr(0, path.rfind('/') + 1) + "instruments.conf";
}

std::vector<Instrument> loadInstruments(std::string& error) {
  const std::string path = instrumentsConfigPath();
  std::string why;
  const auto text = readConfigText(path, &why);
  if (!text) {
    error = path + ": " + why;
    return builtinInstruments();
  }
  std::vector<Instrument> list = parseInstrumentsConfig(*text, error);
  if (!error.empty()) error = path + ": " + error.substr(error.find("line "));
  return list;
}

const Instrument* findInstrument(const std::vector<Instrument>& instruments,
                                 std::string_view name) {
  for (const Instrument& i : instruments)
    if (sameNoCase(i.name, name)) return &i;
  return nullptr;
}

}  // namespace vv
