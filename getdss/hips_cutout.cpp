#include "hips_cutout.h"

#include <healpix_base.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fits/atomic_file.h"
#include "fits/parallel_rows.h"
#include "fits_text.h"
#include "hips_tree.h"
#include "sky/plate_solution.h"
#include "survey_fetch.h"
#include "user_files.h"

namespace getdss {
namespace {

constexpr double kDeg = std::numbers::pi / 180;

bool isUrl(const std::string& base) {
  return base.starts_with("http://") || base.starts_with("https://");
}

std::string partOf(const std::string& base, const std::string& relative) {
  return (base.ends_with('/') ? base : base + "/") + relative;
}

// One file of the tree as fetched: its bytes, or that the tree has no such
// file, or a failure in words.
struct Part {
  int status = GETDSS_OK;
  bool missing = false;
  std::string body;
  HipsWords words;
};

// What the fetches of one request share: the cancel flag the caller's
// progress sets and the bytes received so far.
struct Shared {
  std::atomic<bool> cancel{false};
  std::atomic<std::int64_t> bytes{0};
};

struct TransferCount {
  Shared* shared;
  std::int64_t last = 0;
};

int32_t countTransfer(void* context, int64_t received, int64_t) {
  auto* t = static_cast<TransferCount*>(context);
  t->shared->bytes += received - t->last;
  t->last = received;
  return t->shared->cancel ? 1 : 0;
}

Part fetchPart(const std::string& base, const std::string& relative, int timeoutSeconds,
               const SurveyCache& cache, Shared& shared) {
  Part part;
  if (!isUrl(base)) {
    const std::string path = partOf(base, relative);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      part.missing = errno == ENOENT || errno == ENOTDIR;
      if (part.missing) return part;
    }
    if (!S_ISREG(st.st_mode) || !readFile(path, part.body)) {
      part.status = GETDSS_DATA_LOCATION;
      part.words.message = "the survey's folder cannot be read";
      part.words.detail = "cannot read " + path;
    }
    shared.bytes += static_cast<std::int64_t>(part.body.size());
    return part;
  }
  const std::string url = partOf(base, relative);
  if (auto kept = cache.lookup(url)) {
    part.body = std::move(*kept);
    return part;
  }
  TransferCount count{&shared};
  FetchAnswer a = fetchUrl(url, timeoutSeconds, countTransfer, &count);
  if (a.status == GETDSS_HTTP_STATUS && a.httpStatus == 404) {
    part.missing = true;
    return part;
  }
  if (a.status != GETDSS_OK) {
    part.status = a.status;
    part.words = {a.message, a.detail, a.httpStatus};
    return part;
  }
  part.body = std::move(a.body);
  part.words.httpStatus = a.httpStatus;
  return part;
}

// v's bits spread to the even places: a nested index's x part from x.
std::uint32_t spreadBits(std::uint32_t v) {
  std::uint64_t x = v;
  x = (x | (x << 8)) & 0x00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0Full;
  x = (x | (x << 2)) & 0x33333333ull;
  x = (x | (x << 1)) & 0x55555555ull;
  return static_cast<std::uint32_t>(x);
}

// A decoded tile's values (FITS rows) put in the order of their cells'
// nested indices within the tile, as the reference implementation writes
// tiles: the odd bits of the index within the tile count columns, the even
// bits rows from the top. A cell's value is then at its index's low bits.
void toNestedOrder(HipsTile& tile) {
  const auto width = static_cast<std::uint32_t>(tile.width);
  std::vector<std::uint32_t> spread(width);
  for (std::uint32_t v = 0; v < width; ++v) spread[v] = spreadBits(v);
  std::vector<float> nested(tile.values.size());
  const float* in = tile.values.data();
  for (std::uint32_t row = 0; row < width; ++row) {
    const std::uint32_t fromTop = spread[width - 1 - row];
    for (std::uint32_t column = 0; column < width; ++column)
      nested[(spread[column] << 1) | fromTop] = *in++;
  }
  tile.values = std::move(nested);
}

// A thread's memory of the nested indices of the cells it converted last:
// neighbouring pixels share most of their cells.
class NestedCells {
 public:
  NestedCells() : ring_(kSlots, -1), nested_(kSlots) {}
  template <typename Convert>
  int64 of(int64 ring, Convert convert) {
    // Consecutive pixels of a ring, and the pixels of the rings above and
    // below (4 nside apart near the equator), fall into different slots.
    const auto slot = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(ring) * 0x9e3779b97f4a7c15ull) >> (64 - kBits));
    if (ring_[slot] != ring) {
      ring_[slot] = ring;
      nested_[slot] = convert(ring);
    }
    return nested_[slot];
  }

 private:
  static constexpr int kBits = 14;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  std::vector<int64> ring_, nested_;
};

// The cut-out's geometry and the HEALPix cells around each of its pixels.
class Resampling {
 public:
  Resampling(const vv::LinearSolution& linear, int pixelOrder, int tileBits)
      : toSky_(linear), ring_(pixelOrder, RING), tileBits_(tileBits) {}

  // The four cells around image pixel (px, py) (1-based) as nested indices,
  // with their bilinear weights; a cell of weight 0 is left as its ring
  // index.
  void cells(int px, int py, fix_arr<int64, 4>& nested, fix_arr<double, 4>& weights,
             NestedCells& memory) const {
    const vv::SkyPosition sky = toSky_(px, py);
    ring_.get_interpol(pointing(std::numbers::pi / 2 - sky.dec, sky.ra), nested, weights);
    for (int k = 0; k < 4; ++k)
      if (weights[k] > 0)
        nested[k] = memory.of(nested[k], [this](int64 cell) { return ring_.ring2nest(cell); });
  }
  std::int64_t tileOf(int64 cell) const { return cell >> (2 * tileBits_); }
  // The cell's index within its tile.
  std::size_t inTile(int64 cell) const {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(cell) &
                                    ((std::uint64_t{1} << (2 * tileBits_)) - 1));
  }

 private:
  vv::WcsPixelToSky toSky_;
  Healpix_Base2 ring_;
  int tileBits_;
};

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

void sortedUnique(std::vector<std::int64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The tiles the cells of the field's pixels lie in, sorted: of every pixel
// for step 1; else of the pixels on every step-th row and column and on the
// last ones, a part of them (all but a tile that only pokes into the
// squares between those lines).
std::vector<std::int64_t> tilesOfField(const Resampling& resampling, int n1, int n2, int step) {
  const unsigned threads = processors();
  std::vector<std::vector<std::int64_t>> found(threads);
  vv::runRowBlocks(n2, 16, threads, [&](unsigned thread, int first, int count) {
    std::vector<std::int64_t>& mine = found[thread];
    fix_arr<int64, 4> cells;
    fix_arr<double, 4> weights;
    NestedCells memory;
    for (int py = first + 1; py <= first + count; ++py) {
      const bool wholeRow = (py - 1) % step == 0 || py == n2;
      for (int px = 1; px <= n1; px = wholeRow || px == n1 ? px + 1 : std::min(n1, px + step)) {
        resampling.cells(px, py, cells, weights, memory);
        for (int k = 0; k < 4; ++k) {
          if (weights[k] <= 0) continue;
          const std::int64_t tile = resampling.tileOf(cells[k]);
          if (mine.empty() || mine.back() != tile) mine.push_back(tile);
        }
      }
      if (mine.size() > 4096) sortedUnique(mine);
    }
    sortedUnique(mine);
  });
  std::vector<std::int64_t> all;
  for (const auto& mine : found) all.insert(all.end(), mine.begin(), mine.end());
  sortedUnique(all);
  return all;
}

// The tiles fetched on up to kHipsFetchThreads threads while the calling
// thread reports progress, their values in nested order (toNestedOrder);
// null for a tile the tree does not have.
struct TileSet {
  std::vector<std::int64_t> ids;
  std::vector<std::unique_ptr<HipsTile>> tiles;
  int status = GETDSS_OK;
  HipsWords words;
};

void fetchTiles(TileSet& set, const std::string& base, const HipsProperties& p, int order,
                int timeoutSeconds, const GetdssSurveyCall& call, const GetdssSurveyReport& report,
                const SurveyCache& cache) {
  const std::size_t n = set.ids.size();
  set.tiles.resize(n);
  Shared shared;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0, done = 0;
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard<std::mutex> g(lock);
        if (next == n || set.status != GETDSS_OK) return;
        i = next++;
      }
      const std::string relative = hipsTilePath(order, set.ids[i], p.jpeg);
      Part part = fetchPart(base, relative, timeoutSeconds, cache, shared);
      std::unique_ptr<HipsTile> tile;
      if (part.status == GETDSS_OK && !part.missing) {
        std::string error;
        if (auto decoded = p.jpeg ? decodeHipsJpegTile(part.body, p.tileWidth, error)
                                  : decodeHipsTile(part.body, p.tileWidth, error)) {
          tile = std::make_unique<HipsTile>(std::move(*decoded));
          toNestedOrder(*tile);
          if (isUrl(base)) cache.store(partOf(base, relative), part.body);
        } else {
          part.status = GETDSS_NOT_FITS;
          part.words.message = "the service sent no FITS file";
          part.words.detail =
              error + " (" + relative + " from " + (isUrl(base) ? serviceName(base) : base) + ")";
        }
      }
      std::lock_guard<std::mutex> g(lock);
      if (part.status != GETDSS_OK && set.status == GETDSS_OK) {
        set.status = part.status;
        set.words = part.words;
        shared.cancel = true;
      }
      set.tiles[i] = std::move(tile);
      ++done;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(kHipsFetchThreads, n));
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  {
    std::unique_lock<std::mutex> g(lock);
    std::size_t reported = static_cast<std::size_t>(-1);
    while (done < n && (set.status == GETDSS_OK || next > done)) {
      if (reported != done) {
        reported = done;
        const std::size_t now = done;
        g.unlock();
        bool stop = false;
        if (report.tiles &&
            report.tiles(call.context, static_cast<int32_t>(now), static_cast<int32_t>(n)) != 0)
          stop = true;
        if (call.progress && call.progress(call.context, shared.bytes.load(), -1) != 0) stop = true;
        g.lock();
        if (stop && set.status == GETDSS_OK) {
          set.status = GETDSS_CANCELLED;
          set.words = {"cancelled", "cancelled", 0};
          shared.cancel = true;
        }
        continue;
      }
      changed.wait_for(g, std::chrono::milliseconds(250));
      if (done == reported && call.progress) reported = static_cast<std::size_t>(-1);
    }
  }
  for (std::thread& t : workers) t.join();
  if (set.status == GETDSS_OK && report.tiles &&
      report.tiles(call.context, static_cast<int32_t>(n), static_cast<int32_t>(n)) != 0) {
    set.status = GETDSS_CANCELLED;
    set.words = {"cancelled", "cancelled", 0};
  }
}

// The image by bilinear interpolation over the cells that the tree has. A
// cell in a tile outside the set is left out and its tile added to unlisted
// (sorted).
std::vector<float> resample(const Resampling& resampling, const TileSet& set, int n1, int n2,
                            std::vector<std::int64_t>& unlisted) {
  std::vector<float> image(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2));
  std::unordered_map<std::int64_t, const HipsTile*> byId;
  for (std::size_t i = 0; i < set.ids.size(); ++i) byId[set.ids[i]] = set.tiles[i].get();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const unsigned threads = processors();
  std::vector<std::vector<std::int64_t>> unknown(threads);
  vv::runRowBlocks(n2, 16, threads, [&](unsigned thread, int first, int count) {
    fix_arr<int64, 4> cells;
    fix_arr<double, 4> weights;
    NestedCells memory;
    std::int64_t lastId = -1;
    const HipsTile* last = nullptr;
    for (int py = first + 1; py <= first + count; ++py) {
      float* out = image.data() + static_cast<std::size_t>(py - 1) * n1;
      for (int px = 1; px <= n1; ++px) {
        resampling.cells(px, py, cells, weights, memory);
        double sum = 0, weight = 0;
        for (int k = 0; k < 4; ++k) {
          if (weights[k] <= 0) continue;
          const std::int64_t id = resampling.tileOf(cells[k]);
          if (id != lastId) {
            const auto it = byId.find(id);
            last = it == byId.end() ? nullptr : it->second;
            lastId = id;
            if (it == byId.end()) unknown[thread].push_back(id);
          }
          if (!last) continue;
          const float v = last->values[resampling.inTile(cells[k])];
          if (std::isnan(v)) continue;
          sum += weights[k] * v;
          weight += weights[k];
        }
        out[px - 1] = weight > 0 ? static_cast<float>(sum / weight) : nan;
      }
    }
  });
  unlisted.clear();
  for (const auto& mine : unknown) unlisted.insert(unlisted.end(), mine.begin(), mine.end());
  sortedUnique(unlisted);
  return image;
}

std::string paddedCard(std::string card) {
  card.resize(80, ' ');
  return card;
}

// The survey's title as a card value: printable characters only, at most 60.
std::string cardTitle(const std::string& title) {
  std::string text;
  for (char c : title)
    if (c >= 0x20 && c <= 0x7e && text.size() < 60) text += c;
  return text;
}

bool writeImage(const std::string& target, const std::vector<float>& image, int n1, int n2,
                const vv::LinearSolution& linear, int subsample, int order,
                const HipsProperties& survey, bool& refused) {
  float low = std::numeric_limits<float>::infinity(), high = -low;
  for (float v : image)
    if (!std::isnan(v)) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  std::vector<std::string> cards = {
      paddedCard("SIMPLE  =                    T / conforms to the FITS standard"),
      integerCard("BITPIX", -32, "32-bit IEEE floating point"),
      integerCard("NAXIS", 2, ""),
      integerCard("NAXIS1", n1, ""),
      integerCard("NAXIS2", n2, ""),
      textCard("CTYPE1", "RA---TAN", ""),
      textCard("CTYPE2", "DEC--TAN", ""),
      textCard("RADESYS", "ICRS", ""),
      numberCard("EQUINOX", 2000, ""),
      numberCard("CRPIX1", linear.crpix1, ""),
      numberCard("CRPIX2", linear.crpix2, ""),
      numberCard("CRVAL1", linear.crval1 / kDeg, "[deg]"),
      numberCard("CRVAL2", linear.crval2 / kDeg, "[deg]"),
      numberCard("CDELT1", linear.cd.cd1_1, "[deg/pixel]"),
      numberCard("CDELT2", linear.cd.cd2_2, "[deg/pixel]"),
      numberCard("CROTA2", 0, "[deg]"),
      // The gnomonic formula's own orientation also at a pole, where the
      // standard's default would turn a field centred on it by 180 degrees.
      numberCard("LONPOLE", 180, "[deg]"),
      integerCard("SUBSAMP", subsample, "native pixels per pixel along each axis"),
      integerCard("HIPSORD", order, "HiPS tile order resampled"),
  };
  if (!cardTitle(survey.title).empty())
    cards.push_back(textCard("SURVEY", cardTitle(survey.title), "HiPS obs_title"));
  if (survey.emMin > 0 && survey.emMax >= survey.emMin) {
    cards.push_back(numberCard("WAVELMIN", survey.emMin * 1e9, "[nm] HiPS em_min"));
    cards.push_back(numberCard("WAVELMAX", survey.emMax * 1e9, "[nm] HiPS em_max"));
  }
  // The time range of the observations as the standard's keywords for it.
  if (survey.tMax >= survey.tMin) {
    cards.push_back(numberCard("MJD-BEG", survey.tMin, "[d] HiPS t_min, start of observations"));
    cards.push_back(numberCard("MJD-END", survey.tMax, "[d] HiPS t_max, end of observations"));
  }
  if (low <= high) {
    cards.push_back(numberCard("DATAMIN", low, ""));
    cards.push_back(numberCard("DATAMAX", high, ""));
  }
  cards.push_back(paddedCard("END"));
  std::string header;
  for (const std::string& c : cards) header += c;
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');

  vv::AtomicFile file(target);
  refused = file.targetRefused();
  if (!file.ok() || !file.write(header.data(), header.size())) return false;
  constexpr std::size_t kBlock = vv::AtomicFile::kBufferSize / 4;
  for (std::size_t at = 0; at < image.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, image.size() - at);
    unsigned char* out = file.append(n * 4);
    if (!out) return false;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t bits = std::bit_cast<std::uint32_t>(image[at + i]);
      if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap32(bits);
      std::memcpy(out + 4 * i, &bits, 4);
    }
  }
  const std::size_t data = image.size() * 4;
  if (!file.writeZeros((2880 - data % 2880) % 2880)) return false;
  return file.commit();
}

// The cut-out's size, order and WCS.
struct Field {
  long n1 = 0, n2 = 0;
  int order = 0;
  vv::LinearSolution linear;
};

Field fieldOf(const ImageRequest& r, const HipsProperties& p) {
  Field f;
  f.order = hipsOrderFor(p, r.subsample);
  const double scale = r.subsample * hipsPixelSize(p, p.order);  // [rad/pixel]
  f.n1 = std::lround(std::clamp(std::round(r.width / 60 * kDeg / scale), 1.0, 1e9));
  f.n2 = std::lround(std::clamp(std::round(r.height / 60 * kDeg / scale), 1.0, 1e9));
  f.linear.crval1 = r.ra;
  f.linear.crval2 = r.dec;
  f.linear.crpix1 = (static_cast<double>(f.n1) + 1) / 2;
  f.linear.crpix2 = (static_cast<double>(f.n2) + 1) / 2;
  f.linear.cdelt1 = f.linear.cd.cd1_1 = -scale / kDeg;
  f.linear.cdelt2 = f.linear.cd.cd2_2 = scale / kDeg;
  return f;
}

}  // namespace

std::vector<std::int64_t> hipsTilesFor(const ImageRequest& r, const HipsProperties& p, int& order) {
  const Field field = fieldOf(r, p);
  order = field.order;
  if (field.n1 > kMaxHipsSide || field.n2 > kMaxHipsSide) return {};
  return tilesOfField(Resampling(field.linear, order + p.tileWidthBits, p.tileWidthBits),
                      static_cast<int>(field.n1), static_cast<int>(field.n2), 1);
}

int hipsCutout(const ImageRequest& r, const std::string& base, int timeoutSeconds,
               const GetdssSurveyCall& call, const GetdssSurveyReport& report,
               const SurveyCache& cache, HipsWords& words) {
  Shared once;
  Part properties = fetchPart(base, "properties", timeoutSeconds, cache, once);
  if (properties.status != GETDSS_OK) {
    words = properties.words;
    return properties.status;
  }
  const std::string where = isUrl(base) ? serviceName(base) : base;
  std::string error;
  const auto p = properties.missing ? std::nullopt : parseHipsProperties(properties.body, error);
  if (!p) {
    words.message = "the service sent no FITS file";
    words.detail =
        (properties.missing ? std::string("no HiPS properties") : error) + " (" + where + ")";
    words.httpStatus = properties.missing ? 404 : 0;
    return GETDSS_NOT_FITS;
  }
  if (isUrl(base)) cache.store(partOf(base, "properties"), properties.body);

  const Field field = fieldOf(r, *p);
  if (field.n1 > kMaxHipsSide || field.n2 > kMaxHipsSide) {
    words.message = "bad request";
    words.detail =
        "the cut-out would be larger than " + std::to_string(kMaxHipsSide) + " pixels a side";
    return GETDSS_BAD_REQUEST;
  }
  const int order = field.order;
  const vv::LinearSolution& linear = field.linear;
  const Resampling resampling(linear, order + p->tileWidthBits, p->tileWidthBits);
  const int w = static_cast<int>(field.n1), h = static_cast<int>(field.n2);

  // The tiles on the lines of a coarse grid of the field's pixels first;
  // the resampling names those it met beyond them, which are fetched in
  // turn and the image made again.
  TileSet set;
  std::vector<std::int64_t> more = tilesOfField(resampling, w, h, 16);
  std::vector<float> image;
  for (;;) {
    TileSet fetched;
    fetched.ids = std::move(more);
    fetchTiles(fetched, base, *p, order, timeoutSeconds, call, report, cache);
    if (fetched.status != GETDSS_OK) {
      words = fetched.words;
      return fetched.status;
    }
    set.ids.insert(set.ids.end(), fetched.ids.begin(), fetched.ids.end());
    for (auto& t : fetched.tiles) set.tiles.push_back(std::move(t));
    image = resample(resampling, set, w, h, more);
    if (more.empty()) break;
  }
  if (std::none_of(set.tiles.begin(), set.tiles.end(),
                   [](const auto& t) { return t != nullptr; })) {
    words.message = words.detail = "the survey has no data here";
    return GETDSS_NO_PLATE;
  }
  bool refused = false;
  if (!writeImage(r.resultFile, image, w, h, linear, r.subsample, order, *p, refused)) {
    words.message = words.detail = "the result file cannot be written";
    return GETDSS_RESULT_NOT_WRITABLE;
  }
  return GETDSS_OK;
}

}  // namespace getdss
