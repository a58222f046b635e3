// The positions this viewer told its partners lately: the centre of each
// finished field and each position clicked in the image window. A partner
// that follows the viewer may send such a position straight back (a
// planetarium re-announcing where it now points, a SAMP client passing a
// pointAt on); that echo must not start a request of its own, or two
// followers would keep each other busy. A position is an echo when it lies
// within kEchoRadius of one told in the last kEchoSeconds. No Qt.
#pragma once

#include <deque>
#include <numbers>

namespace vv {

class LinkEchoes {
 public:
  // Wider than what the wire formats lose (Stellarium's 2^-32 turn, SAMP's
  // decimal degrees), far narrower than any field.
  static constexpr double kEchoRadius = std::numbers::pi / (180.0 * 3600.0);  // 1 arcsecond
  static constexpr double kEchoSeconds = 5;

  // ra, dec [rad]; now [s] on any steady clock.
  void told(double ra, double dec, double now);
  bool isEcho(double ra, double dec, double now) const;

 private:
  struct Told {
    double x, y, z, at;
  };
  std::deque<Told> recent_;
};

}  // namespace vv
