// veskavue-cli xy2sky: the mouse readout of pixel positions, by either solution.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_format.h"
#include "app/cli_options.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "sky/angle_text.h"
#include "fits/sky_readout.h"
#include "sky/plate_solution.h"

namespace vv::cli {
int xy2sky(int argc, char** argv) {
  bool polynomial = true;  // the dsspolynom box starts ticked
  const std::vector<Option> options = {
      flagOption("--dss", "by the DSS plate polynomial (the default)", polynomial, true),
      flagOption("--linear", "by the linear solution", polynomial, false),
  };
  std::vector<std::string> words;
  if (const auto end =
          parseCommandLine("xy2sky", argc, argv, options, OperandPlace::afterOptions, words))
    return *end;
  if (words.empty()) return usageError("xy2sky", "no FILE given");
  const std::string path = words[0];
  if (words.size() == 1 || (words.size() - 1) % 2 != 0)
    return usageError("xy2sky", "give positions as pairs PX PY");
  std::vector<double> positions;
  for (std::size_t i = 1; i < words.size(); ++i) {
    double v = 0;
    if (!tryParseNumber(words[i], &v))
      return usageError("xy2sky", "'" + words[i] + "' is not a pixel position");
    positions.push_back(v);
  }

  FitsState state;
  SimpleControls controls;
  std::optional<ScanResult> result;
  std::string failure;
  if (auto reader = FitsReader::open(path, &failure)) {
    result = ScanFitsHeader(*reader, state, controls);
    failure = kErrorLoadingFitsFile;  // a header without END
  }
  if (!result) return usageError("xy2sky", "cannot load '" + path + "': " + failure);

  const FitsHeaderSummary& h = state.header;
  if (!h.ownPlateSolution && !h.ownLinearSolution)
    return usageError("xy2sky", "'" + path + "' holds no plate solution");
  for (std::size_t k = 0; k < positions.size(); k += 2) {
    const double px = positions[k], py = positions[k + 1];
    const SkyPosition s = *readoutSkyAtPixel(h, px, py, polynomial);
    const std::string line = numberText(px) + '\t' + numberText(py) + '\t' + numberText(s.ra) +
                             '\t' + numberText(s.dec) + '\t' + raToSecondsText(s.ra, ':') + '\t' +
                             decToSecondsText(s.dec, 'd');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

}  // namespace vv::cli
