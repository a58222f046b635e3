#include "plate_index.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

#include "base/ascii_text.h"
#include "fits/file_lock.h"
#include "fits_text.h"
#include "getdss.h"
#include "user_files.h"

namespace getdss {
namespace fs = std::filesystem;
namespace {

constexpr const char* kIndexMagic = "getdss plate index 1";

bool isPlateFileName(std::string_view fileName) {
  std::string name = vv::lowerAscii(fileName);
  if (name.size() > 3 && name.ends_with(".fz")) name.resize(name.size() - 3);
  return name.ends_with(".fits") || name.ends_with(".fit") || name.ends_with(".fts");
}

std::string lowerFirstComponent(const std::string& relative) {
  std::string first = relative.substr(0, relative.find('/'));
  if (first.size() == relative.size()) return {};  // a file at the top
  std::transform(first.begin(), first.end(), first.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return first;
}

class FitsFile {
 public:
  explicit FitsFile(const std::string& path) {
    int status = 0;
    if (fits_open_diskfile(&f_, path.c_str(), READONLY, &status) != 0) f_ = nullptr;
  }
  ~FitsFile() {
    int s = 0;
    if (f_) fits_close_file(f_, &s);
  }
  FitsFile(const FitsFile&) = delete;
  FitsFile& operator=(const FitsFile&) = delete;
  fitsfile* get() const { return f_; }

  // The raw value text of a keyword; nullopt when absent.
  std::optional<std::string> value(const char* key) const {
    char value[FLEN_VALUE] = {}, comment[FLEN_COMMENT] = {};
    int status = 0;
    if (fits_read_keyword(f_, key, value, comment, &status) != 0) return std::nullopt;
    return std::string(value);
  }
  std::optional<double> number(const char* key) const {
    const auto v = value(key);
    return v ? parseFitsNumber(*v) : std::nullopt;
  }

 private:
  fitsfile* f_ = nullptr;
};

std::string absoluteLocation(const std::string& dataDir) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(dataDir, ec), ec);
  if (ec) p = fs::path(dataDir).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A file's last change of contents or of its inode (permissions, owner,
// links): a plate that could not be read may become readable by either.
struct ChangeTime {
  long long sec = std::numeric_limits<long long>::min();
  long nsec = 0;
  auto operator<=>(const ChangeTime&) const = default;
};

ChangeTime changed(const struct stat& st) {
  ChangeTime m{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, c{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  return std::max(m, c);
}

ChangeTime changed(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? changed(st) : ChangeTime{};
}

struct Scan {
  std::vector<fs::path> files;  // relative to the location
  ChangeTime newest;
  bool ok = true;
};

constexpr int kMaxFolderDepth = 4;

Scan walk(const fs::path& root) {
  Scan scan;
  std::error_code ec;
  scan.newest = changed(root);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    scan.ok = false;
    return scan;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    std::error_code e2;
    const bool dir = e.is_directory(e2);
    // A survey is a few levels of folders; a data location set to "/" or a
    // home folder by mistake must not walk the whole file system.
    if (dir && it.depth() + 1 >= kMaxFolderDepth) it.disable_recursion_pending();
    if (!dir && !(e.is_regular_file(e2) && isPlateFileName(e.path().filename().string()))) continue;
    scan.newest = std::max(scan.newest, changed(e.path()));
    if (!dir) scan.files.push_back(e.path().lexically_relative(root));
  }
  std::sort(scan.files.begin(), scan.files.end());
  return scan;
}

bool validName(const std::string& name) {
  return !name.empty() && name.size() < GETDSS_NAME_SIZE &&
         name.find_first_of("\t\n\r") == std::string::npos;
}

std::vector<PlateEntry> readPlates(const fs::path& root, const Scan& scan) {
  std::vector<PlateEntry> plates;
  for (const fs::path& rel : scan.files) {
    PlateEntry e;
    e.name = rel.generic_string();
    if (!validName(e.name) || !readPlateHeader((root / rel).string(), e)) continue;
    const std::string first = lowerFirstComponent(e.name);
    if (first == "north" || first == "n") e.north = true;
    if (first == "south" || first == "s") e.north = false;
    plates.push_back(std::move(e));
  }
  return plates;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

bool moveToPlateImage(fitsfile* f, long naxes[2]) {
  int status = 0, naxis = 0;
  fits_get_img_dim(f, &naxis, &status);
  if (status == 0 && naxis == 0) {
    fits_movrel_hdu(f, 1, nullptr, &status);
    fits_get_img_dim(f, &naxis, &status);
  }
  if (status != 0 || naxis != 2) return false;
  int bitpix = 0;
  fits_get_img_param(f, 2, &bitpix, &naxis, naxes, &status);
  return status == 0;
}

bool readPlateHeader(const std::string& path, PlateEntry& entry) {
  FitsFile f(path);
  if (!f.get()) return false;
  long naxes[2] = {0, 0};
  if (!moveToPlateImage(f.get(), naxes) || naxes[0] <= 0 || naxes[1] <= 0 || naxes[0] > 1000000 ||
      naxes[1] > 1000000)
    return false;
  PlateModel& m = entry.model;
  const auto rah = f.number("PLTRAH"), ram = f.number("PLTRAM"), ras = f.number("PLTRAS");
  const auto decd = f.number("PLTDECD"), decm = f.number("PLTDECM"), decs = f.number("PLTDECS");
  const auto sign = f.value("PLTDECSN");
  const auto ppo3 = f.number("PPO3"), ppo6 = f.number("PPO6");
  const auto xps = f.number("XPIXELSZ"), yps = f.number("YPIXELSZ");
  if (!rah || !decd || !sign || !ppo3 || !ppo6 || !xps || !yps || *xps == 0 || *yps == 0)
    return false;
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i + 1);
    m.amdx[i] = f.number(("AMDX" + n).c_str()).value_or(0);
    m.amdy[i] = f.number(("AMDY" + n).c_str()).value_or(0);
  }
  if (m.amdx[0] == 0 || m.amdy[0] == 0) return false;
  m.ppo3 = *ppo3;
  m.ppo6 = *ppo6;
  m.xPixelSize = *xps;
  m.yPixelSize = *yps;
  const double cn1 = f.number("CNPIX1").value_or(0), cn2 = f.number("CNPIX2").value_or(0);
  if (!(std::fabs(cn1) < 1e9 && std::fabs(cn2) < 1e9)) return false;
  m.cnpix1 = static_cast<int>(std::nearbyint(cn1));
  m.cnpix2 = static_cast<int>(std::nearbyint(cn2));
  // The viewer's order of accumulation, so both arrive at the same bits.
  constexpr double pi = std::numbers::pi;
  m.plateCentreRa = *rah * pi / 12;
  m.plateCentreRa += ram.value_or(0) * pi / 720;
  m.plateCentreRa += ras.value_or(0) * pi / 43200;
  const double decSign = fitsStringValue(*sign).starts_with("-") ? -1.0 : 1.0;
  m.plateCentreDec = *decd * pi / 180;
  m.plateCentreDec += decm.value_or(0) * pi / 10800;
  m.plateCentreDec = (m.plateCentreDec + decs.value_or(0) * pi / 648000) * decSign;
  if (!std::isfinite(m.plateCentreRa) || !std::isfinite(m.plateCentreDec) ||
      std::fabs(m.plateCentreDec) >= pi / 2)
    return false;
  entry.plateId = fitsStringValue(f.value("PLATEID").value_or(""));
  entry.label = fitsStringValue(f.value("PLTLABEL").value_or(""));
  for (std::string* s : {&entry.plateId, &entry.label})
    std::replace_if(
        s->begin(), s->end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
  entry.naxis1 = static_cast<int>(naxes[0]);
  entry.naxis2 = static_cast<int>(naxes[1]);
  entry.north = decSign > 0;
  return true;
}

std::string formatPlateIndex(const std::string& dataDir, const std::vector<PlateEntry>& plates) {
  std::string out = kIndexMagic;
  out += "\nlocation\t" + dataDir + "\n";
  for (const PlateEntry& p : plates) {
    const PlateModel& m = p.model;
    out += p.name + '\t' + p.plateId + '\t' + p.label + '\t' + std::to_string(p.naxis1) + '\t' +
           std::to_string(p.naxis2) + '\t' + (p.north ? "N" : "S");
    for (double v : {m.plateCentreRa, m.plateCentreDec, m.ppo3, m.ppo6, m.xPixelSize, m.yPixelSize})
      out += '\t' + exactNumberText(v);
    out += '\t' + std::to_string(m.cnpix1) + '\t' + std::to_string(m.cnpix2);
    for (double v : m.amdx) out += '\t' + exactNumberText(v);
    for (double v : m.amdy) out += '\t' + exactNumberText(v);
    out += '\n';
  }
  return out;
}

bool parsePlateIndex(const std::string& text, std::vector<PlateEntry>& plates) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kIndexMagic) return false;
  if (!std::getline(in, line) || !line.starts_with("location\t")) return false;
  plates.clear();
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto f = splitTabs(line);
    if (f.size() != 54) return false;
    PlateEntry e;
    e.name = std::string(f[0]);
    e.plateId = std::string(f[1]);
    e.label = std::string(f[2]);
    // 3, 4 sizes; 5 hemisphere; 6..11 numbers; 12, 13 corners; 14..53 coefficients.
    auto num = [&](std::size_t i) { return parseFitsNumber(f[i]); };
    for (std::size_t i : {3u, 4u, 12u, 13u})
      if (!num(i) || *num(i) != std::nearbyint(*num(i)) || std::fabs(*num(i)) > 1e9) return false;
    for (std::size_t i = 6; i < 54; ++i)
      if (!num(i)) return false;
    if (f[5] != "N" && f[5] != "S") return false;
    if (!validName(e.name) || e.name.starts_with("/") || e.name.find("..") != std::string::npos)
      return false;
    e.naxis1 = static_cast<int>(*num(3));
    e.naxis2 = static_cast<int>(*num(4));
    if (e.naxis1 <= 0 || e.naxis2 <= 0) return false;
    e.north = f[5] == "N";
    PlateModel& m = e.model;
    m.plateCentreRa = *num(6);
    m.plateCentreDec = *num(7);
    m.ppo3 = *num(8);
    m.ppo6 = *num(9);
    m.xPixelSize = *num(10);
    m.yPixelSize = *num(11);
    m.cnpix1 = static_cast<int>(*num(12));
    m.cnpix2 = static_cast<int>(*num(13));
    for (std::size_t i = 0; i < 20; ++i) {
      m.amdx[i] = *num(14 + i);
      m.amdy[i] = *num(34 + i);
    }
    plates.push_back(std::move(e));
  }
  return true;
}

std::string cachedIndexPath(const std::string& dataDir) {
  const std::string base = userFolder(UserFolderKind::cache);
  if (base.empty()) return {};
  return base + "/getdss-" + hashText(absoluteLocation(dataDir)) + ".idx";
}

int loadPlateIndex(const std::string& dataDir, const std::string& supplementDir,
                   std::vector<PlateEntry>& plates) {
  std::error_code ec;
  if (dataDir.empty() || !fs::is_directory(dataDir, ec)) return GETDSS_DATA_LOCATION;
  if (!supplementDir.empty()) {
    const fs::path shipped = fs::path(supplementDir) / kSupplementIndexName;
    if (fs::exists(shipped, ec)) {
      std::string text;
      if (!readFile(shipped.string(), text) || !parsePlateIndex(text, plates))
        return GETDSS_DATA_LOCATION;
      return GETDSS_OK;
    }
  }
  const fs::path root(dataDir);
  const Scan scan = walk(root);
  if (!scan.ok) return GETDSS_DATA_LOCATION;
  const std::string location = absoluteLocation(dataDir);
  const std::string cache = cachedIndexPath(dataDir);
  if (!cache.empty()) {
    struct stat st {};
    std::string text;
    // The cache's own time is that of its writing (its mtime).
    if (::stat(cache.c_str(), &st) == 0 &&
        ChangeTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec} > scan.newest && readFile(cache, text) &&
        text.starts_with(std::string(kIndexMagic) + "\nlocation\t" + location + "\n") &&
        parsePlateIndex(text, plates))
      return GETDSS_OK;
  }
  plates = readPlates(root, scan);
  if (!cache.empty()) {
    fs::create_directories(fs::path(cache).parent_path(), ec);
    // Under the cache's lock: another process may be writing it too.
    if (const vv::FileLock lock(cache); !ec && lock.held())
      writeAtomically(cache, formatPlateIndex(location, plates));
  }
  return GETDSS_OK;
}

}  // namespace getdss
