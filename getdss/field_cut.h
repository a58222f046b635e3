// Choosing the plate for a field, and cutting, binning and writing it.
#pragma once

#include <string>
#include <vector>

#include "getdss.h"
#include "plate_index.h"

namespace getdss {

// Where a field falls on one plate file.
struct Placement {
  const PlateEntry* plate = nullptr;
  Pixel target;         // file pixel of the field centre
  double distance = 0;  // plate centre to the target [rad]
  long x0 = 0, y0 = 0;  // file pixel of the cut's first plate pixel
  long n1 = 0, n2 = 0;  // image size [image pixel]
  int subsample = 1;
  bool whole = false;        // the cut lies on the file's pixels entirely
  bool holdsTarget = false;  // the target lies on them
  bool overlaps = false;     // some of the cut does
};

// GETDSS_OK or GETDSS_BAD_REQUEST; needsResult also checks resultFile and
// the field size and subsampling.
int validateRequest(const ImageRequest* request, bool needsResult);

// The placement of the request's field on a plate; false when the plate's
// solution does not reach the target (too far from its centre).
bool placeField(const PlateEntry& plate, const ImageRequest& request, Placement& placement);

// The cut of ImageExtract (plateName null) and ImageExtractFromPlate.
// What it has to say on standard error (the line of a missing plate) is
// appended to messages.
int extractField(const ImageRequest& request, const char* plateName, std::string& messages);

// Cuts best's field out of the plate file at path (best.plate describes it)
// and writes resultFile atomically. *opened tells whether the file opened.
// GETDSS_OK, GETDSS_PLATE_UNREADABLE or GETDSS_RESULT_NOT_WRITABLE.
int cutPlateFile(const std::string& path, const Placement& best, const char* resultFile,
                 bool* opened);

// The cut of an online answer: the FITS file at path binned as a whole by
// request.subsample (whole blocks, centred) into request.resultFile.
// GETDSS_NO_PLATE_SOLUTION when it has no plate solution or no 8/16-bit image.
int cutAnswerFile(const ImageRequest& request, const char* path);

struct PlateHit {
  const PlateEntry* plate = nullptr;
  Pixel target;
  double distance = 0;
};

// Plates of the request's source that hold its position, nearest first.
int listPlates(const ImageRequest& request, std::vector<PlateEntry>& index,
               std::vector<PlateHit>& hits);

}  // namespace getdss
