// The overlay over the image window's picture: one device pixel wide and in
// its place at every zoom and device pixel ratio, only what the View menu
// shows, nothing over a picture without a solution.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/picture_overlay.h"
#include "viewer/catalogue_table.h"
#include "viewer/region_file.h"

using namespace vv;

namespace {

constexpr double kPi = std::numbers::pi;

// 200 x 160 pixels of 2"/pixel at (10.6847, +41.2687) deg, north up.
FitsHeaderSummary field() {
  FitsHeaderSummary h;
  h.naxis1 = 200;
  h.naxis2 = 160;
  h.subsample = 1;
  h.linear.crval1 = 10.6847 * kPi / 180;
  h.linear.crval2 = 41.2687 * kPi / 180;
  h.linear.crpix1 = 100.5;
  h.linear.crpix2 = 80.5;
  h.linear.cd = {-2.0 / 3600, 0, 0, 2.0 / 3600};
  return h;
}

// The overlay over a black control of the picture zoomed by zoom, on a
// device of ratio dpr.
QImage painted(const PictureOverlay& overlay, int zoom, double dpr) {
  const QSize control(200 * zoom, 160 * zoom);
  QImage image(control * dpr, QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  QPainter painter(&image);
  overlay.paint(painter, QRect(QPoint(0, 0), control), 96);
  return image;
}

}  // namespace

class PictureOverlayTest : public QObject {
  Q_OBJECT

 private slots:
  void linesStayOneDevicePixel_data() {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("dpr");
    QTest::newRow("zoom 1") << 1 << 1.0;
    QTest::newRow("zoom 3") << 3 << 1.0;
    QTest::newRow("zoom 8") << 8 << 1.0;
    QTest::newRow("zoom 1 at 2x") << 1 << 2.0;
    QTest::newRow("zoom 5 at 2x") << 5 << 2.0;
    QTest::newRow("zoom 2 at 1.5x") << 2 << 1.5;
  }
  // Down a column clear of the meridians, each parallel is one device pixel
  // where the overlay's geometry puts it.
  void linesStayOneDevicePixel() {
    QFETCH(int, zoom);
    QFETCH(double, dpr);
    PictureOverlay overlay;
    overlay.setPicture(field(), false);
    overlay.setShown({true, false, false});
    const QImage image = painted(overlay, zoom, dpr);
    const double toDevice = zoom * dpr;  // device pixels a picture pixel

    // A column far from every meridian.
    std::vector<double> meridians;
    std::vector<double> parallels;  // y [picture pixels] of each parallel at that column
    for (const GridLine& line : overlay.overlay().lines)
      if (line.axis == GridAxis::RightAscension)
        for (const auto& piece : line.pieces)
          meridians.push_back((piece.front().x + piece.back().x) / 2);
    // Labels sit at the edges (about 14 logical pixels in from the top and
    // bottom, 60 from the sides): the column and the rows read keep clear.
    double column = 0, clearance = 0;
    for (double x = 60.0 / zoom + 5; x < 195 - 60.0 / zoom; x += 0.5) {
      double d = 1e9;
      for (double m : meridians) d = std::min(d, std::fabs(m - x));
      if (d > clearance) clearance = d, column = x;
    }
    QVERIFY(clearance > 3);
    std::vector<double> all;  // every parallel's y at the column [picture pixels]
    for (const GridLine& line : overlay.overlay().lines) {
      if (line.axis != GridAxis::Declination) continue;
      for (const auto& piece : line.pieces)
        for (std::size_t i = 1; i < piece.size(); ++i)
          if ((piece[i - 1].x - column) * (piece[i].x - column) <= 0) {
            const double t = (column - piece[i - 1].x) / (piece[i].x - piece[i - 1].x);
            all.push_back(piece[i - 1].y + t * (piece[i].y - piece[i - 1].y));
          }
    }
    // The rows read: clear of the label bands and of any parallel's edge.
    double band = 16.0 / zoom;
    auto nearBound = [&](double y) {
      return std::fabs(y - band) < 2 || std::fabs(y - (160 - band)) < 2;
    };
    while (std::any_of(all.begin(), all.end(), nearBound)) band += 1;
    for (double y : all)
      if (y > band && y < 160 - band) parallels.push_back(y);
    QVERIFY(parallels.size() >= 2);

    const int x = static_cast<int>(column * toDevice);
    std::vector<int> runs, lengths;
    for (int y = static_cast<int>(std::ceil(band * toDevice)); y < (160 - band) * toDevice; ++y) {
      if (qGray(image.pixel(x, y)) == 0) continue;
      if (!runs.empty() && runs.back() + lengths.back() == y) {
        ++lengths.back();
      } else {
        runs.push_back(y);
        lengths.push_back(1);
      }
    }
    QCOMPARE(runs.size(), parallels.size());
    std::sort(parallels.begin(), parallels.end());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      QCOMPARE(lengths[i], 1);
      QVERIFY2(
          std::fabs(runs[i] + 0.5 - parallels[i] * toDevice) <= 1.0,
          qPrintable(
              QString("parallel at %1, drawn at %2").arg(parallels[i] * toDevice).arg(runs[i])));
    }
  }

  void onlyWhatIsShown() {
    PictureOverlay overlay;
    overlay.setPicture(field(), false);
    QVERIFY(!overlay.visible());
    auto litPixels = [&](PictureOverlay::Shown shown) {
      overlay.setShown(shown);
      const QImage image = painted(overlay, 2, 1);
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) != 0;
      return n;
    };
    QCOMPARE(litPixels({false, false, false}), 0);
    const int grid = litPixels({true, false, false});
    const int compass = litPixels({false, true, false});
    const int marker = litPixels({false, false, true});
    QVERIFY(grid > 0 && compass > 0 && marker > 0);
    QVERIFY(litPixels({true, true, true}) > std::max({grid, compass, marker}));

    // A header without a solution draws nothing, whatever is shown.
    FitsHeaderSummary none = field();
    none.linear.cd = {};
    overlay.setPicture(none, false);
    QVERIFY(!overlay.visible());
    QCOMPARE(litPixels({true, true, true}), 0);
    // The polynomial is asked for but the header has none: the linear solution.
    overlay.setPicture(field(), true);
    QVERIFY(overlay.visible());
  }

  // The fast repaint of many markers (pixels set straight into the image)
  // draws what the painter draws point by point (a clipped painter, a
  // picture at twice the pixel ratio), markers cut by the picture's edge
  // included; each ring's pixels lie at its radius from its centre.
  void markerRingsSameByEitherPath() {
    std::string csv = "ra,dec,mag\n";
    for (int i = 0; i < 40; ++i)  // across the field, some on its edges
      csv += std::to_string(10.6847 + (i % 8 - 4) * 0.0136) + "," +
             std::to_string(41.2687 + (i / 8 - 2) * 0.0115) + "," + std::to_string(8 + i % 7) +
             "\n";
    for (const int dx : {-99, -97, 96, 99})  // within a ring of the picture's edges
      for (const int dy : {-79, 0, 78})
        csv +=
            std::to_string(10.6847 - dx * 2.0 / 3600 / std::cos(41.2687 * std::numbers::pi / 180)) +
            "," + std::to_string(41.2687 + dy * 2.0 / 3600) + ",8\n";
    const CatalogueTable catalogue = parseDelimitedTable(csv);
    PictureOverlay overlay;
    overlay.setPicture(field(), false);
    overlay.setSkyFigures(nullptr, &catalogue);
    QVERIFY(overlay.markers().size() > 20);
    const QImage direct = painted(overlay, 1, 1);
    QImage pointwise(direct.size(), QImage::Format_RGB32);
    pointwise.fill(Qt::black);
    {
      QPainter painter(&pointwise);
      painter.setClipRect(QRect(QPoint(0, 0), direct.size()));  // no direct path
      overlay.paint(painter, QRect(QPoint(0, 0), direct.size()), 96);
    }
    int lit = 0;
    for (int y = 0; y < direct.height(); ++y)
      for (int x = 0; x < direct.width(); ++x) {
        QCOMPARE(direct.pixel(x, y), pointwise.pixel(x, y));
        if (qRed(direct.pixel(x, y)) > 0) ++lit;
      }
    QVERIFY(lit > 200);
    // One marker alone: its ring at its radius round its whole-pixel centre.
    const CatalogueTable one = parseDelimitedTable("ra,dec,mag\n10.6847,41.2687,8\n");
    overlay.setSkyFigures(nullptr, &one);
    const QImage ring = painted(overlay, 1, 1);
    const double r = std::lround(2.0 * 96 / 25.4);  // the brightest: 2 mm
    const QPointF c(std::floor(overlay.markers()[0].at.x), std::floor(overlay.markers()[0].at.y));
    int onRing = 0;
    for (int y = 0; y < ring.height(); ++y)
      for (int x = 0; x < ring.width(); ++x)
        if (qRed(ring.pixel(x, y)) > 0) {
          ++onRing;
          QVERIFY2(std::fabs(std::hypot(x - c.x(), y - c.y()) - r) <= 0.75,
                   qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    QVERIFY(onRing > 5 * r);
  }

  // Regions and catalogue markers are drawn on the sky through the picture's
  // solution, with nothing of the View menu shown, and keep their sky place
  // when the field is cut again elsewhere.
  void regionsAndCatalogueOnTheSky() {
    const CatalogueTable catalogue =
        parseDelimitedTable("ra,dec,mag\n10.6847,41.2687,8\n10.69210,41.2687,14\n100,41,5\n");
    const RegionFile regions = parseDs9Regions("fk5; circle(10.6847,41.2687,20\") # color=red\n");
    PictureOverlay overlay;
    overlay.setPicture(field(), false);
    overlay.setSkyFigures(&regions, &catalogue);
    QVERIFY(overlay.visible());
    const std::vector<CatalogueMarker>& m = overlay.markers();
    QCOMPARE(m.size(), std::size_t{2});  // the third lies far outside
    QVERIFY(std::fabs(m[0].fits.x - 100.5) < 1e-6 && std::fabs(m[0].fits.y - 80.5) < 1e-6);
    // 0.0074 deg of RA at +41.27 deg: 20.03" east, 10.01 pixels left.
    QVERIFY2(std::fabs(m[1].fits.x - (100.5 - 10.013)) < 0.01,
             qPrintable(QString::number(m[1].fits.x)));
    QCOMPARE(m[0].size, 1.0);  // the brighter drawn larger
    QCOMPARE(m[1].size, 0.0);

    // The red circle of 20" (10 pixels, 20 at zoom 2) round the centre.
    const QImage image = painted(overlay, 2, 1);
    int red = 0, farRed = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
          ++red;
          const double r = std::hypot(x + 0.5 - 200, y + 0.5 - 160);
          if (std::fabs(r - 20) > 1.5) ++farRed;
        }
      }
    QVERIFY2(red > 60 && farRed == 0,
             qPrintable(QString("%1 red, %2 off the circle").arg(red).arg(farRed)));

    // Cut again 30 pixels further east: the sources move 30 pixels right.
    FitsHeaderSummary shifted = field();
    shifted.linear.crpix1 += 30;
    overlay.setPicture(shifted, false);
    QCOMPARE(overlay.markers().size(), std::size_t{2});
    QVERIFY(std::fabs(overlay.markers()[0].fits.x - 130.5) < 1e-6);
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  PictureOverlayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "picture_overlay_test.moc"
