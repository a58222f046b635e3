// A DSS cut-out header for tests: the published plate-solution cards of plate
// XE198 (tests/data/poss1-xe198-plate-solution.hdr) around a 352 x 352 cut-out
// whose corner is plate-scan pixel (2686, 4893), with a linear solution fitted
// to the polynomial at the cut-out centre (1.70"/pixel, turned by -2.03 deg).
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv::test {

// Image pixel (176.5, 176.5) is plate-scan pixel (2862.0, 5069.0); the
// polynomial puts it at these [deg].
inline constexpr double kCutOutCentreRa = 49.95070758580057;
inline constexpr double kCutOutCentreDec = 41.511441513339264;

// The cards of the .hdr file, one 80-column card a line. Throws when the file
// is missing or a line is not a card, so a test that needs it fails.
inline std::vector<std::string> plateSolutionCards(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("missing test data: " + path);
  std::vector<std::string> list;
  for (std::string line; std::getline(in, line);) {
    if (line.size() != 80)
      throw std::runtime_error("not an 80-column card in " + path + ": " + line);
    list.push_back(line);
  }
  if (list.empty()) throw std::runtime_error("no cards in " + path);
  return list;
}

// The whole header, END and padding included.
inline std::string dssCutOutHeader(const std::string& hdrPath) {
  std::vector<std::string> list = {
      card("SIMPLE", "                   T"), card("BITPIX", "                  16"),
      card("NAXIS", "                   2"),  card("NAXIS1", "                 352"),
      card("NAXIS2", "                 352"), card("OBJECT", "'XE198 cut-out'"),
      card("ORIGIN", "'STScI-STEI'"),
  };
  for (std::string& c : plateSolutionCards(hdrPath)) list.push_back(std::move(c));
  const std::vector<std::string> linear = {
      card("CTYPE1", "'RA---TAN'"),           card("CTYPE2", "'DEC--TAN'"),
      card("CRPIX1", "               176.5"), card("CRPIX2", "               176.5"),
      card("CRVAL1", "   49.95070758580057"), card("CRVAL2", "  41.511441513339264"),
      card("CDELT1", "         -4.7211E-04"), card("CDELT2", "          4.7222E-04"),
      card("CROTA2", "              -2.028"), card("SUBSAMP", "                   1"),
  };
  list.insert(list.end(), linear.begin(), linear.end());
  return header(list);
}

}  // namespace vv::test
