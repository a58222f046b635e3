// A star's proper motion between two epochs (ERFA's space motion, eraPmsafe),
// and the epochs a chart needs: the plate's from its date, the observer's
// from a year or today. Epochs are Julian years (TT), "2027.0" = J2027.0.
// No Qt.
#pragma once

#include <optional>
#include <string>

#include "sky/plate_solution.h"

namespace vv {

struct ProperMotion {
  double raCosDec = 0;  // mu_alpha* = mu_alpha cos(dec), as catalogues give it [mas/yr]
  double dec = 0;       // [mas/yr]
};

// "PMRA,PMDEC" [mas/yr], two finite numbers below 100"/yr each; nullopt otherwise.
std::optional<ProperMotion> parseProperMotionText(const std::string& text);

// A year as a Julian epoch: a finite number in 1000..3000; nullopt otherwise.
std::optional<double> parseEpochText(const std::string& text);

// The position at epoch `to` of a star at `from` with proper motion pm,
// without parallax or radial velocity, by eraPmsafe. nullopt when ERFA
// refuses (it does not for motions of stars).
std::optional<SkyPosition> movedByProperMotion(const SkyPosition& at, const ProperMotion& pm,
                                               double from, double to);

// The Julian epoch of a FITS date: DATE-OBS as "YYYY-MM-DD", "YYYY-MM-DDThh:mm:ss[.s]"
// or the old "DD/MM/YY" (19YY), with the time of day from ut ("hh:mm:ss[.s]")
// when the date has none. nullopt for a date that cannot be read.
std::optional<double> julianEpochOfDate(const std::string& dateObs, const std::string& ut);

// The Julian epoch of a modified Julian date (MJD-BEG, a HiPS t_min).
double julianEpochOfMjd(double mjd);

// The Julian epoch of the system clock's present moment.
double julianEpochNow();

}  // namespace vv
