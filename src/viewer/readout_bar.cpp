#include "viewer/readout_bar.h"

#include <numbers>

#include "fits/sky_readout.h"
#include "sky/angle_text.h"
#include "sky/world_solution.h"

namespace vv {

namespace {

std::string degrees(double radians, bool sign) {
  const std::string text = fixedText(radians * 180.0 / std::numbers::pi, 0, 6);
  return sign && text[0] != '-' ? "+" + text : text;
}

std::string sexagesimal(const SkyPosition& p) {
  return raToSecondsText(p.ra, ':') + "  " + decToSecondsText(p.dec, 'd');
}

}  // namespace

std::vector<std::string> readoutBarLines(const FitsHeaderSummary& header,
                                         const PointerReadout& readout, bool dssChosen,
                                         const std::optional<StoredSample>& sample) {
  std::vector<std::string> lines;
  lines.push_back("x " + fixedText(readout.pixelX, 0, 3) + "  y " +
                  fixedText(readout.pixelY, 0, 3) + "  value " +
                  (sample ? physicalValueText(*sample) : std::string("-")));
  if (!readout.position) {
    lines.push_back(readoutSolution(header, dssChosen) == ReadoutSolution::none
                        ? readoutSolutionName(header, dssChosen)
                        : std::string("no plate solution"));
    return lines;
  }
  const SkyPosition& j2000 = *readout.position;
  lines.push_back("J2000 " + sexagesimal(j2000) + "   " + degrees(j2000.ra, false) + " " +
                  degrees(j2000.dec, true));
  const SkyPosition gal = skyFromJ2000(j2000, SkyFrame::galactic);
  const SkyPosition ecl = skyFromJ2000(j2000, SkyFrame::ecliptic, 2000);
  lines.push_back("Gal " + degrees(gal.ra, false) + " " + degrees(gal.dec, true) + "   Ecl " +
                  degrees(ecl.ra, false) + " " + degrees(ecl.dec, true));
  lines.push_back("B1950 " + sexagesimal(skyFromJ2000(j2000, SkyFrame::fk4, 1950, 1950)));
  return lines;
}

}  // namespace vv
