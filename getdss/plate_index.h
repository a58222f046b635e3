// The plate index: every plate of a data location with its solution, so that
// a request opens only the plate it cuts from. Where it comes from (the
// supplement directory, the user's cache, a fresh scan) is told in getdss.h.
#pragma once

#include <fitsio.h>

#include <string>
#include <vector>

#include "plate_model.h"

namespace getdss {

struct PlateEntry {
  std::string name;  // path relative to the data location
  std::string plateId, label;
  int naxis1 = 0, naxis2 = 0;
  bool north = true;
  PlateModel model;
};

// Reads the plate keywords of one FITS file (the first image HDU, compressed
// or not). Returns false when the file is no plate (or cannot be read); entry
// then holds nothing useful. entry.name is left to the caller.
bool readPlateHeader(const std::string& path, PlateEntry& entry);

// Moves f to the plate's image: the primary HDU, or the first extension when
// the primary holds none (a compressed plate), and reads its size into naxes.
// False unless that HDU is a two-dimensional image read without error.
bool moveToPlateImage(fitsfile* f, long naxes[2]);

// The plates of dataDir. Returns a GetdssResult: GETDSS_DATA_LOCATION when
// dataDir is no readable folder or supplementDir's getdss.idx is unreadable.
int loadPlateIndex(const std::string& dataDir, const std::string& supplementDir,
                   std::vector<PlateEntry>& plates);

// The index text and its reading (used for the cache and the supplement file).
std::string formatPlateIndex(const std::string& dataDir, const std::vector<PlateEntry>& plates);
bool parsePlateIndex(const std::string& text, std::vector<PlateEntry>& plates);

// The file that caches the index of dataDir: $XDG_CACHE_HOME (when absolute),
// else $HOME/.cache, then veskavue/getdss-<16 hex digits>.idx. Empty when
// neither is set.
std::string cachedIndexPath(const std::string& dataDir);

inline constexpr const char* kSupplementIndexName = "getdss.idx";

}  // namespace getdss
