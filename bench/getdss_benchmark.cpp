// A 60' x 60' cut at subsampling 1 from a tile-compressed 14000 x 14000 plate,
// against CFITSIO alone decompressing the same rectangle of the same tiles.
// The plate is made in a temporary folder at the first run. The extraction's
// counter "vs_cfitsio" is its time per cut over the baseline's.
#include <benchmark/benchmark.h>
#include <fitsio.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "getdss.h"
#include "plate_writer.h"

namespace {

namespace fs = std::filesystem;

struct BigPlate {
  fs::path dir;
  std::string data, result;
  survey::PlateHeader header;
  double ra = 0, dec = 0;
  long corner[2] = {0, 0}, size[2] = {0, 0};  // the cut's rectangle on the plate
  bool ok = false;

  BigPlate() {
    std::string t = (fs::temp_directory_path() / "getdss-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) return;
    dir = t;
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    data = (dir / "data").string();
    result = (dir / "cut.fits").string();
    fs::create_directories(data);
    header.raH = 3;
    header.raM = 9;
    header.decD = 42;
    header.decM = 33;
    std::string error;
    // Sky, grain and a sprinkle of point-like stars, cheap to make.
    ok = survey::writePlate(
        data + "/big.fits.fz", header, 14000, 14000,
        [](long y, std::uint16_t* row) {
          std::uint64_t h = static_cast<std::uint64_t>(y) * 0x9e3779b97f4a7c15ull;
          for (long x = 0; x < 14000; ++x) {
            h ^= h >> 29;
            h *= 0xbf58476d1ce4e5b9ull;
            h ^= h >> 32;
            const unsigned noise = static_cast<unsigned>(h & 63);
            row[x] = static_cast<std::uint16_t>(4200 + noise + ((h >> 40) == 0 ? 20000 : 0));
          }
        },
        survey::Compression::Rice, error);
    const vv::SkyPosition centre = vv::dssPixelToSky(survey::plateModel(header), 7000.5, 7000.5);
    ra = centre.ra;
    dec = centre.dec;
  }
  ~BigPlate() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  ImageRequest request() const {
    ImageRequest r{};
    r.supplementDir = "";
    r.dataDir = data.c_str();
    r.resultFile = result.c_str();
    r.subsample = 1;
    r.ra = ra;
    r.dec = dec;
    r.width = r.height = 60;
    return r;
  }
};

BigPlate& plate() {
  static BigPlate p;
  return p;
}

double baselineSeconds = 0;

void BM_CfitsioDecompressSameTiles(benchmark::State& state) {
  BigPlate& p = plate();
  const ImageRequest r = p.request();
  if (!p.ok || ImageExtract(&r) != GETDSS_OK) {
    state.SkipWithError("no plate");
    return;
  }
  // The rectangle the cut took: from its header.
  fitsfile* cut = nullptr;
  int status = 0;
  fits_open_diskfile(&cut, p.result.c_str(), READONLY, &status);
  fits_read_key(cut, TLONG, "CNPIX1", &p.corner[0], nullptr, &status);
  fits_read_key(cut, TLONG, "CNPIX2", &p.corner[1], nullptr, &status);
  fits_read_key(cut, TLONG, "NAXIS1", &p.size[0], nullptr, &status);
  fits_read_key(cut, TLONG, "NAXIS2", &p.size[1], nullptr, &status);
  fits_close_file(cut, &status);
  std::vector<int> buffer(static_cast<std::size_t>(p.size[0] * p.size[1]));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fitsfile* f = nullptr;
    status = 0;
    fits_open_diskfile(&f, (p.data + "/big.fits.fz").c_str(), READONLY, &status);
    fits_movrel_hdu(f, 1, nullptr, &status);
    long first[2] = {p.corner[0] + 1, p.corner[1] + 1};
    long last[2] = {p.corner[0] + p.size[0], p.corner[1] + p.size[1]};
    long inc[2] = {1, 1};
    int nul = 0, anynul = 0;
    fits_read_subset(f, TINT, first, last, inc, &nul, buffer.data(), &anynul, &status);
    fits_close_file(f, &status);
    if (status != 0) state.SkipWithError("CFITSIO read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  baselineSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * p.size[0] * p.size[1]);
}
BENCHMARK(BM_CfitsioDecompressSameTiles)->Unit(benchmark::kMillisecond);

void BM_ImageExtract60ArcminS1(benchmark::State& state) {
  BigPlate& p = plate();
  const ImageRequest r = p.request();
  if (!p.ok) {
    state.SkipWithError("no plate");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (ImageExtract(&r) != GETDSS_OK) state.SkipWithError("extraction failed");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * p.size[0] * p.size[1]);
  if (baselineSeconds > 0) state.counters["vs_cfitsio"] = seconds / baselineSeconds;
}
// The cut runs in the library's helper process: the caller's CPU time is not
// the work's.
BENCHMARK(BM_ImageExtract60ArcminS1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
