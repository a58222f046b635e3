// veskavue-cli xy2sky: the mouse readout of pixel positions, by either solution.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_format.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "sky/angle_text.h"
#include "fits/sky_readout.h"
#include "sky/plate_solution.h"

namespace vv::cli {
namespace {}  // namespace

int xy2sky(int argc, char** argv) {
  bool polynomial = true;  // the dsspolynom box starts ticked
  int i = 0;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argv[i], "--dss") == 0)
      polynomial = true;
    else if (std::strcmp(argv[i], "--linear") == 0)
      polynomial = false;
    else
      return usageError("xy2sky", std::string("unknown option '") + argv[i] + "'");
  }
  if (i == argc) return usageError("xy2sky", "no FILE given");
  const char* path = argv[i++];
  if (i == argc || (argc - i) % 2 != 0)
    return usageError("xy2sky", "give positions as pairs PX PY");
  std::vector<double> positions;
  for (; i < argc; ++i) {
    double v = 0;
    if (!tryParseNumber(argv[i], &v))
      return usageError("xy2sky", std::string("'") + argv[i] + "' is not a pixel position");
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
  if (!result) return usageError("xy2sky", std::string("cannot load '") + path + "': " + failure);

  const FitsHeaderSummary& h = state.header;
  if (!h.ownPlateSolution && !h.ownLinearSolution)
    return usageError("xy2sky", std::string("'") + path + "' holds no plate solution");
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
