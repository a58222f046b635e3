#include "fits/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fits/parallel_rows.h"

namespace vv {

std::optional<Interpolation> interpolationFromName(std::string_view name) {
  if (name == "nearest") return Interpolation::nearest;
  if (name == "bilinear") return Interpolation::bilinear;
  if (name == "flux") return Interpolation::flux;
  return std::nullopt;
}

const char* interpolationName(Interpolation how) {
  switch (how) {
    case Interpolation::nearest:
      return "nearest";
    case Interpolation::bilinear:
      return "bilinear";
    case Interpolation::flux:
      break;
  }
  return "flux";
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The image pixel (FITS, 1-based) at the grid's pixel (x, y); NaN where
// there is none.
PixelPosition sourcePixel(const PhysicalImage& image, const ImageSolution& grid, double x,
                          double y) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const SkyPosition sky = grid.pixelToSky(x, y);
  if (!std::isfinite(sky.ra) || !std::isfinite(sky.dec)) return {nan, nan};
  const std::optional<PixelPosition> p = image.solution.skyToPixel(sky);
  if (!p || !std::isfinite(p->x) || !std::isfinite(p->y)) return {nan, nan};
  return *p;
}

bool inside(const PhysicalImage& image, PixelPosition p) {
  return p.x >= 0.5 && p.x < image.width + 0.5 && p.y >= 0.5 && p.y < image.height + 0.5;
}

float nearestAt(const PhysicalImage& image, PixelPosition p) {
  if (!inside(image, p)) return kNaN;
  const int ix = std::min(image.width - 1, static_cast<int>(std::floor(p.x - 0.5)));
  const int iy = std::min(image.height - 1, static_cast<int>(std::floor(p.y - 0.5)));
  return image.at(ix, iy);
}

// Bilinear between the four pixel centres around p; in the half pixel
// beyond the outer centres the edge samples stand for those outside.
float bilinearAt(const PhysicalImage& image, PixelPosition p) {
  if (!inside(image, p)) return kNaN;
  const double fx = std::clamp(p.x - 1.0, 0.0, image.width - 1.0);
  const double fy = std::clamp(p.y - 1.0, 0.0, image.height - 1.0);
  const int x0 = std::min(static_cast<int>(fx), std::max(0, image.width - 2));
  const int y0 = std::min(static_cast<int>(fy), std::max(0, image.height - 2));
  const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
  const double tx = fx - x0, ty = fy - y0;
  const double a = image.at(x0, y0), b = image.at(x1, y0);
  const double c = image.at(x0, y1), d = image.at(x1, y1);
  const double bottom = a + (b - a) * tx, top = c + (d - c) * tx;
  return static_cast<float>(bottom + (top - bottom) * ty);
}

// bilinearAt's value, without its limits where p lies between the outer
// pixel centres (as nearly every position does): the same arithmetic.
inline float bilinearWithin(const PhysicalImage& image, PixelPosition p) {
  const double fx = p.x - 1.0, fy = p.y - 1.0;
  if (!(fx >= 0 && fy >= 0 && fx < image.width - 1.0 && fy < image.height - 1.0))
    return bilinearAt(image, p);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const double tx = fx - x0, ty = fy - y0;
  const float* low = image.values.data() + static_cast<std::size_t>(y0) * image.width + x0;
  const float* high = low + image.width;
  const double a = low[0], b = low[1], c = high[0], d = high[1];
  const double bottom = a + (b - a) * tx, top = c + (d - c) * tx;
  return static_cast<float>(bottom + (top - bottom) * ty);
}

// The sum over the grid pixel's footprint: the parallelogram spanned by the
// image positions of the neighbouring grid pixels, sampled on an n x n grid
// with n its longer side in image pixels, the mean times its area.
float fluxAt(const PhysicalImage& image, PixelPosition p, PixelPosition right, PixelPosition up) {
  if (!inside(image, p)) return kNaN;
  const double ax = right.x - p.x, ay = right.y - p.y;  // one grid pixel along x
  const double bx = up.x - p.x, by = up.y - p.y;        // one grid pixel along y
  if (!std::isfinite(ax + ay + bx + by)) return bilinearAt(image, p);
  const double area = std::abs(ax * by - ay * bx);
  const double side = std::max(std::hypot(ax, ay), std::hypot(bx, by));
  const int n = std::clamp(static_cast<int>(std::ceil(side)), 1, 64);
  double sum = 0;
  int used = 0;
  for (int j = 0; j < n; ++j) {
    const double v = (j + 0.5) / n - 0.5;
    for (int i = 0; i < n; ++i) {
      const double u = (i + 0.5) / n - 0.5;
      const PixelPosition q{p.x + u * ax + v * bx, p.y + u * ay + v * by};
      if (!inside(image, q)) continue;  // the footprint's part outside the image adds nothing
      sum += bilinearAt(image, q);
      ++used;
    }
  }
  return used ? static_cast<float>(sum / (n * n) * area) : kNaN;
}

// The image positions of the grid pixels of a block of rows. The mapping is
// smooth: it is taken exactly at the corners of cells of kCell x kCell
// pixels and bilinearly between them, for a cell whose centre the corners
// give to within kCellTolerance pixel of its exact position. A cell that
// fails is cut in four, each quarter tried again, down to cells of kFinest
// pixels; one that still fails (a large distortion, a corner or centre
// without a position, as at a boundary of the projection) is taken pixel by
// pixel. Few exact positions are asked for, which matters where a world
// solution answers one call at a time.
constexpr int kCell = 64;
constexpr int kFinest = 8;
constexpr double kCellTolerance = 1e-4;

class BlockMap {
 public:
  // Grid pixels (x, first + r) for x < columns and r < rows.
  BlockMap(const PhysicalImage& image, const ImageSolution& grid, int first, int rows, int columns)
      : image_(image), grid_(grid), first_(first) {
    std::vector<int> xs, ys;
    for (int x = 0; x < columns - 1; x += kCell) xs.push_back(x);
    xs.push_back(columns - 1);
    for (int r = 0; r < rows - 1; r += kCell) ys.push_back(r);
    ys.push_back(rows - 1);
    std::vector<PixelPosition> nodes(xs.size() * ys.size());
    for (std::size_t j = 0; j < ys.size(); ++j)
      for (std::size_t i = 0; i < xs.size(); ++i) nodes[j * xs.size() + i] = exact(xs[i], ys[j]);
    const std::size_t nx = xs.size();
    for (std::size_t j = 0; j + 1 < ys.size() || (ys.size() == 1 && j == 0); ++j) {
      const std::size_t j1 = std::min(j + 1, ys.size() - 1);
      const int yEnd = j1 + 1 == ys.size() ? rows : ys[j1];
      for (std::size_t i = 0; i + 1 < nx || (nx == 1 && i == 0); ++i) {
        const std::size_t i1 = std::min(i + 1, nx - 1);
        const int xEnd = i1 + 1 == nx ? columns : xs[i1];
        add({xs[i], xEnd, xs[i], xs[i1], ys[j], yEnd, ys[j], ys[j1], nodes[j * nx + i],
             nodes[j * nx + i1], nodes[j1 * nx + i], nodes[j1 * nx + i1], false});
      }
    }
  }

  // Row r's positions into at[0..columns).
  void row(int r, PixelPosition* at) const {
    for (const Patch& p : patches_) {
      if (r < p.y0 || r >= p.yEnd) continue;
      if (p.exact) {
        for (int x = p.x0; x < p.xEnd; ++x) at[x] = exact(x, r);
        continue;
      }
      const double ty = p.yb > p.ya ? double(r - p.ya) / (p.yb - p.ya) : 0.0;
      const PixelPosition left{p.a.x + (p.c.x - p.a.x) * ty, p.a.y + (p.c.y - p.a.y) * ty};
      const PixelPosition right{p.b.x + (p.d.x - p.b.x) * ty, p.b.y + (p.d.y - p.b.y) * ty};
      const double span = p.xb > p.xa ? p.xb - p.xa : 1.0;
      const double sx = (right.x - left.x) / span, sy = (right.y - left.y) / span;
      for (int x = p.x0; x < p.xEnd; ++x)
        at[x] = PixelPosition{left.x + sx * (x - p.xa), left.y + sy * (x - p.xa)};
    }
  }

 private:
  // Pixels x0..xEnd-1 by rows y0..yEnd-1, blended between the positions a
  // (xa, ya), b (xb, ya), c (xa, yb), d (xb, yb), or taken exactly.
  struct Patch {
    int x0, xEnd, xa, xb, y0, yEnd, ya, yb;
    PixelPosition a, b, c, d;
    bool exact;
  };

  PixelPosition exact(int x, int r) const {
    return sourcePixel(image_, grid_, x + 1.0, first_ + r + 1.0);
  }

  static PixelPosition blend(const Patch& p, double x, double y) {
    const double tx = p.xb > p.xa ? (x - p.xa) / (p.xb - p.xa) : 0.0;
    const double ty = p.yb > p.ya ? (y - p.ya) / (p.yb - p.ya) : 0.0;
    const double bx = p.a.x + (p.b.x - p.a.x) * tx, by = p.a.y + (p.b.y - p.a.y) * tx;
    const double tx2 = p.c.x + (p.d.x - p.c.x) * tx, ty2 = p.c.y + (p.d.y - p.c.y) * tx;
    return PixelPosition{bx + (tx2 - bx) * ty, by + (ty2 - by) * ty};
  }

  void add(Patch p) {
    const int mx = (p.xa + p.xb) / 2, my = (p.ya + p.yb) / 2;
    const PixelPosition centre = exact(mx, my), guess = blend(p, mx, my);
    const bool smooth = std::isfinite(p.a.x + p.b.x + p.c.x + p.d.x + centre.x) &&
                        std::abs(centre.x - guess.x) <= kCellTolerance &&
                        std::abs(centre.y - guess.y) <= kCellTolerance;
    if (smooth) {
      patches_.push_back(p);
      return;
    }
    if (p.xb - p.xa <= kFinest && p.yb - p.ya <= kFinest) {
      p.exact = true;
      patches_.push_back(p);
      return;
    }
    // Four quarters, the centre and the middles of the sides taken exactly.
    const PixelPosition top = exact(mx, p.ya), bottom = exact(mx, p.yb);
    const PixelPosition left = exact(p.xa, my), right = exact(p.xb, my);
    const Patch quarters[] = {
        {p.x0, mx, p.xa, mx, p.y0, my, p.ya, my, p.a, top, left, centre, false},
        {mx, p.xEnd, mx, p.xb, p.y0, my, p.ya, my, top, p.b, centre, right, false},
        {p.x0, mx, p.xa, mx, my, p.yEnd, my, p.yb, left, centre, p.c, bottom, false},
        {mx, p.xEnd, mx, p.xb, my, p.yEnd, my, p.yb, centre, right, bottom, p.d, false},
    };
    for (const Patch& q : quarters)
      if (q.x0 < q.xEnd && q.y0 < q.yEnd) add(q);
  }

  const PhysicalImage& image_;
  const ImageSolution& grid_;
  int first_;
  std::vector<Patch> patches_;
};

}  // namespace

namespace {

// Writes every one of the width x height values at out.
void resampleInto(const PhysicalImage& image, int width, int height, const ImageSolution& grid,
                  Interpolation how, float* out) {
  const std::size_t size = static_cast<std::size_t>(width) * height;
  if (image.width <= 0 || image.height <= 0) {
    std::fill(out, out + size, kNaN);
    return;
  }
  // Many sky positions a byte written: one thread a processor.
  const unsigned threads = countingThreadsFor(size * 64);
  runRowBlocks(height, kCell, threads, [&](unsigned, int first, int count) {
    // The image positions of the block's rows and, for the flux footprint,
    // of the row above and the column to the right, a row at a time.
    const bool flux = how == Interpolation::flux;
    const int columns = width + (flux ? 1 : 0), rows = count + (flux ? 1 : 0);
    const BlockMap map(image, grid, first, rows, columns);
    std::vector<PixelPosition> row(static_cast<std::size_t>(columns)), up;
    if (flux) {
      up.resize(row.size());
      map.row(0, up.data());
    }
    for (int r = 0; r < count; ++r) {
      float* dst = out + static_cast<std::size_t>(first + r) * width;
      if (flux) {
        row.swap(up);
        map.row(r + 1, up.data());
      } else {
        map.row(r, row.data());
      }
      for (int x = 0; x < width; ++x) {
        switch (how) {
          case Interpolation::nearest:
            dst[x] = nearestAt(image, row[x]);
            break;
          case Interpolation::bilinear:
            dst[x] = bilinearWithin(image, row[x]);
            break;
          case Interpolation::flux:
            dst[x] = fluxAt(image, row[x], row[x + 1], up[x]);
            break;
        }
      }
    }
  });
}

std::size_t gridSize(int width, int height) {
  return static_cast<std::size_t>(std::max(0, width)) *
         static_cast<std::size_t>(std::max(0, height));
}

}  // namespace

std::vector<float> resampleOnto(const PhysicalImage& image, int width, int height,
                                const ImageSolution& grid, Interpolation how) {
  std::vector<float> out(gridSize(width, height));
  if (!out.empty()) resampleInto(image, width, height, grid, how, out.data());
  return out;
}

FloatBuffer resampleOntoBuffer(const PhysicalImage& image, int width, int height,
                               const ImageSolution& grid, Interpolation how) {
  FloatBuffer out(gridSize(width, height));
  if (!out.empty()) resampleInto(image, width, height, grid, how, out.data());
  return out;
}

}  // namespace vv
