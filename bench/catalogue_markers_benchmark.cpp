// 100 000 catalogue markers over a 4096 x 4096 picture: the repaint of the
// picture with its markers (the image window's overlay painter, cosmetic
// lines) against the repaint of the picture alone, both measured here in
// the same run; and placing the markers (catalogue to pixels) once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "ui/picture_overlay.h"
#include "viewer/catalogue_table.h"

namespace {

constexpr int kSide = 4096;
constexpr int kMarkers = 100000;
constexpr double kDeg = std::numbers::pi / 180;

// 4096 x 4096 pixels of 1"/pixel at (150, +30) deg.
vv::FitsHeaderSummary field() {
  vv::FitsHeaderSummary h;
  h.naxis1 = h.naxis2 = kSide;
  h.subsample = 1;
  h.linear.crval1 = 150 * kDeg;
  h.linear.crval2 = 30 * kDeg;
  h.linear.crpix1 = h.linear.crpix2 = kSide / 2 + 0.5;
  h.linear.cd = {-1.0 / 3600, 0, 0, 1.0 / 3600};
  return h;
}

// Sources spread over the field, magnitudes 8 to 20.
const vv::CatalogueTable& catalogue() {
  static const vv::CatalogueTable table = [] {
    vv::CatalogueTable t;
    t.columns = {{"ra", "", "", "", ""}, {"dec", "", "", "", ""}, {"mag", "", "", "", ""}};
    std::uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) / 16777216.0;
    };
    const double half = kSide / 2.0 / 3600;  // [deg]
    for (int i = 0; i < kMarkers; ++i) {
      const double dec = 30 + (next() * 2 - 1) * half * 0.98;
      const double ra = 150 + (next() * 2 - 1) * half * 0.98 / std::cos(dec * kDeg);
      t.rows.push_back({std::to_string(ra), std::to_string(dec), std::to_string(8 + 12 * next())});
    }
    return t;
  }();
  return table;
}

const QImage& picture() {
  static const QImage image = [] {
    QImage p(kSide, kSide, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
      auto* row = reinterpret_cast<QRgb*>(p.scanLine(y));
      for (int x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int v = static_cast<int>(seed >> 26);
        row[x] = qRgb(v, v, v);
      }
    }
    return p;
  }();
  return image;
}

void paintOnce(QImage& target, const vv::PictureOverlay* overlay) {
  QPainter painter(&target);
  painter.drawImage(0, 0, picture());
  if (overlay) overlay->paint(painter, QRect(0, 0, kSide, kSide), 96);
}

void BM_RepaintPictureAlone(benchmark::State& state) {
  QImage target(kSide, kSide, QImage::Format_RGB32);
  picture();
  for (auto _ : state) {
    paintOnce(target, nullptr);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_RepaintPictureAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintPictureWithMarkers(benchmark::State& state) {
  QImage target(kSide, kSide, QImage::Format_RGB32);
  vv::PictureOverlay overlay;
  overlay.setPicture(field(), false);
  overlay.setSkyFigures(nullptr, &catalogue());
  state.counters["markers"] =
      static_cast<double>(overlay.markers().size());  // placed before timing
  picture();
  for (auto _ : state) {
    paintOnce(target, &overlay);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_RepaintPictureWithMarkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaceMarkers(benchmark::State& state) {
  for (auto _ : state) {
    vv::PictureOverlay overlay;
    overlay.setPicture(field(), false);
    overlay.setSkyFigures(nullptr, &catalogue());
    benchmark::DoNotOptimize(overlay.markers().size());
  }
}
BENCHMARK(BM_PlaceMarkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
