// Plates and requests for the tests of libgetdss.so: plates of the XE198
// solution written by the test into a temporary folder, with samples that
// tell where they lie (100 + 2x + 4y at file pixel x, y, so the mean of any
// S x S block is a whole number), and the written cut read back through the
// viewer's own header scan.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "getdss.h"
#include "plate_writer.h"
#include "sky/plate_solution.h"

namespace getdss_test {

namespace fs = std::filesystem;

inline constexpr double kArcsec = std::numbers::pi / 648000;

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "getdss-test-XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str(const std::string& sub = "") const { return (path_ / sub).string(); }

 private:
  fs::path path_;
};

inline std::uint16_t patternAt(long x, long y) {
  return static_cast<std::uint16_t>(100 + 2 * x + 4 * y);
}

// The XE198 plate at its own centre; a part of size n1 x n2 whose corner on
// the whole scan is (cnpix1, cnpix2).
inline survey::PlateHeader xe198Part(int cnpix1, int cnpix2, const char* id = "T001") {
  survey::PlateHeader h;
  h.plateId = id;
  h.label = std::string("L") + id;
  h.raH = 3;
  h.raM = 9;
  h.raS = 32.78021;
  h.decD = 42;
  h.decM = 33;
  h.decS = 31.74332;
  h.cnpix1 = cnpix1;
  h.cnpix2 = cnpix2;
  return h;
}

inline void writePatternPlate(const std::string& path, const survey::PlateHeader& h, long n1,
                              long n2, survey::Compression c = survey::Compression::Rice) {
  std::vector<std::uint16_t> s(static_cast<std::size_t>(n1 * n2));
  for (long y = 1; y <= n2; ++y)
    for (long x = 1; x <= n1; ++x)
      s[static_cast<std::size_t>((y - 1) * n1 + x - 1)] = patternAt(x, y);
  fs::create_directories(fs::path(path).parent_path());
  std::string error;
  if (!survey::writePlate(path, h, n1, n2, s, c, error)) throw std::runtime_error(error);
}

// The viewer's model of a plate header (the library reads the same).
inline vv::DssPlateModel viewerModel(const survey::PlateHeader& h) { return survey::plateModel(h); }

inline double separation(const vv::SkyPosition& a, const vv::SkyPosition& b) {
  const double sd = std::sin((b.dec - a.dec) / 2), sr = std::sin((b.ra - a.ra) / 2);
  return 2 * std::asin(std::sqrt(sd * sd + std::cos(a.dec) * std::cos(b.dec) * sr * sr));
}

// A request with its texts kept alive.
struct Request {
  std::string supplement, data, result;
  ImageRequest r{};
  Request(const std::string& dataDir, const std::string& resultFile,
          const std::string& supplementDir)
      : supplement(supplementDir), data(dataDir), result(resultFile) {
    r.supplementDir = supplement.c_str();
    r.dataDir = data.c_str();
    r.resultFile = result.c_str();
    r.subsample = 1;
    r.width = r.height = 10;
    r.programName = "VESKAVUE";
    r.cdPromptStart = "Put RealSkyr CD nr.";
    r.cdPromptEnd = "in the drive";
  }
  Request(const Request&) = delete;
  void at(const vv::SkyPosition& p) {
    r.ra = p.ra;
    r.dec = p.dec;
  }
};

// A written cut as the viewer sees it.
struct Cut {
  vv::FitsState state;
  std::string headerText;
  std::vector<long> samples;  // physical values, row 1 first
  long n1 = 0, n2 = 0;
  long at(long px, long py) const {
    return samples[static_cast<std::size_t>((py - 1) * n1 + px - 1)];
  }
};

inline Cut readCut(const std::string& path) {
  Cut cut;
  auto reader = vv::FitsReader::open(path);
  if (!reader) throw std::runtime_error("cannot open " + path);
  vv::SimpleControls controls;  // use_datamin ticked: DATAMIN/DATAMAX set the range
  const auto scan = vv::ScanFitsHeader(*reader, cut.state, controls);
  if (!scan) throw std::runtime_error("no END card in " + path);
  cut.n1 = cut.state.header.naxis1;
  cut.n2 = cut.state.header.naxis2;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(cut.n1 * cut.n2 * 2));
  if (reader->read(bytes.data(), bytes.size()) != bytes.size())
    throw std::runtime_error("short data in " + path);
  cut.samples.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < cut.samples.size(); ++i)
    cut.samples[i] =
        static_cast<std::int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]) + scan->bzero;
  std::ifstream in(path, std::ios::binary);
  std::string text(scan->dataStart, ' ');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  cut.headerText = text;
  return cut;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> folderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Damages an HCOMPRESS plate as a bad sector or a bad copy may: every tile's
// stream (magic 0xDD 0x99, then its width and height, 32-bit big-endian)
// declares side x side pixels instead of the 256 x 256 it holds. The decoder
// then writes past its tile buffer. Returns the number of tiles changed.
inline int damageHcompressTiles(const std::string& path, std::int32_t side) {
  std::string bytes = fileText(path);
  const std::string tile("\xdd\x99\0\0\x01\0\0\0\x01\0", 10);
  int changed = 0;
  for (std::size_t at = bytes.find(tile); at != std::string::npos; at = bytes.find(tile, at + 1)) {
    for (int k = 0; k < 2; ++k)
      for (int b = 0; b < 4; ++b)
        bytes[at + 2 + 4 * k + b] = static_cast<char>((side >> (24 - 8 * b)) & 0xff);
    ++changed;
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return changed;
}

// Points the library's index cache at a folder of the test's own.
inline void useCache(const std::string& dir) { setenv("XDG_CACHE_HOME", dir.c_str(), 1); }

}  // namespace getdss_test
