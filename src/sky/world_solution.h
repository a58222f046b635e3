// A FITS world coordinate system read by WCSLIB: every projection code, PC,
// CD or CDELT/CROTA, LONPOLE/LATPOLE, PVi_m, SIP and TPV distortions,
// celestial axes in either order, more than two axes. Positions are given in
// J2000 equatorial coordinates whatever the header's celestial frame; ERFA
// rotates galactic, ecliptic, FK4 B1950 and FK5 of other equinoxes.
//
// Pixel positions are FITS ones, as in plate_solution.h: 1-based, pixel
// centres at whole numbers. Axes past the second stand at pixel 1 (the first
// plane, the one shown).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sky/plate_solution.h"
#include "sky/sky_to_pixel.h"

struct wcsprm;

namespace vv {

// The celestial frame of a header's longitude/latitude pair.
enum class SkyFrame { icrs, fk5, fk4, galactic, ecliptic, supergalactic };

// The J2000 equatorial position j2000 [rad] in frame: ICRS as it is; FK5 of
// the Julian epoch equinox (IAU 1976 precession); FK4 (B1950 system) at the
// Besselian epoch of observation besselianEpoch (ERFA's eraFk54z); galactic
// (eraIcrs2g); ecliptic of the Julian epoch equinox (IAU 2006, eraEqec06);
// supergalactic. Longitude in 0..2 pi.
SkyPosition skyFromJ2000(const SkyPosition& j2000, SkyFrame frame, double equinox = 2000,
                         double besselianEpoch = 1950);

class WorldSolution {
 public:
  // What reading a header gave: a solution, or why there is none.
  struct Reading {
    std::shared_ptr<const WorldSolution> solution;
    std::string refusal;  // "no celestial axes", or WCSLIB's (or the frame's) error, named
  };

  // The primary description (no alternate letter) of the header `cards`:
  // 80-column cards one after another, up to and including END. Alternate
  // descriptions are left to their own letter.
  static Reading read(std::string_view cards);

  ~WorldSolution();
  WorldSolution(const WorldSolution&) = delete;
  WorldSolution& operator=(const WorldSolution&) = delete;

  // The J2000 equatorial position at image pixel (px, py); nullopt where the
  // projection has none (outside the map, beyond its boundary).
  std::optional<SkyPosition> pixelToSky(double px, double py) const;
  // The same position in the header's own frame (longitude, latitude) [rad].
  std::optional<SkyPosition> pixelToOwnFrame(double px, double py) const;
  // The image pixel whose position is the J2000 equatorial `sky`; nullopt
  // where the projection has none.
  std::optional<PixelPosition> skyToPixel(const SkyPosition& sky) const;

  SkyFrame frame() const { return frame_; }
  // The projection code with any distortion ("ZPN", "TAN-SIP", "TPV").
  const std::string& projection() const { return projection_; }
  // The frame's name and its axes' labels, as shown beside the J2000
  // position ("galactic", "l", "b"); empty names for ICRS and FK5 J2000.
  const std::string& frameName() const { return frameName_; }
  const std::string& longitudeLabel() const { return longitudeLabel_; }
  const std::string& latitudeLabel() const { return latitudeLabel_; }

 private:
  class Held;
  WorldSolution() = default;
  std::optional<SkyPosition> ownFrameAt(wcsprm* wcs, double px, double py) const;  // held
  wcsprm* copyOfFirst() const;  // a set copy of wcs_ (nullptr if it cannot be made)
  SkyPosition toJ2000(const SkyPosition& own) const;
  SkyPosition fromJ2000(const SkyPosition& sky) const;

  // WCSLIB's routines write into the struct they are given: one caller at a
  // time for each. The first struct is wcs_, read from the header; callers
  // that find it busy take copies of it, made when first needed, so that
  // threads do not wait for one another.
  struct Copy {
    std::mutex lock;
    wcsprm* wcs = nullptr;  // wcs_ for the first
  };
  static constexpr std::size_t kCopies = 16;
  mutable std::array<Copy, kCopies> copies_;
  wcsprm* wcs_ = nullptr;
  int lng_ = 0, lat_ = 1;  // world axes of longitude and latitude
  // World values at pixel (crpix1, crpix2, 1, 1, ...): the axes that are not
  // celestial keep them in skyToPixel.
  std::vector<double> referenceWorld_;
  SkyFrame frame_ = SkyFrame::icrs;
  double equinox_ = 2000;         // Julian (FK5, ecliptic) or Besselian (FK4) epoch
  double besselianEpoch_ = 1950;  // epoch of observation for FK4
  std::string projection_, frameName_, longitudeLabel_, latitudeLabel_;
};

}  // namespace vv
