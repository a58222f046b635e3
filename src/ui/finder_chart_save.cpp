#include "ui/finder_chart_save.h"

#include <QString>

#include <stdexcept>

#include "chart/finder_chart.h"
#include "chart/observing_chart.h"
#include "fits/file_name.h"
#include "fits/same_file.h"
#include "ui/dialog_provider.h"
#include "ui/path_bytes.h"
#include "viewer/shown_image.h"

namespace vv {

void saveFinderChart(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory,
                     const ShownImage& shown, const Raster& picture, bool polynomial,
                     bool lightSky) {
  const FitsHeaderSummary& header = shown.fits.header;
  const bool usePolynomial = polynomial && hasPlatePolynomial(header);
  const auto content =
      finderChartContent(picture, header, usePolynomial, std::nullopt, fileNamePart(shown.file),
                         plateFactsOf(shown.file, header, "").surveyCard);
  if (!content) throw std::runtime_error("The picture has no plate solution for a finder chart.");
  const std::optional<QString> chosen =
      dialogs.saveFile(owner, pathText(chartNameOf(shown.file)),
                       QStringLiteral("PDF files (*.pdf)|*.pdf|PNG files (*.png)|*.png"), memory);
  if (!chosen) return;
  std::string path = pathBytes(*chosen);
  if (!chosen->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) &&
      !chosen->endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
    path += ".pdf";
  if (sameFile(path, shown.file))
    throw std::runtime_error("Cannot write " + path + ": " + kTargetIsSource);
  ChartOptions options;
  options.lightSky = lightSky;
  if (const Result written = writeFinderChart(*content, options, path); !written)
    throw std::runtime_error("Cannot write " + path + ": " + written.message);
}

}  // namespace vv
