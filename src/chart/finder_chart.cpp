#include "chart/finder_chart.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart/jpeg_file.h"
#include "chart/overlay_painter.h"
#include "fits/chart_title.h"

namespace vv {
namespace {

constexpr double kMarginMm = 20;   // round the picture: room for the grid labels
constexpr double kTitleGapMm = 9;  // picture to the title's first line
constexpr double kBottomMarginMm = 8;
constexpr double kMinFittedWidthMm = 150;
constexpr double kHeadingPoints = 12, kLinePoints = 8;
constexpr double kHeadingGapMm = 1.5, kLineGapMm = 1.0;
constexpr double kMinTitleScale = 0.5;

bool endsWithNoCase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = s[s.size() - tail.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
  }
  return true;
}

QFont titleFont(double points, int dpi, bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * dpi / 72.0))));
  f.setBold(bold);
  // No ligatures: the PDF's text reads back as written ("fi", not one glyph).
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

// The title block's size in page pixels with its type scaled by `scale`.
struct TitleSize {
  double width = 0, height = 0;
};

TitleSize titleSizeFor(const ChartContent& c, int dpi, double scale) {
  QImage probe(1, 1, QImage::Format_RGB32);
  const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
  probe.setDotsPerMeterX(dotsPerMeter);
  probe.setDotsPerMeterY(dotsPerMeter);
  const QFontMetricsF heading(titleFont(kHeadingPoints * scale, dpi, true), &probe);
  const QFontMetricsF body(titleFont(kLinePoints * scale, dpi, false), &probe);
  const double perMm = dpi / 25.4;
  TitleSize t;
  t.width = heading.horizontalAdvance(QString::fromStdString(c.name));
  t.height = heading.ascent() + heading.descent() + kHeadingGapMm * perMm;
  for (const std::string& line : c.titleLines) {
    t.width = std::max(t.width, body.horizontalAdvance(QString::fromStdString(line)));
    t.height += body.ascent() + body.descent() + kLineGapMm * perMm;
  }
  return t;
}

// Layout in page pixels (1/dpi inch): both writers paint in these units.
struct PixelLayout {
  int pageWidth = 0, pageHeight = 0;
  QRectF picture;
  double titleScale = 1;
};

PixelLayout pixelLayoutFor(const ChartContent& c, const ChartOptions& o) {
  const int naxis1 = c.picture->width(), naxis2 = c.picture->height();
  const double perMm = o.dpi / 25.4;
  PixelLayout l;
  if (o.page.widthMm <= 0 || o.page.heightMm <= 0) {
    const TitleSize title = titleSizeFor(c, o.dpi, 1);
    const double margin = std::round(kMarginMm * perMm);
    l.pageWidth = static_cast<int>(std::ceil(
        std::max({naxis1 + 2 * margin, kMinFittedWidthMm * perMm, title.width + 2 * margin})));
    l.pageHeight = static_cast<int>(
        std::ceil(margin + naxis2 + (kTitleGapMm + kBottomMarginMm) * perMm + title.height));
    // Whole page pixels, so the PNG shows every picture pixel as one.
    const double x = std::floor((l.pageWidth - naxis1) / 2.0);
    l.picture = QRectF(x, margin, naxis1, naxis2);
    return l;
  }
  l.pageWidth = static_cast<int>(std::lround(o.page.widthMm * perMm));
  l.pageHeight = static_cast<int>(std::lround(o.page.heightMm * perMm));
  const double margin = kMarginMm * perMm;
  const double roomW = std::max(1.0, l.pageWidth - 2 * margin);
  // Type made smaller (to a half) where the lines would run off the page.
  const TitleSize full = titleSizeFor(c, o.dpi, 1);
  l.titleScale = full.width > roomW ? std::max(kMinTitleScale, roomW / full.width) : 1;
  const TitleSize title = l.titleScale == 1 ? full : titleSizeFor(c, o.dpi, l.titleScale);
  const double roomH =
      std::max(1.0, l.pageHeight - margin - (kTitleGapMm + kBottomMarginMm) * perMm - title.height);
  const double scale = std::min(roomW / naxis1, roomH / naxis2);
  const double w = naxis1 * scale, h = naxis2 * scale;
  l.picture = QRectF((l.pageWidth - w) / 2, margin, w, h);
  return l;
}

// The picture as an image of its own (grey, or blue, green, red).
QImage pictureImage(const Raster& raster) {
  const QImage view(raster.data(), raster.width(), raster.height(),
                    static_cast<qsizetype>(raster.stride()),
                    raster.colour() ? QImage::Format_BGR888 : QImage::Format_Grayscale8);
  return view.copy();
}

void paintChart(QPainter& painter, const ChartContent& c, const ChartOptions& o,
                const PixelLayout& l) {
  const double perMm = o.dpi / 25.4;
  const Raster& raster = *c.picture;
  painter.fillRect(QRectF(0, 0, l.pageWidth, l.pageHeight), Qt::white);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, l.picture.width() < raster.width());
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  painter.drawImage(l.picture, pictureImage(raster));

  OverlayView view;
  view.picture = l.picture;
  view.unitsPerMm = perMm;
  view.grid = o.grid;
  view.compass = o.compass;
  view.marker = o.marker;
  view.scaleBar = o.scaleBar;
  view.labelsOutside = true;
  view.lightSky = o.lightSky;
  paintOverlay(painter, c.overlay, raster.width(), raster.height(), view);
  ChartFigures figures{c.fieldOutlines, {}, c.plateTarget};
  for (const ChartMarkPoint& m : c.marks) figures.marks.push_back({m.at, m.text, m.index});
  paintFigures(painter, figures, raster.width(), raster.height(), view);
  paintCatalogueMarkers(painter, c.catalogue, raster.width(), raster.height(), view);
  paintRegionFigures(painter, c.regions, raster.width(), raster.height(), view);

  QPen frame(Qt::black);
  frame.setWidthF(0.25 * perMm);
  frame.setJoinStyle(Qt::MiterJoin);
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  // Round the picture, not over its outermost pixels.
  const double half = frame.widthF() / 2;
  painter.drawRect(l.picture.adjusted(-half, -half, half, half));

  painter.setPen(Qt::black);
  const double x = kMarginMm * perMm;
  double y = l.picture.bottom() + kTitleGapMm * perMm;
  const QFont heading = titleFont(kHeadingPoints * l.titleScale, o.dpi, true);
  painter.setFont(heading);
  y += QFontMetricsF(heading, painter.device()).ascent();
  painter.drawText(QPointF(x, y), QString::fromStdString(c.name));
  const QFont body = titleFont(kLinePoints * l.titleScale, o.dpi, false);
  painter.setFont(body);
  const QFontMetricsF bodyMetrics(body, painter.device());
  y += QFontMetricsF(heading, painter.device()).descent() + kHeadingGapMm * perMm;
  for (const std::string& line : c.titleLines) {
    y += bodyMetrics.ascent();
    painter.drawText(QPointF(x, y), QString::fromStdString(line));
    y += bodyMetrics.descent() + kLineGapMm * perMm;
  }
}

}  // namespace

std::optional<ChartContent> finderChartContent(const Raster& picture,
                                               const FitsHeaderSummary& header, bool polynomial,
                                               const std::optional<SkyPosition>& target,
                                               const std::string& name,
                                               const std::string& surveyCard) {
  ChartContent c;
  c.picture = &picture;
  c.overlay =
      overlayFor(imageSolutionOf(header, polynomial), picture.width(), picture.height(), target);
  if (!c.overlay.solved) return std::nullopt;
  c.name = name;
  c.titleLines =
      chartTitleLines(header, c.overlay, target.value_or(c.overlay.centre), polynomial, surveyCard);
  return c;
}

std::optional<ChartPage> parseChartPage(std::string_view text) {
  std::string t(text);
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (t == "a3") return ChartPage{297, 420};
  if (t == "a4") return ChartPage{210, 297};
  if (t == "a5") return ChartPage{148, 210};
  if (t == "letter") return ChartPage{215.9, 279.4};
  const auto x = t.find('x');
  if (x == std::string::npos) return std::nullopt;
  double w = 0, h = 0;
  const char* end = t.data() + t.size();
  const auto a = std::from_chars(t.data(), t.data() + x, w);
  const auto b = std::from_chars(t.data() + x + 1, end, h);
  if (a.ec != std::errc() || a.ptr != t.data() + x || b.ec != std::errc() || b.ptr != end)
    return std::nullopt;
  if (!(w >= 20 && w <= 2000 && h >= 20 && h <= 2000)) return std::nullopt;
  return ChartPage{w, h};
}

ChartLayout chartLayoutFor(const ChartContent& content, const ChartOptions& options) {
  const PixelLayout l = pixelLayoutFor(content, options);
  const double mm = 25.4 / options.dpi;
  return {l.pageWidth * mm,   l.pageHeight * mm,      l.picture.x() * mm,
          l.picture.y() * mm, l.picture.width() * mm, l.picture.height() * mm};
}

Result writeFinderChart(const ChartContent& content, const ChartOptions& options,
                        const std::string& path, ChartLayout* layout) {
  if (!content.picture || content.picture->empty())
    return Result::failed(EINVAL, "there is no picture");
  if (options.dpi < 10 || options.dpi > 2400)
    return Result::failed(EINVAL, "the resolution must lie in 10..2400 dpi");
  const bool pdf = endsWithNoCase(path, ".pdf");
  const bool jpeg = endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg");
  if (!pdf && !jpeg && !endsWithNoCase(path, ".png"))
    return Result::failed(EINVAL, "the chart's name must end in .png or .pdf, or .jpg for a JPEG");
  const PixelLayout l = pixelLayoutFor(content, options);
  if (layout) *layout = chartLayoutFor(content, options);
  if (jpeg) {
    if (static_cast<double>(l.pageWidth) * l.pageHeight > 4.0e8)
      return Result::failed(EFBIG, "the page is too large for a JPEG at this resolution");
    QImage page(l.pageWidth, l.pageHeight, QImage::Format_RGB32);
    if (page.isNull()) return Result::failed(ENOMEM, "the memory cannot hold the page");
    {
      QPainter painter(&page);
      paintChart(painter, content, options, l);
    }
    // Format_RGB32 is 0xffRRGGBB a pixel: blue, green, red, unused in memory.
    const JpegEncoded encoded =
        jpegWithin(page.constBits(), page.width(), page.height(),
                   static_cast<std::size_t>(page.bytesPerLine()), options.maxBytes);
    if (!encoded.error.empty()) return Result::failed(EFBIG, encoded.error);
    if (Result written = writeWholeFile(path, encoded.bytes); !written) return written;
    if (layout) {
      layout->jpegQuality = encoded.quality;
      layout->bytes = encoded.bytes.size();
    }
    return Result::done();
  }

  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly))
    return Result::failed(EIO, file.errorString().toStdString());
  if (pdf) {
    QPdfWriter writer(&file);
    writer.setResolution(options.dpi);
    writer.setPageSize(
        QPageSize(QSizeF(l.pageWidth * 25.4 / options.dpi, l.pageHeight * 25.4 / options.dpi),
                  QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QString::fromStdString(content.name));
    writer.setCreator(QStringLiteral("VESKAVUE"));
    QPainter painter;
    if (!painter.begin(&writer)) return Result::failed(EIO, "the PDF writer cannot start");
    paintChart(painter, content, options, l);
    painter.end();
  } else {
    if (static_cast<double>(l.pageWidth) * l.pageHeight > 4.0e8)
      return Result::failed(EFBIG, "the page is too large for a PNG at this resolution");
    QImage page(l.pageWidth, l.pageHeight, QImage::Format_RGB32);
    if (page.isNull()) return Result::failed(ENOMEM, "the memory cannot hold the page");
    const int dotsPerMeter = static_cast<int>(std::lround(options.dpi / 0.0254));
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    {
      QPainter painter(&page);
      paintChart(painter, content, options, l);
    }
    if (!page.save(&file, "PNG")) {
      file.cancelWriting();
      return Result::failed(EIO, file.errorString().isEmpty()
                                     ? std::string("the PNG cannot be written")
                                     : file.errorString().toStdString());
    }
  }
  if (!file.commit()) return Result::failed(EIO, file.errorString().toStdString());
  if (layout) layout->bytes = static_cast<std::size_t>(QFileInfo(file.fileName()).size());
  return Result::done();
}

}  // namespace vv
