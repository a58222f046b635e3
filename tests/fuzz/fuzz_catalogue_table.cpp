// Catalogue tables from random bytes, as a VOTable and as CSV/TSV: a table
// read has every row as long as its columns, and its sources lie on the sky
// (finite, RA in [0, 2 pi), Dec within the poles).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>

#include "viewer/catalogue_table.h"

namespace {

void checkTable(const vv::CatalogueTable& t) {
  for (const auto& row : t.rows)
    if (row.size() != t.columns.size()) std::abort();
  for (const vv::CatalogueSource& s : vv::catalogueSources(t, vv::findCatalogueColumns(t))) {
    if (!(s.at.ra >= 0 && s.at.ra < 2 * std::numbers::pi)) std::abort();
    if (!(std::fabs(s.at.dec) <= std::numbers::pi / 2)) std::abort();
    if (s.row >= t.rows.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    checkTable(vv::parseVoTable(text));
  } catch (const vv::CatalogueError&) {
  }
  try {
    checkTable(vv::parseDelimitedTable(text));
  } catch (const vv::CatalogueError&) {
  }
  return 0;
}
