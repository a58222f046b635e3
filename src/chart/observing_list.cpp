#include "chart/observing_list.h"

#include "viewer/text_fields.h"

namespace vv {
namespace {

std::string trimmed(std::string_view s) { return std::string(trimmedBlanks(s)); }

std::string* columnOf(ObservingRow& row, const std::string& name) {
  if (name == "name" || name == "position") return &row.target;
  if (name == "pm") return &row.pm;
  if (name == "epoch") return &row.epoch;
  if (name == "instrument") return &row.instrument;
  if (name == "fov") return &row.fov;
  if (name == "fov-circle") return &row.fovCircle;
  if (name == "slit") return &row.slit;
  if (name == "marks") return &row.marks;
  return nullptr;
}

}  // namespace

bool splitCsvLine(const std::string& line, std::vector<std::string>& cells) {
  cells.clear();
  std::string cell;
  std::size_t i = 0;
  while (true) {
    cell.clear();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        cell += line[i++];
      }
      if (!closed) return false;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      if (i < line.size() && line[i] != ',') return false;
    } else {
      while (i < line.size() && line[i] != ',') cell += line[i++];
      cell = trimmed(cell);
    }
    cells.push_back(cell);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

std::vector<ObservingRow> parseObservingList(const std::string& text, std::string& error) {
  std::vector<ObservingRow> rows;
  std::vector<std::string> header;  // the columns of a table; empty for the old form
  bool first = true;
  int n = 0;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++n;
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(n) + ": " + what;
      return std::vector<ObservingRow>{};
    };
    std::vector<std::string> cells;
    if (first) {
      first = false;
      // A table when a cell of the first line names the target column
      // and there are several cells, or the line is that name alone; a
      // name such as "M31" keeps the old form.
      bool target = false;
      if (splitCsvLine(line, cells))
        for (const std::string& c : cells)
          if (lowerAscii(c) == "name" || lowerAscii(c) == "position") target = true;
      if (target) {
        ObservingRow probe;
        for (const std::string& c : cells) {
          if (!columnOf(probe, lowerAscii(c)))
            return fail("unknown column '" + c +
                        "' (name, position, pm, epoch, instrument, fov, fov-circle, slit, marks)");
          header.push_back(lowerAscii(c));
        }
        continue;
      }
    }
    ObservingRow row;
    row.line = n;
    if (header.empty()) {
      row.target = line;
      rows.push_back(row);
      continue;
    }
    if (!splitCsvLine(line, cells)) return fail("a quoted cell is not closed properly");
    if (cells.size() > header.size())
      return fail(std::to_string(cells.size()) + " cells, the header names " +
                  std::to_string(header.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) *columnOf(row, header[i]) = cells[i];
    if (row.target.empty()) return fail("no name or position");
    rows.push_back(row);
  }
  return rows;
}

}  // namespace vv
