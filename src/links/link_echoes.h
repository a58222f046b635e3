// What this viewer told its partners lately: the centre of each finished
// field, each position clicked in the image window, each image file it sent.
// A partner that follows the viewer may send such a thing straight back (a
// planetarium re-announcing where it now points, a SAMP client passing a
// message on); that echo must not start a request or a load of its own, or
// two followers would keep each other busy. A position is an echo when it
// lies within kEchoRadius of one told in the last kEchoSeconds, a file when
// it is one told in that time. No Qt.
#pragma once

#include <deque>
#include <numbers>
#include <string>

namespace vv {

class LinkEchoes {
 public:
  // Wider than what the wire formats lose (Stellarium's 2^-32 turn, SAMP's
  // decimal degrees), far narrower than any field.
  static constexpr double kEchoRadius = std::numbers::pi / (180.0 * 3600.0);  // 1 arcsecond
  static constexpr double kEchoSeconds = 10;

  // ra, dec [rad]; now [s] on any steady clock.
  void told(double ra, double dec, double now);
  bool isEcho(double ra, double dec, double now) const;
  // path as sent (absolute).
  void toldFile(const std::string& path, double now);
  bool isEchoOfFile(const std::string& path, double now) const;

 private:
  struct Told {
    double x, y, z, at;
  };
  struct ToldFile {
    std::string path;
    double at;
  };
  std::deque<Told> recent_;
  std::deque<ToldFile> files_;
};

}  // namespace vv
