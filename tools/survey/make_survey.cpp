// Writes the demo survey into the folder given as the only argument: a few
// tile-compressed parts of synthetic plates, each with a bright star exactly
// at the position it is made for.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

#include "plate_writer.h"
#include "star_field.h"
#include "xe198_solution.h"

namespace {

struct DemoPlate {
  const char* file;
  survey::PlateHeader header;  // cnpix1/2 are found below
  double targetRaHours, targetDecDegrees;
  long side;  // pixels along each side of the part
  survey::Compression compression;
  std::uint64_t seed;
};

survey::PlateHeader header(const char* id, const char* label, int raH, int raM, int decD,
                           int decM) {
  survey::PlateHeader h;
  h.plateId = id;
  h.label = label;
  h.region = std::string("XD") + id;
  h.raH = raH;
  h.raM = raM;
  h.decD = decD;
  h.decM = decM;
  return h;
}

bool makePlate(const std::filesystem::path& dir, const DemoPlate& p) {
  survey::PlateHeader h = p.header;
  const getdss::Sky target{p.targetRaHours * std::numbers::pi / 12,
                           p.targetDecDegrees * std::numbers::pi / 180};
  // The target's pixel on the whole scan, then a part centred on it.
  const auto onScan = getdss::skyToPixel(survey::plateModel(h), target);
  if (!onScan) {
    std::fprintf(stderr, "%s: the target is not on the plate\n", p.file);
    return false;
  }
  h.cnpix1 = static_cast<int>(std::lround(onScan->x)) - static_cast<int>(p.side / 2);
  h.cnpix2 = static_cast<int>(std::lround(onScan->y)) - static_cast<int>(p.side / 2);
  const auto local = getdss::skyToPixel(survey::plateModel(h), target);
  std::vector<survey::Star> stars = {{local->x, local->y, 6.5}};
  // A few more bright stars round about, placed by the seed.
  for (int i = 0; i < 6; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.3 * static_cast<double>(p.seed % 7)) / 6;
    const double r = p.side * (0.18 + 0.05 * i);
    stars.push_back({local->x + r * std::cos(a), local->y + r * std::sin(a), 8.0 + 0.4 * i});
  }
  survey::FieldLook look;
  const auto samples = survey::renderStarField(p.side, p.side, stars, look, p.seed);
  std::string error;
  const std::filesystem::path path = dir / p.file;
  std::filesystem::create_directories(path.parent_path());
  if (!survey::writePlate(path.string(), h, p.side, p.side, samples, p.compression, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: veskavue-make-survey DIR\n", stderr);
    return 2;
  }
  using survey::Compression;
  const DemoPlate plates[] = {
      // The main window's default position, 02h 32m +89 16', on two plates.
      {"north/demo-pole-a.fits.fz", header("P001", "D1001", 1, 0, 87, 30), 2 + 32.0 / 60,
       89 + 16.0 / 60, 2400, Compression::Rice, 11},
      {"north/demo-pole-b.fits.fz", header("P002", "D1002", 4, 0, 88, 30), 2 + 32.0 / 60,
       89 + 16.0 / 60, 1600, Compression::Hcompress, 12},
      // M31, 00h 42.7m +41 16'.
      {"north/demo-m31.fits.fz", header("P003", "D1003", 0, 40, 40, 0), 42.7 / 60, 41 + 16.0 / 60,
       2400, Compression::Rice, 13},
      // The north celestial pole, on a part of a plate whose centre lies 2
      // degrees beyond it, so the part holds the pole and not the position above.
      {"north/demo-pole-c.fits.fz", header("P004", "D1004", 14, 0, 88, 0), 0, 90, 1800,
       Compression::Rice, 14},
  };
  for (const DemoPlate& p : plates)
    if (!makePlate(argv[1], p)) return 1;
  return 0;
}
