#include "viewer/frame_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "fits/file_name.h"
#include "fits/sky_level.h"
#include "sky/angle_text.h"
#include "fits/value_picture.h"

namespace vv {

namespace {

Result readFailure(const std::string& path, const std::string& why) {
  return Result::failed(EINVAL, "Cannot match '" + fileNamePart(path) + "': " + why);
}

// What tells a file from another of the same name: its size and time of
// change; "" for a file that cannot be looked at.
std::string fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino);
}

}  // namespace

std::string frameTitle(const std::string& file, const std::string& dateObs) {
  std::string title = fileNamePart(file);
  if (!dateObs.empty()) title += "  " + dateObs;
  return title;
}

FrameSet::FrameSet() = default;
FrameSet::~FrameSet() = default;

void FrameSet::match(MatchedFrame& frame, const PhysicalImage& image) const {
  frame.values = resampleOnto(image, base_->width, base_->height, base_->solution, frame.how);
  frame.limits = limitsOfValues(frame.scale.limits, frame.values, frame.scale.typedLimits);
  frame.picture =
      pictureOfValues(frame.values, base_->width, base_->height, frame.scale, frame.limits);
}

void FrameSet::makeDifference(MatchedFrame& frame, const MatchedFrame& of) const {
  frame.values = normalisedDifference(base_->values, of.values).values;
  const ValueLimits spread = limitsOfValues(ScaleLimits::percentile999, frame.values);
  const double size = std::max({1.0, std::abs(spread.low), std::abs(spread.high)});
  frame.scale = DisplayScale{};
  frame.scale.limits = ScaleLimits::typed;
  frame.scale.typedLimits = {-size, size};
  frame.scale.colourMap = ColourMap::diverging;
  frame.limits = frame.scale.typedLimits;
  frame.picture =
      pictureOfValues(frame.values, base_->width, base_->height, frame.scale, frame.limits);
}

Result FrameSet::addDifference(std::size_t k) {
  if (!base_ || k < 1 || k > frames_.size() || !frames_[k - 1]->differenceOf.empty())
    return Result::failed(EINVAL, "A difference is made of a frame of a file and the first frame.");
  const MatchedFrame& of = *frames_[k - 1];
  auto frame = std::make_unique<MatchedFrame>();
  frame->differenceOf = of.file;
  frame->title = fileNamePart(of.file) + " - " + fileNamePart(baseFile_);
  frame->header = base_->header;
  frame->solution = base_->solution;
  makeDifference(*frame, of);
  frames_.push_back(std::move(frame));
  samples_.emplace_back();
  return Result::done();
}

Result FrameSet::setBase(const std::string& path) {
  const std::string stamp = fileStamp(path);
  if (base_ && path == baseFile_ && stamp == baseStamp_ && !stamp.empty()) return Result::done();
  std::string failure;
  std::optional<PhysicalImage> read = readPhysicalImage(path, &failure);
  baseFile_ = path;
  baseStamp_ = stamp;
  if (!read) {
    base_.reset();
    const bool dropped = !frames_.empty();
    frames_.clear();
    samples_.clear();
    if (!dropped) return readFailure(path, failure);
    return readFailure(path, failure + "; the other frames are closed");
  }
  base_ = std::make_unique<PhysicalImage>(std::move(*read));
  // The later frames onto the new grid, read again from their files.
  std::string lost;
  const auto drop = [&](std::size_t i) {
    lost += (lost.empty() ? "" : ", ") + frames_[i]->title;
    frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(i));
    samples_.erase(samples_.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (std::size_t i = 0; i < frames_.size();) {
    if (!frames_[i]->differenceOf.empty()) {
      ++i;
      continue;
    }
    std::optional<PhysicalImage> image = readPhysicalImage(frames_[i]->file, &failure);
    if (!image) {
      drop(i);
      continue;
    }
    match(*frames_[i], *image);
    ++i;
  }
  // The differences of the frames kept, made again on the new grid.
  for (std::size_t i = 0; i < frames_.size();) {
    MatchedFrame& frame = *frames_[i];
    const MatchedFrame* of = nullptr;
    for (const auto& other : frames_)
      if (other->differenceOf.empty() && other->file == frame.differenceOf) of = other.get();
    if (frame.differenceOf.empty()) {
      ++i;
    } else if (!of) {
      drop(i);
    } else {
      frame.header = base_->header;
      frame.solution = base_->solution;
      makeDifference(frame, *of);
      ++i;
    }
  }
  if (lost.empty()) return Result::done();
  return Result::failed(EIO, "Frames that can no longer be read are closed: " + lost);
}

Result FrameSet::add(const std::string& path, Interpolation how) {
  if (!base_) return readFailure(baseFile_, "the first frame has no plate solution");
  std::string failure;
  std::optional<PhysicalImage> image = readPhysicalImage(path, &failure);
  if (!image) return readFailure(path, failure);
  auto frame = std::make_unique<MatchedFrame>();
  frame->how = how;
  frame->file = path;
  frame->dateObs = headerCardText(image->cards, "DATE-OBS");
  frame->title = frameTitle(path, frame->dateObs);
  frame->header = image->header;
  frame->solution = image->solution;
  frame->scale.limits = ScaleLimits::zscale;
  match(*frame, *image);
  frames_.push_back(std::move(frame));
  samples_.emplace_back();
  return Result::done();
}

void FrameSet::setScale(std::size_t k, const DisplayScale& scale) {
  MatchedFrame& frame = *frames_.at(k - 1);
  frame.scale = scale;
  frame.limits = limitsOfValues(scale.limits, frame.values, scale.typedLimits);
  frame.picture = pictureOfValues(frame.values, base_->width, base_->height, scale, frame.limits);
}

void FrameSet::matchScale(const DisplayScale& scale) {
  for (std::size_t k = 1; k <= frames_.size(); ++k)
    if (frames_[k - 1]->differenceOf.empty()) setScale(k, scale);
}

std::optional<FrameSet::Readout> FrameSet::readoutAt(std::size_t k, const PointerAt& at) const {
  if (!base_ || k < 1 || k > frames_.size()) return std::nullopt;
  const MatchedFrame& frame = *frames_[k - 1];
  const std::optional<PointerReadout> onBase = vv::readoutAt(base_->header, at);
  if (!onBase) return std::nullopt;
  PointerAt own = at;
  own.fileName = frame.file;
  Readout r;
  r.position = onBase->position;
  if (!frame.differenceOf.empty()) {
    // The difference at the first frame's pixel, in units of the noise.
    own.fileName = frame.title;
    r.caption = readoutCaption(own, onBase->pixelX, onBase->pixelY, r.position);
    const long ix = std::lround(onBase->pixelX) - 1, iy = std::lround(onBase->pixelY) - 1;
    std::string first =
        "x " + fixedText(onBase->pixelX, 1, 3) + "  y " + fixedText(onBase->pixelY, 1, 3);
    if (ix >= 0 && iy >= 0 && ix < base_->width && iy < base_->height)
      first += "  difference " +
               fixedText(frame.values[static_cast<std::size_t>(iy) * base_->width + ix], 1, 2) +
               " noise";
    const std::string rest = statusLineText(base_->header, *onBase, at.dssPolynomial, std::nullopt);
    r.status = first + rest.substr(std::min(rest.size(), rest.find('\n')));
    return r;
  }
  const std::optional<PixelPosition> pixel =
      r.position ? frame.solution.skyToPixel(*r.position) : std::nullopt;
  if (!pixel) {
    // No sky position here, or none of the frame's own pixels at it.
    r.caption = readoutCaption(own, onBase->pixelX, onBase->pixelY, std::nullopt);
    return r;
  }
  PointerReadout readout;
  readout.position = r.position;
  readout.pixelX = pixel->x;
  readout.pixelY = pixel->y;
  readout.caption = readoutCaption(own, pixel->x, pixel->y, r.position);
  std::unique_ptr<PictureSamples>& samples = samples_[k - 1];
  if (!samples) samples = std::make_unique<PictureSamples>(frame.file, frame.header);
  r.caption = readout.caption;
  r.status =
      statusLineText(frame.header, readout, at.dssPolynomial, samples->at(pixel->x, pixel->y));
  return r;
}

}  // namespace vv
