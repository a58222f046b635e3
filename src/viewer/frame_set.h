// The frames of one picture window beside its own picture (the first frame):
// other files' values resampled onto the first frame's pixel grid through
// both files' own plate solutions, each with a display scale of its own, so
// that pictures of one field from two epochs lie pixel on pixel. Each later
// frame is the document of its own file: its readout names that file's pixel
// and sample under the pointer.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fits/display_scale.h"
#include "fits/physical_image.h"
#include "fits/raster.h"
#include "fits/resample.h"
#include "fits/result.h"
#include "viewer/pointer_readout.h"
#include "viewer/status_line.h"

namespace vv {

struct MatchedFrame {
  std::string file;     // its own file, as named; "" for a difference
  std::string dateObs;  // its DATE-OBS; "" without one
  std::string title;    // frameTitle's, or "B - A" of a difference's names
  // A difference frame: the file of the frame it is of (B), minus the first
  // frame (A), each normalised by its own sky level and noise
  // (fits/sky_level.h); "" for a frame of a file.
  std::string differenceOf;
  FitsHeaderSummary header;
  ImageSolution solution;
  // How values between its pixel centres are taken onto the first frame's grid.
  Interpolation how = Interpolation::bilinear;
  std::vector<float> values;  // on the first frame's grid, FITS row 1 first
  // Its display scale: zscale limits, linear, grey at first; limits are
  // those the scale's rule finds in values.
  DisplayScale scale;
  ValueLimits limits;
  Raster picture;  // values through scale and limits, the first frame's size
};

// A frame's title: the file's name part, then its DATE-OBS after two blanks.
std::string frameTitle(const std::string& file, const std::string& dateObs);

class FrameSet {
 public:
  FrameSet();
  ~FrameSet();
  FrameSet(const FrameSet&) = delete;
  FrameSet& operator=(const FrameSet&) = delete;

  // The first frame's file, read for its grid and solution when it is not
  // the one read last (its name, size and time of change); the later frames are then matched again
  // onto the new grid. A first frame that cannot be read (no plate solution) leaves no later frame:
  // the failure's message then names why.
  Result setBase(const std::string& path);
  const PhysicalImage* base() const { return base_.get(); }
  const std::string& baseFile() const { return baseFile_; }

  // path read and resampled by how onto the first frame's grid (setBase
  // first), as the last frame; a file that cannot be read or has no plate
  // solution is refused with the reader's words and changes nothing.
  Result add(const std::string& path, Interpolation how);

  // Frames after the first one.
  std::size_t later() const { return frames_.size(); }
  // Frame k, 1 <= k <= later().
  const MatchedFrame& frame(std::size_t k) const { return *frames_.at(k - 1); }
  void setScale(std::size_t k, const DisplayScale& scale);

  // The difference of frame k (a frame of a file) minus the first frame as
  // the last frame: in units of the noise, shown in the diverging colour map
  // between limits the same distance below and above 0 (the largest of the
  // p99.9 limits' sizes, at least 1), so a moved star is a blue and red pair
  // and a brightened one red. Refused for a frame that is itself one.
  Result addDifference(std::size_t k);

  // Every later frame of a file takes scale's rule, stretch, inversion and
  // colour map, its limits found in its own values; differences keep theirs.
  void matchScale(const DisplayScale& scale);

  // The readout of frame k under the pointer over the first frame's picture:
  // the sky position there by the first frame's solution, the pixel of frame
  // k's own file at that position, its sample read from that file.
  struct Readout {
    std::string caption;
    std::string status;
    std::optional<SkyPosition> position;
  };
  std::optional<Readout> readoutAt(std::size_t k, const PointerAt& at) const;

 private:
  void match(MatchedFrame& frame, const PhysicalImage& image) const;
  void makeDifference(MatchedFrame& frame, const MatchedFrame& of) const;
  std::string baseFile_;
  std::string baseStamp_;
  std::unique_ptr<PhysicalImage> base_;
  std::vector<std::unique_ptr<MatchedFrame>> frames_;
  // The samples of each later frame's file under the pointer, opened at the
  // first readout.
  mutable std::vector<std::unique_ptr<PictureSamples>> samples_;
};

}  // namespace vv
