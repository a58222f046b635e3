// veskavue.conf: the settings of what the program adds beside VESKAVUE.CFG,
// in $XDG_CONFIG_HOME/veskavue/ (else ~/.config/veskavue/). An INI file:
// "[section]" heads, "key = value" lines, "#" and ";" start comment lines.
// Several parts of the program keep a section each there; each reads and
// writes only its own, and a write keeps every other line of the file as it
// was. No Qt.
//
//   const std::vector<ConfigEntry> mine = readConfigSection(path, "recent", &error);
//   const Result written = writeConfigSection(path, "recent", {{"file1", "/data/m31.fit"}});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "fits/result.h"
#include <vector>

namespace vv {

struct ConfigEntry {
  std::string key;
  std::string value;
  bool operator==(const ConfigEntry&) const = default;
};

// veskavue.conf in the user's config folder (fits/user_folder.h):
// $XDG_CONFIG_HOME/veskavue/veskavue.conf when $XDG_CONFIG_HOME is an absolute
// path, else $HOME/.config/veskavue/veskavue.conf; "" when neither names one,
// which reads as an empty file and is refused by the writers (kNoUserFolder).
std::string configFilePath();

// The "key = value" lines of section name in text, in file order (of every
// head of that name, should it stand twice). Keys and values are trimmed of
// blanks, tabs and carriage returns; lines without "=" and comments are left
// out. Section names are compared exactly.
std::vector<ConfigEntry> configSection(const std::string& text, const std::string& name);

// text with the body of section name replaced by entries, one "key = value"
// line each: in place of the first head of that name (later heads of that
// name go, with their lines), or as a new section at the end. No entries
// leave the head alone with an empty body. Every line outside that section
// stays byte for byte. The text ends with a line feed.
std::string withConfigSection(const std::string& text, const std::string& name,
                              const std::vector<ConfigEntry>& entries);

// text with each of entries' keys set in section name, the rest of the
// section kept: the first line of that key (under any head of that name) gets
// the new value in place; a missing key goes after the last non-blank line of
// the last head of that name; a missing section is added at the end. Comments,
// other keys and every line outside the section stay byte for byte. The text
// ends with a line feed.
std::string withConfigValues(const std::string& text, const std::string& name,
                             const std::vector<ConfigEntry>& entries);

// Whether value can be written as an entry's value and read back the same:
// no line break or other control character, no blank at either end.
bool storableConfigValue(const std::string& value);

// The whole text of the file at path: "" for a missing file; nullopt, with
// the reason in *error (when given), when it exists but cannot be read.
std::optional<std::string> readConfigText(const std::string& path, std::string* error = nullptr);

// Section name of the file at path. A missing file reads as empty; another
// read failure is described in *error (when given), and nothing is read.
std::vector<ConfigEntry> readConfigSection(const std::string& path, const std::string& name,
                                           std::string* error = nullptr);

// readConfigSection for settings that report problems as a list: a read
// failure is added to *warnings (when given).
std::vector<ConfigEntry> readConfigSectionWarning(const std::string& path, const std::string& name,
                                                  std::vector<std::string>* warnings);

// Replaces section name in the file at path (made, with its folders, when
// missing), atomically: the file holds either its old text or the new one.
// The reading, the change and the rename are made under the file's lock
// (FileLock), so writers in other processes keep their changes; a lock held
// too long fails the write. On failure the result names the file or folder
// and the reason, and the file is unchanged.
Result writeConfigSection(const std::string& path, const std::string& name,
                          const std::vector<ConfigEntry>& entries);

// Replaces the file at path, as writeConfigSection does, with edit(its
// current text) ("" for a missing file); for parts that keep several sections.
Result writeConfigText(const std::string& path,
                       const std::function<std::string(const std::string&)>& edit);

}  // namespace vv
