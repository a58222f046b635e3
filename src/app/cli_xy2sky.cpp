// veskavue-cli xy2sky: the mouse readout of pixel positions, by the file's
// solution; with --inverse the pixel positions of sky positions.
#include <algorithm>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_view_options.h"
#include "app/cli_format.h"
#include "app/cli_options.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "sky/angle_text.h"
#include "fits/sky_readout.h"
#include "sky/plate_solution.h"

namespace vv::cli {
namespace {

// What both directions read from the command line and the file.
struct PositionsRequest {
  bool polynomial = true;  // the dsspolynom box starts ticked
  bool inverse = false;    // sky positions to pixels
  std::string path;
  std::vector<double> numbers;  // the pairs
  FitsState state;
};

// Options, FILE and pairs of numbers, then the header scan; nullopt when the
// file has a sky solution, else the exit status after the message.
std::optional<int> readRequest(int argc, char** argv, PositionsRequest& r) {
  const std::vector<Option> options = {
      flagOption("--dss", "by the DSS plate polynomial (the default)", r.polynomial, true),
      flagOption("--linear", "by the linear solution (or the header's world coordinates)",
                 r.polynomial, false),
      flagOption("--inverse", "pixel positions of J2000 sky positions RA DEC [deg]", r.inverse,
                 true),
  };
  std::vector<std::string> words;
  if (const auto end =
          parseCommandLine("xy2sky", argc, argv, options, OperandPlace::afterOptions, words))
    return *end;
  if (words.empty()) return usageError("xy2sky", "no FILE given");
  r.path = words[0];
  if (words.size() == 1 || (words.size() - 1) % 2 != 0)
    return usageError(
        "xy2sky", r.inverse ? "give positions as pairs RA DEC" : "give positions as pairs PX PY");
  for (std::size_t i = 1; i < words.size(); ++i) {
    double v = 0;
    if (!tryParseNumber(words[i], &v))
      return usageError("xy2sky", "'" + words[i] + "' is not a " +
                                      (r.inverse ? "sky position" : "pixel position"));
    r.numbers.push_back(v);
  }

  SimpleControls controls;
  std::optional<ScanResult> result;
  std::string failure;
  if (auto reader = FitsReader::open(r.path, &failure)) {
    result = ScanFitsHeader(*reader, r.state, controls);
    failure = kErrorLoadingFitsFile;  // a header without END
  }
  if (!result) return loadFailure("xy2sky", r.path, failure);

  const FitsHeaderSummary& h = r.state.header;
  if (readoutSolution(h, r.polynomial) == ReadoutSolution::none) {
    // A header whose world coordinates give no sky position says why.
    if (h.beyondLinear && !h.ownPlateSolution)
      return usageError("xy2sky", "'" + r.path + "': " + h.worldRefusal);
    return usageError("xy2sky", "'" + r.path + "' holds no plate solution");
  }
  return std::nullopt;
}

void writeLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// The readout at each pixel position of r.
void pixelsToSky(const PositionsRequest& r) {
  const FitsHeaderSummary& h = r.state.header;
  const bool world = readoutSolution(h, r.polynomial) == ReadoutSolution::world;
  for (std::size_t k = 0; k < r.numbers.size(); k += 2) {
    const double px = r.numbers[k], py = r.numbers[k + 1];
    const std::optional<SkyPosition> sky = readoutSkyAtPixel(h, px, py, r.polynomial);
    std::string line = numberText(px) + '\t' + numberText(py);
    if (!sky) {
      // Outside the projection (beyond a boundary, a hole of the map).
      line += "\tno sky position";
    } else {
      const SkyPosition& s = *sky;
      line += '\t' + numberText(s.ra) + '\t' + numberText(s.dec) + '\t' +
              raToSecondsText(s.ra, ':') + '\t' + decToSecondsText(s.dec, 'd');
      // A header in a frame of its own: its name and coordinates [rad] beside.
      if (world && !h.world->frameName().empty())
        if (const auto own = h.world->pixelToOwnFrame(px, py))
          line += '\t' + h.world->frameName() + '\t' + numberText(own->ra) + '\t' +
                  numberText(own->dec);
    }
    writeLine(line);
  }
}

// The pixel position of each sky position of r [deg], by the readout's solution.
void skyToPixels(const PositionsRequest& r) {
  const FitsHeaderSummary& h = r.state.header;
  const ImageSolution solution =
      imageSolutionOf(h, readoutSolution(h, r.polynomial) == ReadoutSolution::platePolynomial);
  constexpr double kDegree = std::numbers::pi / 180;
  for (std::size_t k = 0; k < r.numbers.size(); k += 2) {
    const double ra = r.numbers[k], dec = r.numbers[k + 1];
    std::string line = numberText(ra) + '\t' + numberText(dec);
    if (const auto p = solution.skyToPixel({ra * kDegree, dec * kDegree}))
      line += '\t' + numberText(p->x) + '\t' + numberText(p->y);
    else
      line += "\tno pixel position";
    writeLine(line);
  }
}

}  // namespace

int xy2sky(int argc, char** argv) {
  PositionsRequest r;
  if (const auto end = readRequest(argc, argv, r)) return *end;
  if (r.inverse)
    skyToPixels(r);
  else
    pixelsToSky(r);
  return 0;
}

}  // namespace vv::cli
