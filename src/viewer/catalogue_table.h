// Catalogue tables drawn over a picture: a VOTable (1.1 to 1.4; TABLEDATA,
// BINARY or BINARY2 data inline as base64) read by expat, or a CSV or TSV
// file with a header line; the columns of position, magnitude, name and
// proper motion found by UCD or name; the rows as sources. No Qt.
//
//   const CatalogueTable table = readCatalogueFile(path);      // throws CatalogueError
//   const CatalogueColumns cols = findCatalogueColumns(table);
//   for (const CatalogueSource& s : catalogueSources(table, cols)) ...
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sky/plate_solution.h"

namespace vv {

class CatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CatalogueColumn {
  std::string name, ucd, unit, datatype, arraysize;
};

// Every cell as text: a VOTable's as written in TABLEDATA, binary numbers as
// the shortest decimal that reads back the same, NULL or NaN as "".
struct CatalogueTable {
  std::vector<CatalogueColumn> columns;
  std::vector<std::vector<std::string>> rows;  // each as long as columns
  // The positions' epoch a VOTable's COOSYS names ("J2016.0"), as a Julian
  // year; nullopt where none is named.
  std::optional<double> epoch;
};

// How a picture shows its catalogue: the faintest magnitude drawn (none:
// all), the column whose cells label the markers (-1: none), the row picked.
struct CatalogueView {
  std::optional<double> magnitudeLimit;
  int labelColumn = -1;
  std::optional<std::size_t> selectedRow;
};

// A row's cells as the hover shows them: "name: value" lines, one a column,
// an empty cell as "".
std::string catalogueRowText(const CatalogueTable& table, std::size_t row);

// The column named name (case ignored); -1 where there is none.
int catalogueColumnNamed(const CatalogueTable& table, std::string_view name);

// Column indices; -1 where the table has none.
struct CatalogueColumns {
  int ra = -1, dec = -1;  // required
  int magnitude = -1, name = -1;
  int pmRa = -1, pmDec = -1;  // mu_alpha* (cos dec included) and mu_delta
  int epoch = -1;             // a per-row epoch (Gaia's ref_epoch)
};

// Position by UCD "pos.eq.ra;meta.main" / "pos.eq.dec;meta.main", else the
// first "pos.eq.ra" / "pos.eq.dec", else a name (case ignored): ra, ra_icrs,
// raj2000, _raj2000, ra_j2000, radeg, ra_deg, alpha_j2000 / dec, de,
// dec_icrs, dej2000, _dej2000, decj2000, dec_j2000, dedeg, dec_deg,
// delta_j2000. Magnitude by a UCD "phot.mag..." (one with meta.main first),
// else mag, vmag, gmag, phot_g_mean_mag, rmag, bmag, jmag, kmag. Name by
// "meta.id;meta.main", else "meta.id", else name, id, source_id,
// designation, main_id, tyc, ucac4. Proper motion by "pos.pm;pos.eq.ra" /
// "pos.pm;pos.eq.dec", else pmra, pm_ra / pmde, pmdec, pm_dec. Epoch by
// "time.epoch" or ref_epoch, epoch.
CatalogueColumns findCatalogueColumns(const CatalogueTable& table);

struct CatalogueSource {
  std::size_t row = 0;  // in table.rows
  SkyPosition at;       // at the catalogue's epoch [rad]
  double magnitude;     // NaN where the row has none
  std::string name;
  bool hasProperMotion = false;
  double pmRaCosDec = 0, pmDec = 0;  // [mas/yr]
  double epoch = 2000;               // of `at`, Julian year
};

// The rows with a position: RA in degrees (hours with the unit "h" or
// "hourAngle", or sexagesimal hours "12 30 45.2" / "12:30:45.2"), Dec in
// degrees or sexagesimal. Proper motions in mas/yr, or arcsec/yr (arcsec.yr-1) by their
// unit. The epoch: the row's column, else the table's, else J2000.0. Rows
// without a readable position in range are left out.
std::vector<CatalogueSource> catalogueSources(const CatalogueTable& table,
                                              const CatalogueColumns& columns);

// A VOTable document: its first TABLE with FIELDs and DATA. Throws
// CatalogueError for XML that is not well formed (expat's message and line),
// no TABLE, data as FITS or in a file outside the document (STREAM href),
// bad base64, or binary rows cut short.
CatalogueTable parseVoTable(std::string_view bytes);

// Comma- or tab-separated text (tab where the header line has one): "#"
// lines before the header skipped, fields in double quotes with "" for a
// quote, rows with other numbers of fields refused by line.
CatalogueTable parseDelimitedTable(std::string_view text);

// The file at path as a VOTable (when it starts with "<" after blanks and a
// byte-order mark) or as CSV/TSV. Errors name the path.
CatalogueTable readCatalogueFile(const std::string& path);

}  // namespace vv
