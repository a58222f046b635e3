// The settings file VESKAVUE.CFG: twenty text lines, one value a line, written
// only on request ("S&ave settings") and read once at start-up.
//
// Line  Value                                   Written as
//  1    version                                 "5.0" (read: must equal it exactly)
//  2-5  Edit1 .. Edit4 (ra, dec, width, height)  text as it stands
//  6    combobox1 selected index                decimal, -1 when none
//  7-9  Edit6, Edit7, Edit8                      text as it stands
//  10   source_selection selected index         decimal, -1 when none
//  11-14 main window left, top; image window left, top   decimal [screen pixels]
//  15-20 north_arrow, showpicture, dsspolynom, prompt_CD, auto_adjust, use_datamin
//                                               "true" / "false" (read: ticked only
//                                               when the line is "true" exactly)
//
// Lines 19 and 20 may be missing. The windows apply the values
// through SettingsSink, so reading is testable without widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fits/result.h"

namespace vv {

inline constexpr const char* kSettingsFileName = "VESKAVUE.CFG";
inline constexpr const char* kSettingsVersion = "5.0";

// Lines 2 to 20, in file order.
enum class SettingField {
  ra,
  dec,
  width,
  height,
  subsampleIndex,
  supplementDir,
  dataDir,
  resultFile,
  sourceIndex,
  mainLeft,
  mainTop,
  imageLeft,
  imageTop,
  northArrow,
  showPicture,
  dssPolynom,
  promptCd,
  autoAdjust,
  useDatamin,
};

// The values of the twenty lines.
struct Settings {
  std::string ra, dec, width, height;
  int subsampleIndex = -1;  // -1: no item selected
  std::string supplementDir, dataDir, resultFile;
  int sourceIndex = -1;
  int mainLeft = 0, mainTop = 0, imageLeft = 0, imageTop = 0;
  bool northArrow = false, showPicture = false, dssPolynom = false, promptCd = false,
       autoAdjust = false, useDatamin = false;
  bool operator==(const Settings&) const = default;
};

// Where the value of each of lines 2 to 20 lives in Settings, in file
// order: exactly one of text, number and ticked is set. The reader, the
// writer and the window's controls go by it.
struct SettingSlot {
  SettingField field;
  std::string Settings::*text = nullptr;
  int Settings::*number = nullptr;
  bool Settings::*ticked = nullptr;
};
inline constexpr SettingSlot kSettingSlots[] = {
    {SettingField::ra, &Settings::ra},
    {SettingField::dec, &Settings::dec},
    {SettingField::width, &Settings::width},
    {SettingField::height, &Settings::height},
    {SettingField::subsampleIndex, nullptr, &Settings::subsampleIndex},
    {SettingField::supplementDir, &Settings::supplementDir},
    {SettingField::dataDir, &Settings::dataDir},
    {SettingField::resultFile, &Settings::resultFile},
    {SettingField::sourceIndex, nullptr, &Settings::sourceIndex},
    {SettingField::mainLeft, nullptr, &Settings::mainLeft},
    {SettingField::mainTop, nullptr, &Settings::mainTop},
    {SettingField::imageLeft, nullptr, &Settings::imageLeft},
    {SettingField::imageTop, nullptr, &Settings::imageTop},
    {SettingField::northArrow, nullptr, nullptr, &Settings::northArrow},
    {SettingField::showPicture, nullptr, nullptr, &Settings::showPicture},
    {SettingField::dssPolynom, nullptr, nullptr, &Settings::dssPolynom},
    {SettingField::promptCd, nullptr, nullptr, &Settings::promptCd},
    {SettingField::autoAdjust, nullptr, nullptr, &Settings::autoAdjust},
    {SettingField::useDatamin, nullptr, nullptr, &Settings::useDatamin},
};

// The slot of field.
constexpr const SettingSlot& settingSlotOf(SettingField field) {
  return kSettingSlots[static_cast<std::size_t>(field)];
}

// Receives the values while a file is read, one call a line, in file order.
// Texts come untrimmed; an index outside the list is the receiver's to turn
// into "no item selected".
class SettingsSink {
 public:
  virtual ~SettingsSink() = default;
  virtual void setText(SettingField field, const std::string& text) = 0;
  virtual void setNumber(SettingField field, int value) = 0;
  virtual void setTicked(SettingField field, bool ticked) = 0;
};

// A sink that writes into a Settings record (tests, and anyone who wants the
// values without widgets).
class SettingsRecordSink : public SettingsSink {
 public:
  explicit SettingsRecordSink(Settings& record) : record_(record) {}
  void setText(SettingField field, const std::string& text) override;
  void setNumber(SettingField field, int value) override;
  void setTicked(SettingField field, bool ticked) override;

 private:
  Settings& record_;
};

// The twenty lines for a record, line 1 first, without line ends.
std::vector<std::string> settingsToLines(const Settings& settings);

struct SettingsReadOutcome {
  enum class Kind {
    applied,       // lines 2-18 applied, and 19 and 20 where present
    wrongVersion,  // line 1 is not "5.0" (or the file is empty): nothing applied, no message
    failed,        // stopped at a bad line; the lines before it stay applied
  };
  Kind kind = Kind::applied;
  // For failed: "List index out of bounds (N)" with the zero-based number of
  // the first missing line, or "'<text>' is not a valid integer value".
  std::string message;
};

// Applies lines (line 1 first) to sink: line 1 must be "5.0", then lines 2 to
// 18 in order, then 19 and 20 when present. Reading stops at the first line
// that is missing (fewer than 18 lines) or is no integer where one is due
// (lines 6 and 10-14, read by parseInteger).
SettingsReadOutcome applySettingsLines(const std::vector<std::string>& lines, SettingsSink& sink);

// The lines of a settings file. Lines end at LF, a CR right before the LF
// being dropped; text after the last line end is a last line. nullopt when
// the file cannot be opened or read (missing, unreadable, a directory).
std::optional<std::vector<std::string>> loadSettingsLines(const std::string& path);

// Writes lines, each ended by CR LF, to path: into a temporary file beside it,
// then renamed over it, so the old file stays whole until the new one is
// complete. A file at path without any write permission counts as read-only
// and is not replaced. On failure the result carries the system's error
// number and the message for the user, the file and the system's reason, e.g.
// Cannot create file "VESKAVUE.CFG". Permission denied
// and the file at path is unchanged and no temporary file is left.
Result writeSettingsLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace vv
