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

enum class LineKind { text, number, flag };

// Kind of the value on each line from line 2 on, in SettingField order.
constexpr LineKind kLineKinds[] = {
    LineKind::text,   LineKind::text,   LineKind::text,   LineKind::text,   LineKind::number,
    LineKind::text,   LineKind::text,   LineKind::text,   LineKind::number, LineKind::number,
    LineKind::number, LineKind::number, LineKind::number, LineKind::flag,   LineKind::flag,
    LineKind::flag,   LineKind::flag,   LineKind::flag,   LineKind::flag,
};
constexpr std::size_t kRequiredLines = 18;
constexpr std::size_t kAllLines = 20;
static_assert(std::size(kLineKinds) == kAllLines - 1);

std::string* textOf(Settings& s, SettingField field) {
  switch (field) {
    case SettingField::ra:
      return &s.ra;
    case SettingField::dec:
      return &s.dec;
    case SettingField::width:
      return &s.width;
    case SettingField::height:
      return &s.height;
    case SettingField::supplementDir:
      return &s.supplementDir;
    case SettingField::dataDir:
      return &s.dataDir;
    case SettingField::resultFile:
      return &s.resultFile;
    default:
      return nullptr;
  }
}

int* numberOf(Settings& s, SettingField field) {
  switch (field) {
    case SettingField::subsampleIndex:
      return &s.subsampleIndex;
    case SettingField::sourceIndex:
      return &s.sourceIndex;
    case SettingField::mainLeft:
      return &s.mainLeft;
    case SettingField::mainTop:
      return &s.mainTop;
    case SettingField::imageLeft:
      return &s.imageLeft;
    case SettingField::imageTop:
      return &s.imageTop;
    default:
      return nullptr;
  }
}

bool* flagOf(Settings& s, SettingField field) {
  switch (field) {
    case SettingField::northArrow:
      return &s.northArrow;
    case SettingField::showPicture:
      return &s.showPicture;
    case SettingField::dssPolynom:
      return &s.dssPolynom;
    case SettingField::promptCd:
      return &s.promptCd;
    case SettingField::autoAdjust:
      return &s.autoAdjust;
    case SettingField::useDatamin:
      return &s.useDatamin;
    default:
      return nullptr;
  }
}

Result cannotCreate(const std::string& path, int code, const std::string& reason) {
  return Result::failed(code, "Cannot create file \"" + path + "\". " + reason);
}

}  // namespace

void SettingsRecordSink::setText(SettingField field, const std::string& text) {
  if (std::string* p = textOf(record_, field)) *p = text;
}

void SettingsRecordSink::setNumber(SettingField field, int value) {
  if (int* p = numberOf(record_, field)) *p = value;
}

void SettingsRecordSink::setTicked(SettingField field, bool ticked) {
  if (bool* p = flagOf(record_, field)) *p = ticked;
}

std::vector<std::string> settingsToLines(const Settings& settings) {
  Settings s = settings;  // the accessors want a mutable record
  std::vector<std::string> lines{kSettingsVersion};
  for (std::size_t i = 0; i + 1 < kAllLines; ++i) {
    const auto field = static_cast<SettingField>(i);
    switch (kLineKinds[i]) {
      case LineKind::text:
        lines.push_back(*textOf(s, field));
        break;
      case LineKind::number:
        lines.push_back(std::to_string(*numberOf(s, field)));
        break;
      case LineKind::flag:
        lines.push_back(*flagOf(s, field) ? "true" : "false");
        break;
    }
  }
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
    switch (kLineKinds[line - 1]) {
      case LineKind::text:
        sink.setText(field, text);
        break;
      case LineKind::flag:
        sink.setTicked(field, text == "true");
        break;
      case LineKind::number:
        try {
          sink.setNumber(field, parseInteger(text));
        } catch (const IntegerTextError& e) {
          return {Kind::failed, e.what()};
        }
        break;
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
