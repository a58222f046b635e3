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

// The image positions of grid pixels (x, first + r) for x < columns and
// r < rows into at (rows x columns). The mapping is smooth: it is taken
// exactly at the corners of cells of kCell x kCell pixels and bilinearly
// between them, for a cell whose centre the corners give to within
// kCellTolerance pixel of its exact position; any other cell (a large
// distortion, a corner or centre without a position, as at a boundary of the
// projection) is taken pixel by pixel.
constexpr int kCell = 16;
constexpr double kCellTolerance = 1e-4;

void mapRows(const PhysicalImage& image, const ImageSolution& grid, int first, int rows,
             int columns, std::vector<PixelPosition>& at) {
  const auto exact = [&](int x, int r) {
    return sourcePixel(image, grid, x + 1.0, first + r + 1.0);
  };
  const int cellsX = (columns + kCell - 1) / kCell, cellsY = (rows + kCell - 1) / kCell;
  std::vector<PixelPosition> nodes(static_cast<std::size_t>(cellsX + 1) * (cellsY + 1));
  const auto nodeX = [&](int i) { return std::min(i * kCell, columns - 1); };
  const auto nodeY = [&](int j) { return std::min(j * kCell, rows - 1); };
  for (int j = 0; j <= cellsY; ++j)
    for (int i = 0; i <= cellsX; ++i)
      nodes[static_cast<std::size_t>(j) * (cellsX + 1) + i] = exact(nodeX(i), nodeY(j));
  for (int j = 0; j < cellsY; ++j) {
    const int y0 = nodeY(j), y1 = nodeY(j + 1);
    for (int i = 0; i < cellsX; ++i) {
      const int x0 = nodeX(i), x1 = nodeX(i + 1);
      const PixelPosition* n = nodes.data() + static_cast<std::size_t>(j) * (cellsX + 1) + i;
      const PixelPosition a = n[0], b = n[1], c = n[cellsX + 1], d = n[cellsX + 2];
      const auto blend = [&](int x, int r) {
        const double tx = x1 > x0 ? double(x - x0) / (x1 - x0) : 0.0;
        const double ty = y1 > y0 ? double(r - y0) / (y1 - y0) : 0.0;
        const double bx = a.x + (b.x - a.x) * tx, by = a.y + (b.y - a.y) * tx;
        const double tx2 = c.x + (d.x - c.x) * tx, ty2 = c.y + (d.y - c.y) * tx;
        return PixelPosition{bx + (tx2 - bx) * ty, by + (ty2 - by) * ty};
      };
      const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
      const PixelPosition centre = exact(mx, my), guess = blend(mx, my);
      const bool smooth = std::isfinite(a.x + b.x + c.x + d.x + centre.x) &&
                          std::abs(centre.x - guess.x) <= kCellTolerance &&
                          std::abs(centre.y - guess.y) <= kCellTolerance;
      // The cell's pixels: up to the next corner, the last cell's to its edge.
      const int xEnd = i + 1 == cellsX ? columns : x1, yEnd = j + 1 == cellsY ? rows : y1;
      for (int r = y0; r < yEnd; ++r)
        for (int x = x0; x < xEnd; ++x)
          at[static_cast<std::size_t>(r) * columns + x] = smooth ? blend(x, r) : exact(x, r);
    }
  }
}

}  // namespace

std::vector<float> resampleOnto(const PhysicalImage& image, int width, int height,
                                const ImageSolution& grid, Interpolation how) {
  std::vector<float> out(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height));
  if (out.empty()) return out;
  if (image.width <= 0 || image.height <= 0) {
    std::fill(out.begin(), out.end(), kNaN);
    return out;
  }
  // Many sky positions a byte written: one thread a processor.
  const unsigned threads = countingThreadsFor(out.size() * 64);
  const int perBlock = std::max(kCell, 65536 / width / kCell * kCell);
  runRowBlocks(height, perBlock, threads, [&](unsigned, int first, int count) {
    // The image positions of the block's rows and, for the flux footprint,
    // of the row above and the column to the right.
    const bool flux = how == Interpolation::flux;
    const int columns = width + (flux ? 1 : 0), rows = count + (flux ? 1 : 0);
    std::vector<PixelPosition> at(static_cast<std::size_t>(columns) * rows);
    mapRows(image, grid, first, rows, columns, at);
    for (int r = 0; r < count; ++r) {
      float* dst = out.data() + static_cast<std::size_t>(first + r) * width;
      const PixelPosition* row = at.data() + static_cast<std::size_t>(r) * columns;
      for (int x = 0; x < width; ++x) {
        switch (how) {
          case Interpolation::nearest:
            dst[x] = nearestAt(image, row[x]);
            break;
          case Interpolation::bilinear:
            dst[x] = bilinearAt(image, row[x]);
            break;
          case Interpolation::flux:
            dst[x] = fluxAt(image, row[x], row[x + 1], row[x + columns]);
            break;
        }
      }
    }
  });
  return out;
}

}  // namespace vv
