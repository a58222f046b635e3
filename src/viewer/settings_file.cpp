#include "viewer/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fits/atomic_file.h"
#include "fits/regular_file.h"
#include "sky/angle_text.h"

namespace vv {

namespace {

constexpr std::size_t kRequiredLines = 18;
constexpr std::size_t kAllLines = 20;
static_assert(std::size(kSettingSlots) == kAllLines - 1);
static_assert([] {
  for (std::size_t i = 0; i < std::size(kSettingSlots); ++i)
    if (static_cast<std::size_t>(kSettingSlots[i].field) != i ||
        (kSettingSlots[i].text != nullptr) + (kSettingSlots[i].number != nullptr) +
                (kSettingSlots[i].ticked != nullptr) !=
            1)
      return false;
  return true;
}());

Result cannotCreate(const std::string& path, int code, const std::string& reason) {
  return Result::failed(code, "Cannot create file \"" + path + "\". " + reason);
}

}  // namespace

void SettingsRecordSink::setText(SettingField field, const std::string& text) {
  if (auto p = settingSlotOf(field).text) record_.*p = text;
}

void SettingsRecordSink::setNumber(SettingField field, int value) {
  if (auto p = settingSlotOf(field).number) record_.*p = value;
}

void SettingsRecordSink::setTicked(SettingField field, bool ticked) {
  if (auto p = settingSlotOf(field).ticked) record_.*p = ticked;
}

std::vector<std::string> settingsToLines(const Settings& s) {
  std::vector<std::string> lines{kSettingsVersion};
  for (const SettingSlot& slot : kSettingSlots)
    lines.push_back(slot.text     ? s.*slot.text
                    : slot.number ? std::to_string(s.*slot.number)
                                  : (s.*slot.ticked ? "true" : "false"));
  return lines;
}

SettingsReadOutcome applySettingsLines(const std::vector<std::string>& lines, SettingsSink& sink) {
  using Kind = SettingsReadOutcome::Kind;
  if (lines.empty() || lines[0] != kSettingsVersion) return {Kind::wrongVersion, {}};
  for (std::size_t line = 1; line < kAllLines; ++line) {
    if (line >= lines.size()) {
      if (line < kRequiredLines) {
        return {Kind::failed, "List index out of bounds (" + std::to_string(line) + ")"};
      }
      break;  // lines 19 and 20 are optional
    }
    const auto field = static_cast<SettingField>(line - 1);
    const std::string& text = lines[line];
    const SettingSlot& slot = kSettingSlots[line - 1];
    if (slot.text) {
      sink.setText(field, text);
    } else if (slot.ticked) {
      sink.setTicked(field, text == "true");
    } else {
      try {
        sink.setNumber(field, parseInteger(text));
      } catch (const IntegerTextError& e) {
        return {Kind::failed, e.what()};
      }
    }
  }
  return {Kind::applied, {}};
}

std::optional<std::vector<std::string>> loadSettingsLines(const std::string& path) {
  std::string content;
  if (!readRegularFile(path, kMostSettingsBytes, &content, nullptr)) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const std::size_t next = end == std::string::npos ? content.size() : end + 1;
    if (end == std::string::npos) end = content.size();
    std::size_t stop = end;
    if (stop > start && content[stop - 1] == '\r' && end < content.size()) --stop;
    lines.push_back(content.substr(start, stop - start));
    start = next;
  }
  return lines;
}

Result writeSettingsLines(const std::string& path, const std::vector<std::string>& lines) {
  // The file refuses a target it must not replace (a folder, a read-only
  // file) and keeps the mode of the one it replaces.
  AtomicFile file(path);
  for (const std::string& line : lines) {
    file.write(line.data(), line.size());
    file.write("\r\n", 2);
  }
  if (!file.commit()) return cannotCreate(path, file.errorCode(), file.error());
  return Result::done();
}

}  // namespace vv
