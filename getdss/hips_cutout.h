// A cut-out of a HiPS tree: the tiles of the field at the order the
// request's binning needs, fetched in parallel (a local folder's files read,
// a base URL's answers kept in the survey cache), resampled bilinearly over
// the HEALPix cells onto a gnomonic (TAN) image of the asked centre, size
// and scale, and written as a 32-bit float FITS file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "getdss.h"
#include "hips_tree.h"
#include "survey_cache.h"

namespace getdss {

// The largest cut-out side [pixel].
inline constexpr long kMaxHipsSide = 16384;
// Tiles fetched at once.
inline constexpr unsigned kHipsFetchThreads = 8;

// The tiles (of the order read) whose cells a cut-out of request r from a
// tree of properties p interpolates between, sorted; order receives the
// order. Empty for a cut-out larger than kMaxHipsSide.
std::vector<std::int64_t> hipsTilesFor(const ImageRequest& r, const HipsProperties& p, int& order);

struct HipsWords {
  std::string message;  // getdss.h's words
  std::string detail;   // what happened and where
  long httpStatus = 0;  // of a failed fetch, for the choice of a mirror
};

// The cut-out of request r (centre, width, height, subsample: the cut-out's
// pixel is subsample native pixels of the tree's deepest order) from the tree
// at base: an http(s) base URL or a local folder (an absolute path). Tiles
// the tree does not have are blank (NaN); GETDSS_NO_PLATE with "the survey
// has no data here" when it has none of them. Progress: call.progress with
// the bytes fetched (total -1) and report.tiles with the tiles in hand, on
// the calling thread; either cancels. The result file is written
// atomically, header: CTYPE RA---TAN / DEC--TAN, RADESYS ICRS, EQUINOX 2000,
// CRPIX at the centre, CRVAL the asked centre, CDELT1 = -CDELT2 the scale
// [deg], CROTA2 0, LONPOLE 180, SUBSAMP, HIPSORD (the order read), DATAMIN/DATAMAX.
int hipsCutout(const ImageRequest& r, const std::string& base, int timeoutSeconds,
               const GetdssSurveyCall& call, const GetdssSurveyReport& report,
               const SurveyCache& cache, HipsWords& words);

}  // namespace getdss
