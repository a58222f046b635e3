// An observing list for veskavue-cli chart --list: the old form, one name or
// position a line, or a CSV table whose first line names its columns:
//
//   name,pm,epoch,instrument,fov,slit,marks
//   Barnard's star,"-801.6,10362.4",2027.5,XSHOOTER,,,
//   NGC 253,,,FORS2,,,ngc253-guides.txt
//   "00 47 33 -25 17 18",,,,4x4@37,11x1@37,
//
// Columns (any order, letter case ignored): name or position (one of them
// is required: the object's name or its position, as findObject reads it),
// pm ("PMRA,PMDEC" mas/yr, quoted), epoch (observing year), instrument
// (NAME or NAME@PA), fov, fov-circle and slit (several joined by ';'), marks
// (a marks file, relative to the list's folder). Cells follow RFC 4180:
// quoted with '"', a quote inside doubled. '#' at a line's start comments it
// out in both forms; blank lines are skipped. No Qt.
#pragma once

#include <string>
#include <vector>

namespace vv {

struct ObservingRow {
  int line = 0;  // in the file, from 1
  std::string target, pm, epoch, instrument, fov, fovCircle, slit, marks;
};

// The rows of the list text; error is "line N: <what>" for the first bad
// line (an unknown column, a row with more cells than the header, a target
// cell left empty), and the rows are then empty.
std::vector<ObservingRow> parseObservingList(const std::string& text, std::string& error);

// The cells of one CSV line (RFC 4180; no line breaks inside a cell).
// false for an unclosed quote or text after a closing quote.
bool splitCsvLine(const std::string& line, std::vector<std::string>& cells);

}  // namespace vv
