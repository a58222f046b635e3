#include "chart/overlay_painter.h"

#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QRegion>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace vv {
namespace {

struct Colours {
  QColor grid, compass, scaleBar, marker, field, mark;
};

// On a light sky every colour is dark enough to read on white paper.
Colours coloursFor(bool lightSky) {
  if (lightSky)
    return {QColor(0, 70, 190), QColor(0, 0, 0),   QColor(0, 0, 0),
            QColor(200, 0, 0),  QColor(0, 120, 0), QColor(150, 0, 150)};
  return {QColor(90, 170, 255), QColor(255, 215, 70), QColor(255, 255, 255),
          QColor(255, 70, 70),  QColor(80, 255, 120), QColor(255, 120, 255)};
}

// Picture coordinates to the painter's: the picture stretched over its rect,
// along each axis by its own factor.
class Mapper {
 public:
  Mapper(const QRectF& picture, int naxis1, int naxis2) : origin_(picture.topLeft()) {
    sx_ = naxis1 > 0 ? picture.width() / naxis1 : 1;
    sy_ = naxis2 > 0 ? picture.height() / naxis2 : 1;
  }
  QPointF operator()(const PicturePoint& p) const {
    return {origin_.x() + p.x * sx_, origin_.y() + p.y * sy_};
  }
  // A direction of the picture as a unit vector of the painter's.
  QPointF direction(const PicturePoint& d) const {
    const double x = d.x * sx_, y = d.y * sy_, n = std::hypot(x, y);
    return n > 0 ? QPointF(x / n, y / n) : QPointF(0, 0);
  }
  double scaleX() const { return sx_; }

 private:
  QPointF origin_;
  double sx_ = 1, sy_ = 1;
};

QPen penFor(const QColor& colour, double widthMm, const OverlayView& view) {
  QPen pen(colour);
  if (view.cosmetic) {
    pen.setCosmetic(true);
    pen.setWidthF(1);
  } else {
    pen.setWidthF(widthMm * view.unitsPerMm);
  }
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QFont fontOf(double points, const OverlayView& view, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 25.4 / 72 * view.unitsPerMm))));
  f.setBold(bold);
  // No ligatures: the PDF's text reads back as written ("fi", not one glyph).
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

// The box of a label at place: outside the picture, centred on where the
// line leaves it; inside, beside the line (above a parallel, right of a
// meridian) so the line does not cross the text, and kept within the picture.
QRectF labelBox(const LabelPlace& place, QPointF at, QSizeF size, const OverlayView& view) {
  const double gap = 1.0 * view.unitsPerMm;
  const QRectF& r = view.picture;
  QRectF box(QPointF(0, 0), size);
  box.moveCenter(at);
  if (view.labelsOutside) {
    switch (place.edge) {
      case PictureEdge::Left:
        box.moveRight(r.left() - gap);
        break;
      case PictureEdge::Right:
        box.moveLeft(r.right() + gap);
        break;
      case PictureEdge::Top:
        box.moveBottom(r.top() - gap);
        break;
      case PictureEdge::Bottom:
        box.moveTop(r.bottom() + gap);
        break;
      case PictureEdge::None:
        box.moveLeft(at.x() + gap);
        break;
    }
    return box;
  }
  switch (place.edge) {
    case PictureEdge::Left:
    case PictureEdge::Right:
      box.moveBottom(at.y() - gap / 2);
      if (place.edge == PictureEdge::Left)
        box.moveLeft(r.left() + gap);
      else
        box.moveRight(r.right() - gap);
      break;
    case PictureEdge::Top:
    case PictureEdge::Bottom:
      box.moveLeft(at.x() + gap / 2);
      if (place.edge == PictureEdge::Top)
        box.moveTop(r.top() + gap);
      else
        box.moveBottom(r.bottom() - gap);
      break;
    case PictureEdge::None:
      box.moveLeft(at.x() + gap);
      break;
  }
  if (box.right() > r.right()) box.moveRight(r.right());
  if (box.left() < r.left()) box.moveLeft(r.left());
  if (box.bottom() > r.bottom()) box.moveBottom(r.bottom());
  if (box.top() < r.top()) box.moveTop(r.top());
  return box;
}

// Each grid label at the first of its places where it covers no label drawn
// already; a label with no such place is left out.
void paintLabels(QPainter& painter, const Overlay& o, const Mapper& map, const OverlayView& view,
                 const Colours& colours) {
  painter.setFont(fontOf(7, view));
  const QFontMetricsF metrics(painter.font(), painter.device());
  std::vector<QRectF> taken;
  for (const GridLine& line : o.lines) {
    const QString text = QString::fromStdString(line.label);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    for (const LabelPlace& place : line.labelPlaces) {
      const QRectF box = labelBox(place, map(place.at), size, view);
      const bool covers = std::any_of(taken.begin(), taken.end(),
                                      [&](const QRectF& t) { return t.intersects(box); });
      if (covers) continue;
      const bool onPage = view.labelsOutside && place.edge != PictureEdge::None;
      painter.setPen(onPage ? QColor(0, 0, 0) : colours.grid);
      painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
      taken.push_back(box);
      break;
    }
  }
}

void paintArrow(QPainter& painter, QPointF from, QPointF to, double head) {
  painter.drawLine(from, to);
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  if (len == 0) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  QPolygonF tip;
  tip << to << to - u * head + n * head * 0.45 << to - u * head - n * head * 0.45;
  painter.drawPolygon(tip);
}

void paintCompass(QPainter& painter, const Compass& c, const Mapper& map, const OverlayView& view,
                  const Colours& colours) {
  const QRectF& r = view.picture;
  const double arm = std::min(10 * view.unitsPerMm, 0.18 * std::min(r.width(), r.height()));
  if (arm <= 0) return;
  const QPointF centre(r.right() - 1.7 * arm, r.top() + 1.7 * arm);
  const QPointF north = map.direction(c.north), east = map.direction(c.east);
  painter.setPen(penFor(colours.compass, 0.35, view));
  painter.setBrush(colours.compass);
  paintArrow(painter, centre, centre + north * arm, 0.3 * arm);
  paintArrow(painter, centre, centre + east * (0.7 * arm), 0.25 * arm);
  painter.setBrush(Qt::NoBrush);
  painter.setFont(fontOf(8, view, true));
  const double box = 0.5 * arm;
  auto letter = [&](QPointF at, const QString& s) {
    painter.drawText(QRectF(at.x() - box / 2, at.y() - box / 2, box, box),
                     Qt::AlignCenter | Qt::TextDontClip, s);
  };
  letter(centre + north * (1.3 * arm), QStringLiteral("N"));
  letter(centre + east * (1.0 * arm), QStringLiteral("E"));
}

void paintScaleBar(QPainter& painter, const ScaleBar& bar, const Mapper& map,
                   const OverlayView& view, const Colours& colours) {
  const QRectF& r = view.picture;
  const double length = bar.length * map.scaleX();
  if (!(length > 0)) return;
  const double tick = 1.2 * view.unitsPerMm;
  const QPointF start(r.left() + 0.05 * r.width(), r.bottom() - 0.05 * r.height());
  const QPointF end = start + QPointF(length, 0);
  painter.setPen(penFor(colours.scaleBar, 0.35, view));
  painter.drawLine(start, end);
  painter.drawLine(start - QPointF(0, tick), start + QPointF(0, tick));
  painter.drawLine(end - QPointF(0, tick), end + QPointF(0, tick));
  painter.setFont(fontOf(7, view));
  const double h = 4 * view.unitsPerMm;
  painter.drawText(QRectF(start.x(), start.y() - tick - h, length, h),
                   Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip,
                   QString::fromStdString(bar.text));
}

void paintMarker(QPainter& painter, QPointF at, const OverlayView& view, const Colours& colours) {
  const double inner = 1.8 * view.unitsPerMm, outer = 4.5 * view.unitsPerMm;
  painter.setPen(penFor(colours.marker, 0.35, view));
  for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
    painter.drawLine(at + d * inner, at + d * outer);
}

void paintMarkSymbol(QPainter& painter, QPointF at, int index, double r) {
  switch (((index % 4) + 4) % 4) {
    case 0:
      painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
      break;
    case 1: {
      QPolygonF t;
      t << at + QPointF(0, -1.2 * r) << at + QPointF(1.05 * r, 0.7 * r)
        << at + QPointF(-1.05 * r, 0.7 * r);
      painter.drawPolygon(t);
      break;
    }
    case 2: {
      QPolygonF d;
      d << at + QPointF(0, -1.3 * r) << at + QPointF(1.3 * r, 0) << at + QPointF(0, 1.3 * r)
        << at + QPointF(-1.3 * r, 0);
      painter.drawPolygon(d);
      break;
    }
    default:
      painter.drawEllipse(at, r, r);
      break;
  }
}

}  // namespace

void paintFigures(QPainter& painter, const ChartFigures& f, int naxis1, int naxis2,
                  const OverlayView& view) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !view.cosmetic);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setClipRect(view.picture, Qt::IntersectClip);
  const Colours colours = coloursFor(view.lightSky);
  const Mapper map(view.picture, naxis1, naxis2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(penFor(colours.field, 0.3, view));
  QPainterPath path;
  for (const auto& piece : f.outlines) {
    if (piece.empty()) continue;
    path.moveTo(map(piece.front()));
    for (std::size_t i = 1; i < piece.size(); ++i) path.lineTo(map(piece[i]));
  }
  painter.drawPath(path);
  if (f.plateTarget) {
    painter.setPen(penFor(colours.marker, 0.25, view));
    painter.drawEllipse(map(*f.plateTarget), 1.2 * view.unitsPerMm, 1.2 * view.unitsPerMm);
  }
  painter.setPen(penFor(colours.mark, 0.3, view));
  painter.setFont(fontOf(7, view, true));
  const double r = 1.6 * view.unitsPerMm;
  for (const FigureMark& m : f.marks) {
    const QPointF at = map(m.at);
    paintMarkSymbol(painter, at, m.index, r);
    painter.drawText(QRectF(at.x() + 1.5 * r, at.y() - 2.5 * r, 10 * r, 2 * r),
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip,
                     QString::fromStdString(m.text));
  }
  painter.restore();
}

void paintOverlay(QPainter& painter, const Overlay& o, int naxis1, int naxis2,
                  const OverlayView& view) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !view.cosmetic);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const Colours colours = coloursFor(view.lightSky);
  const Mapper map(view.picture, naxis1, naxis2);
  if (view.grid && !o.lines.empty()) {
    painter.save();
    painter.setClipRect(view.picture, Qt::IntersectClip);
    painter.setPen(penFor(colours.grid, 0.2, view));
    QPainterPath path;
    for (const GridLine& line : o.lines) {
      for (const auto& piece : line.pieces) {
        path.moveTo(map(piece.front()));
        for (std::size_t i = 1; i < piece.size(); ++i) path.lineTo(map(piece[i]));
      }
    }
    painter.drawPath(path);
    painter.restore();
    paintLabels(painter, o, map, view, colours);
  }
  painter.setClipRect(view.picture, Qt::IntersectClip);
  if (view.marker && o.target) paintMarker(painter, map(*o.target), view, colours);
  if (view.scaleBar) paintScaleBar(painter, o.scaleBar, map, view, colours);
  if (view.compass && o.solved) paintCompass(painter, o.compass, map, view, colours);
  painter.restore();
}

}  // namespace vv

namespace vv {

void paintRegionFigures(QPainter& painter, const std::vector<RegionFigure>& figures, int naxis1,
                        int naxis2, const OverlayView& view) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !view.cosmetic);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setClipRect(view.picture, Qt::IntersectClip);
  painter.setBrush(Qt::NoBrush);
  painter.setFont(fontOf(7, view, false));
  const Mapper map(view.picture, naxis1, naxis2);
  // A screen pixel of DS9's widths and symbol sizes: a quarter millimetre on a page.
  const double pixel = view.cosmetic ? 1 : 0.25 * view.unitsPerMm;
  for (const RegionFigure& f : figures) {
    QColor colour(QString::fromStdString(f.color));
    if (!colour.isValid()) colour = QColor(0, 255, 0);
    QPen pen(colour);
    pen.setCosmetic(view.cosmetic);
    pen.setWidthF(f.width * pixel);
    painter.setPen(pen);
    QPainterPath path;
    for (const auto& piece : f.lines) {
      path.moveTo(map(piece.front()));
      for (std::size_t i = 1; i < piece.size(); ++i) path.lineTo(map(piece[i]));
    }
    painter.drawPath(path);
    if (f.symbolAt) {
      const QPointF c = map(*f.symbolAt);
      const double h = f.symbolSize * pixel / 2;
      if (f.symbol == "circle") {
        painter.drawEllipse(c, h, h);
      } else if (f.symbol == "cross") {
        painter.drawLine(c + QPointF(-h, 0), c + QPointF(h, 0));
        painter.drawLine(c + QPointF(0, -h), c + QPointF(0, h));
      } else if (f.symbol == "x") {
        painter.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        painter.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
      } else if (f.symbol == "diamond") {
        painter.drawPolygon(QPolygonF(
            {c + QPointF(0, -h), c + QPointF(h, 0), c + QPointF(0, h), c + QPointF(-h, 0)}));
      } else if (f.symbol == "arrow") {
        painter.drawLine(c, c + QPointF(h, h));
        painter.drawLine(c, c + QPointF(h / 2, 0));
        painter.drawLine(c, c + QPointF(0, h / 2));
      } else {
        painter.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
        if (f.symbol == "boxcircle") painter.drawEllipse(c, h, h);
      }
    }
    if (f.textAt) {
      const QPointF c = map(*f.textAt);
      const bool below = f.symbolAt || !f.lines.empty();
      const double off = below ? f.symbolSize * pixel : 0;
      painter.drawText(
          QRectF(c.x() - 500 * pixel, c.y() - off - 40 * pixel, 1000 * pixel, 40 * pixel),
          Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, QString::fromStdString(f.text));
    }
  }
  painter.restore();
}

namespace {
QColor markerColour(const OverlayView& view) {
  return view.lightSky ? QColor(200, 80, 0) : QColor(255, 170, 0);
}
// A marker's circle radius in the painter's units.
double dotRadius(double size, const OverlayView& view) {
  return (0.5 + 1.5 * size) * view.unitsPerMm;
}
double markerRadius(const CatalogueMarker& m, const OverlayView& view) {
  return dotRadius(m.size, view);
}
}  // namespace

namespace {

// The pixels of a whole-pixel circle of radius r round (0, 0) by the
// midpoint rule, each once; made once for each radius (a map: the rings
// handed out stay where they are when another is made).
const std::vector<QPoint>& ringOffsets(int r) {
  thread_local std::map<int, std::vector<QPoint>> rings;
  if (r < 0) r = 0;
  std::vector<QPoint>& ring = rings[r];
  if (ring.empty()) {
    std::vector<QPoint> all;
    for (int x = 0, y = r, d = 1 - r; x <= y; ++x) {
      for (const QPoint p : {QPoint(x, y), QPoint(y, x), QPoint(-x, y), QPoint(-y, x),
                             QPoint(x, -y), QPoint(y, -x), QPoint(-x, -y), QPoint(-y, -x)})
        all.push_back(p);
      if (d < 0) {
        d += 2 * x + 3;
      } else {
        d += 2 * (x - y) + 5;
        --y;
      }
    }
    std::sort(all.begin(), all.end(), [](const QPoint& a, const QPoint& b) {
      return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    ring = std::move(all);
  }
  return ring;
}

// The 32-bit image the painter's engine draws on, when its pixels can be set
// directly: an image of 32-bit pixels drawn on by a whole-pixel translation
// without clipping of the painter's own, source over. Else null.
QImage* directTarget(QPainter& painter, QPoint& offset, QRect& area) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || painter.hasClipping() || painter.opacity() != 1 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
      t.dy() != std::floor(t.dy()))
    return nullptr;
  offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  // What a window's paint may touch (its exposed part); all of an image.
  const QRegion exposed = engine->systemClip();
  if (exposed.rectCount() > 1) return nullptr;
  area = exposed.isEmpty() ? image->rect() : exposed.boundingRect() & image->rect();
  return image;
}

// On the screen whole-pixel circles of one colour: each marker's pixels from
// its radius's ring, set straight into the image a raster painter draws on
// (markers wholly outside what is painted are passed by), else handed to the
// painter as points in batches.
void paintMarkerRings(QPainter& painter, const std::vector<MarkerDots::Dot>& markers,
                      const Mapper& map, const OverlayView& view) {
  QPoint offset;
  QRect area;
  if (QImage* image = directTarget(painter, offset, area)) {
    const QRgb colour = markerColour(view).rgba();
    auto* bits = reinterpret_cast<QRgb*>(image->bits());
    const qsizetype stride = image->bytesPerLine() / 4;
    // The rings of every size a marker can have, looked up once.
    const int largest = static_cast<int>(std::lround(dotRadius(1, view)));
    std::vector<const std::vector<QPoint>*> rings;
    for (int r = 0; r <= largest; ++r) rings.push_back(&ringOffsets(r));
    const QPointF origin = map({0, 0});
    const double sx = map({1, 0}).x() - origin.x(), sy = map({0, 1}).y() - origin.y();
    const double base = 0.5 * view.unitsPerMm, step = 1.5 * view.unitsPerMm;
    for (const MarkerDots::Dot& m : markers) {
      const int r = std::clamp(static_cast<int>(std::lround(base + step * m.size)), 0, largest);
      const int cx = static_cast<int>(std::floor(origin.x() + m.x * sx)) + offset.x();
      const int cy = static_cast<int>(std::floor(origin.y() + m.y * sy)) + offset.y();
      if (cx + r < area.left() || cx - r > area.right() || cy + r < area.top() ||
          cy - r > area.bottom())
        continue;
      const bool inside = cx - r >= area.left() && cx + r <= area.right() && cy - r >= area.top() &&
                          cy + r <= area.bottom();
      if (inside) {
        QRgb* centre = bits + cy * stride + cx;
        for (const QPoint& p : *rings[static_cast<std::size_t>(r)])
          centre[p.y() * stride + p.x()] = colour;
        continue;
      }
      for (const QPoint& p : *rings[static_cast<std::size_t>(r)]) {
        const int x = cx + p.x(), y = cy + p.y();
        if (area.contains(x, y)) bits[y * stride + x] = colour;
      }
    }
    return;
  }
  std::vector<QPoint> points;
  points.reserve(1 << 14);
  for (const MarkerDots::Dot& m : markers) {
    const int r = static_cast<int>(std::lround(dotRadius(m.size, view)));
    const QPointF c = map({m.x, m.y});
    const QPoint centre(static_cast<int>(std::floor(c.x())), static_cast<int>(std::floor(c.y())));
    for (const QPoint& p : ringOffsets(r)) points.push_back(centre + p);
    if (points.size() >= (1 << 14) - 64) {
      painter.drawPoints(points.data(), static_cast<int>(points.size()));
      points.clear();
    }
  }
  if (!points.empty()) painter.drawPoints(points.data(), static_cast<int>(points.size()));
}

}  // namespace

void paintCatalogueMarkers(QPainter& painter, const std::vector<CatalogueMarker>& markers,
                           int naxis1, int naxis2, const OverlayView& view) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !view.cosmetic);
  // No clip: every marker lies inside the picture (catalogue_markers.h).

  painter.setBrush(Qt::NoBrush);
  painter.setPen(penFor(markerColour(view), 0.2, view));
  const Mapper map(view.picture, naxis1, naxis2);
  if (view.cosmetic) {
    paintMarkerRings(painter, markerDots(markers).dots, map, view);
  } else {
    QPainterPath path;
    for (const CatalogueMarker& m : markers) {
      const double r = markerRadius(m, view);
      path.addEllipse(map(m.at), r, r);
    }
    painter.drawPath(path);
  }
  painter.restore();
}

MarkerDots markerDots(const std::vector<CatalogueMarker>& markers) {
  MarkerDots d;
  d.dots.reserve(markers.size());
  for (const CatalogueMarker& m : markers)
    d.dots.push_back(
        {static_cast<float>(m.at.x), static_cast<float>(m.at.y), static_cast<float>(m.size)});
  // By bands of 16 rows, each from left to right: the rows a band's rings
  // touch stay in the cache while it is drawn.
  const auto band = [](const MarkerDots::Dot& d) {
    return static_cast<long>(std::floor(d.y / 16));
  };
  std::stable_sort(d.dots.begin(), d.dots.end(),
                   [&](const MarkerDots::Dot& a, const MarkerDots::Dot& b) {
                     const long ba = band(a), bb = band(b);
                     return ba != bb ? ba < bb : a.x < b.x;
                   });
  return d;
}

void paintCatalogueMarkers(QPainter& painter, const MarkerDots& markers, int naxis1, int naxis2,
                           const OverlayView& view) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(penFor(markerColour(view), 0.2, view));
  paintMarkerRings(painter, markers.dots, Mapper(view.picture, naxis1, naxis2), view);
  painter.restore();
}

void paintMarkerLabels(QPainter& painter, const std::vector<CatalogueMarker>& markers,
                       const std::vector<std::string>& texts, int naxis1, int naxis2,
                       const OverlayView& view) {
  painter.save();
  painter.setClipRect(view.picture);
  painter.setPen(markerColour(view));
  painter.setFont(fontOf(7, view));
  const QFontMetricsF metrics(painter.font(), painter.device());
  const Mapper map(view.picture, naxis1, naxis2);
  for (std::size_t i = 0; i < markers.size() && i < texts.size(); ++i) {
    if (texts[i].empty()) continue;
    const QPointF c = map(markers[i].at);
    const double r = markerRadius(markers[i], view);
    painter.drawText(QPointF(c.x() + r + 0.5 * view.unitsPerMm, c.y() + metrics.ascent() / 2 - 1),
                     QString::fromStdString(texts[i]));
  }
  painter.restore();
}

void paintSelectedMarker(QPainter& painter, const CatalogueMarker& marker, int naxis1, int naxis2,
                         const OverlayView& view) {
  painter.save();
  painter.setClipRect(view.picture);
  painter.setRenderHint(QPainter::Antialiasing, !view.cosmetic);
  painter.setBrush(Qt::NoBrush);
  const QColor colour = view.lightSky ? QColor(0, 90, 200) : QColor(0, 255, 255);
  QPen pen = penFor(colour, 0.4, view);
  if (view.cosmetic) pen.setWidthF(2);
  painter.setPen(pen);
  const Mapper map(view.picture, naxis1, naxis2);
  const QPointF c = map(marker.at);
  const double r = markerRadius(marker, view);
  painter.drawEllipse(c, r, r);
  painter.drawEllipse(c, r + 1.0 * view.unitsPerMm, r + 1.0 * view.unitsPerMm);
  painter.restore();
}

}  // namespace vv
