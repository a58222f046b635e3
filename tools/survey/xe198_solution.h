// The plate solution of the POSS-I plate XE198 (07WS): published values of a
// real Digitized Sky Survey header. The demo plates keep its polynomial and
// pixel geometry and move its centre.
#pragma once

#include <array>

namespace survey {

inline constexpr std::array<double, 20> kXe198Amdx = {6.7240987715710E+01,
                                                      3.6605616579680E-01,
                                                      -1.3732674154580E+02,
                                                      -2.2170938540070E-05,
                                                      -2.0113447317610E-05,
                                                      -2.1108647953950E-05,
                                                      0.0,
                                                      1.8223387505210E-06,
                                                      -9.7173567076310E-08,
                                                      2.3013465940930E-06,
                                                      -6.6734677147540E-08,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0};
inline constexpr std::array<double, 20> kXe198Amdy = {6.7250690753980E+01,
                                                      -3.6679440186020E-01,
                                                      -3.1235334956310E+02,
                                                      -3.5598357942100E-05,
                                                      2.4433823111370E-08,
                                                      4.3754127047740E-07,
                                                      0.0,
                                                      2.0663931384810E-06,
                                                      2.9377276167040E-09,
                                                      2.0894436743940E-06,
                                                      -2.4710339600070E-08,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0,
                                                      0.0};
inline constexpr double kXe198Ppo3 = 1.7747471555000E+05;  // [micron]
inline constexpr double kXe198Ppo6 = 1.7747471555000E+05;
inline constexpr double kXe198PixelSize = 2.5284450000000E+01;   // [micron], both axes
inline constexpr double kXe198PlateScale = 6.7200000000000E+01;  // [arcsec/mm]
inline constexpr int kFullScanPixels = 14000;  // pixels along each side of a whole scan

}  // namespace survey
