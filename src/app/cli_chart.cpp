// veskavue-cli chart: finder charts, of one FITS file or of every target of an
// observing list (one cut through libgetdss.so and one chart each).
#include <QGuiApplication>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_view_options.h"
#include "base/ascii_text.h"
#include "chart/catalogue_markers.h"
#include "chart/finder_chart.h"
#include "chart/space_motion.h"
#include "chart/instruments_config.h"
#include "chart/observing_chart.h"
#include "chart/observing_list.h"
#include "extract/extraction_library.h"
#include "fits/file_name.h"
#include "fits/headless_display.h"
#include "fits/same_file.h"
#include "fits/render.h"
#include "sky/angle_text.h"
#include "viewer/catalogue_table.h"
#include "viewer/object_catalogue.h"
#include "viewer/region_figures.h"

namespace vv::cli {
namespace {

constexpr const char* kCommand = "chart";

constexpr std::size_t kEsoMaxBytes = 1000000;

struct ChartArgs {
  ChartOptions chart;
  std::string target, title, list, outDir, data, supplement, survey;
  std::string format, width = "20", height = "20", subsample = "1";
  bool dss = false, linear = false;
  bool negative = false, eso = false, maxBytesGiven = false;
  std::string targetName, instrument, marksFile, pm, epoch;
  std::string regionsFile, catalogFile;
  std::optional<double> magnitudeLimit;
  RegionFile regions;
  CatalogueTable catalog;
  ObservingRequest request;  // run, PI and what --fov, --slit, --mark... give
};

// "NAME" or "NAME@PA" [deg] of instruments.conf: its fields turned by PA.
bool instrumentFields(const std::string& text, std::vector<InstrumentField>& into,
                      std::string& why) {
  const auto at = text.find('@');
  const std::string name = text.substr(0, at);
  double pa = 0;
  if (at != std::string::npos && !tryParseNumber(text.substr(at + 1), &pa)) {
    why = "--instrument takes NAME or NAME@PA, not '" + text + "'";
    return false;
  }
  std::string error;
  const std::vector<Instrument> all = loadInstruments(error);
  if (!error.empty()) {
    why = error;
    return false;
  }
  const Instrument* i = findInstrument(all, name);
  if (!i) {
    std::string names;
    for (const Instrument& k : all) names += (names.empty() ? "" : ", ") + k.name;
    why = "no instrument named '" + name + "' (" + names + ")";
    return false;
  }
  for (const InstrumentField& f : i->fields)
    into.push_back(turnedBy(f, pa * std::numbers::pi / 180));
  return true;
}

// The fields of a list's cells or the options: several joined by ';'.
bool fieldsOf(const std::string& texts, FieldShape shape, std::vector<InstrumentField>& into,
              std::string& why) {
  std::size_t start = 0;
  while (start <= texts.size()) {
    auto end = texts.find(';', start);
    if (end == std::string::npos) end = texts.size();
    const std::string t = texts.substr(start, end - start);
    start = end + 1;
    if (t.find_first_not_of(' ') == std::string::npos) continue;
    const auto f = shape == FieldShape::Slit     ? parseSlitText(t)
                   : shape == FieldShape::Circle ? parseFovCircleText(t)
                                                 : parseFovText(t);
    if (!f) {
      why = shape == FieldShape::Slit ? "--slit takes LENGTHxWIDTH[@PA] in arcsec, not '" + t + "'"
            : shape == FieldShape::Circle
                ? "--fov-circle takes a radius in arcmin, not '" + t + "'"
                : "--fov takes WIDTHxHEIGHT[@PA] in arcmin, not '" + t + "'";
      return false;
    }
    into.push_back(*f);
  }
  return true;
}

// v read as parseInteger reads it, when it lies from low to high.
std::optional<int> wholeNumberIn(const std::string& v, int low, int high) {
  try {
    const int n = parseInteger(v);
    if (n >= low && n <= high) return n;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The chart's own options beside the rendering options of view. Every option
// with a value takes the next word as it is, so "--target -05 23 +02 00"
// needs quotes but "--target '-0:30 +10'" works.
std::optional<int> parseChartArgs(int argc, char** argv, ChartArgs& a, ViewOptions& view) {
  auto text = [](const char* name, const char* value, const char* help, std::string& into) {
    return Option{name, value, help, [&into](const std::string& v) {
                    into = v;
                    return std::string();
                  }};
  };
  auto fieldOption = [&a](const char* name, const char* value, const char* help, FieldShape shape) {
    return Option{name, value, help, [&a, shape](const std::string& v) {
                    std::string why;
                    if (v.empty()) return std::string("a field needs a size");
                    fieldsOf(v, shape, a.request.fields, why);
                    return why;
                  }};
  };
  std::vector<Option> options = {
      {"--size", "PAGE", "a4, a5, a3, letter or WIDTHxHEIGHT in mm",
       [&a](const std::string& v) {
         const auto page = parseChartPage(v);
         if (!page) return "--size takes a4, a5, a3, letter or WIDTHxHEIGHT in mm, not '" + v + "'";
         a.chart.page = *page;
         return std::string();
       }},
      {"--dpi", "N", "the resolution of a PNG chart, 10 to 2400",
       [&a](const std::string& v) {
         const std::optional<int> dpi = wholeNumberIn(v, 10, 2400);
         if (!dpi) return "--dpi takes a whole number from 10 to 2400, not '" + v + "'";
         a.chart.dpi = *dpi;
         return std::string();
       }},
      flagOption("--no-grid", "draw no coordinate grid", a.chart.grid, false),
      flagOption("--no-compass", "draw no compass", a.chart.compass, false),
      flagOption("--no-marker", "draw no target marker", a.chart.marker, false),
      flagOption("--no-scale-bar", "draw no scale bar", a.chart.scaleBar, false),
      flagOption("--dss", "place by the DSS plate polynomial", a.dss),
      flagOption("--linear", "place by the linear solution", a.linear),
      text("--target", "POSITION", "the position or name to mark", a.target),
      text("--title", "TEXT", "the title (default: the file's name)", a.title),
      text("--list", "FILE", "an observing list: a name or position a line, or a CSV table",
           a.list),
      text("--out-dir", "DIR", "with --list: the folder of the cuts and charts", a.outDir),
      text("--data", "DIR", "with --list: the folder of the survey plates", a.data),
      text("--supplement", "DIR", "with --list: the supplement folder", a.supplement),
      text("--survey", "NAME", "with --list: an online survey in place of --data", a.survey),
      flagOption("--negative", "a negative: dark stars on white, dark overlay colours", a.negative),
      flagOption("--eso",
                 "an ESO finding chart: --negative, JPEG of at most 1000000 bytes, "
                 "refused when an item is missing",
                 a.eso),
      {"--max-bytes", "N", "a JPEG's largest size: the highest quality that fits",
       [&a](const std::string& v) {
         const std::optional<int> n = wholeNumberIn(v, 1000, std::numeric_limits<int>::max());
         if (!n) return "--max-bytes takes a whole number of at least 1000, not '" + v + "'";
         a.chart.maxBytes = static_cast<std::size_t>(*n);
         a.maxBytesGiven = true;
         return std::string();
       }},
      text("--run-id", "TEXT", "the observing run's ID for the title block", a.request.runId),
      text("--pi", "NAME", "the PI's name for the title block", a.request.pi),
      text("--target-name", "TEXT", "the target's name (default: the title or the list's name)",
           a.targetName),
      fieldOption("--fov", "WxH[@PA]", "a field of view [arcmin], PA east of north [deg]",
                  FieldShape::Rectangle),
      fieldOption("--fov-circle", "R", "a circular field of view of radius R [arcmin]",
                  FieldShape::Circle),
      fieldOption("--slit", "LxW[@PA]", "a slit, length by width [arcsec]", FieldShape::Slit),
      text("--instrument", "NAME[@PA]", "the fields of an instrument of instruments.conf",
           a.instrument),
      {"--mark", "RA,DEC[,LABEL]", "an acquisition or guide star (repeatable)",
       [&a](const std::string& v) {
         const auto m = parseMarkText(v);
         if (!m) return "--mark takes RA,DEC[,LABEL], not '" + v + "'";
         a.request.marks.push_back(*m);
         return std::string();
       }},
      text("--marks", "FILE", "marks from a file, RA,DEC[,LABEL] a line", a.marksFile),
      text("--pm", "PMRA,PMDEC", "the target's proper motion [mas/yr], from the plate's epoch",
           a.pm),
      text("--epoch", "YEAR", "the observing epoch (default: today)", a.epoch),
      text("--regions", "FILE", "draw the regions of a DS9 region file", a.regionsFile),
      text("--catalog", "FILE", "draw a catalogue's sources (VOTable, CSV or TSV)", a.catalogFile),
      {"--mag-limit", "M", "with --catalog: leave out sources fainter than magnitude M",
       [&a](const std::string& v) {
         double m = 0;
         if (!tryParseNumber(v, &m) || !std::isfinite(m))
           return "--mag-limit takes a magnitude, not '" + v + "'";
         a.magnitudeLimit = m;
         return std::string();
       }},
      text("--format", "FORMAT", "with --list: pdf, png or jpg, or several (pdf,jpg)", a.format),
      text("--width", "ARCMIN", "with --list: field width [arcmin] (default 20)", a.width),
      text("--height", "ARCMIN", "with --list: field height [arcmin] (default 20)", a.height),
      text("--subsample", "N", "with --list: subsampling factor (default 1)", a.subsample),
  };
  AcceptedOptions accepted;
  accepted.autoRange = accepted.noAuto = accepted.positions = accepted.northArrow = true;
  accepted.displayScale = true;  // --scale, --stretch, --invert, --nan-colour reach the render
  view.autoRange = true;
  for (Option& o : viewOptionsOf(accepted, view)) options.push_back(std::move(o));
  if (const auto end =
          parseCommandLine(kCommand, argc, argv, options, OperandPlace::anywhere, view.files))
    return end;
  if (a.dss && a.linear) return usageError(kCommand, "--dss and --linear exclude each other");
  if (a.format.empty()) a.format = a.eso ? "jpg" : "pdf";
  for (std::size_t start = 0; start <= a.format.size();) {
    auto end = a.format.find(',', start);
    if (end == std::string::npos) end = a.format.size();
    const std::string f = a.format.substr(start, end - start);
    start = end + 1;
    if (f != "pdf" && f != "png" && f != "jpg") {
      return usageError(
          kCommand, "--format takes pdf, png or jpg (or several: pdf,jpg), not '" + a.format + "'");
    }
  }
  // The files of options are read whole before any work.
  for (const auto& [option, file] :
       {std::pair{"--list", &a.list}, std::pair{"--marks", &a.marksFile},
        std::pair{"--regions", &a.regionsFile}, std::pair{"--catalog", &a.catalogFile}})
    if (!file->empty())
      if (const auto status = refuseUnreadable(kCommand, *file, option)) return status;
  if (!a.instrument.empty()) {
    std::string why;
    if (!instrumentFields(a.instrument, a.request.fields, why)) {
      return usageError(kCommand, "--instrument: " + why);
    }
  }
  if (!a.marksFile.empty()) {
    std::string why;
    const std::vector<ChartMark> marks = readMarksFile(a.marksFile, why);
    if (!why.empty()) {
      return usageError(kCommand, "--marks: " + why);
    }
    a.request.marks.insert(a.request.marks.end(), marks.begin(), marks.end());
  }
  if (!a.pm.empty()) {
    a.request.pm = parseProperMotionText(a.pm);
    if (!a.request.pm) {
      return usageError(kCommand, "--pm takes PMRA,PMDEC in mas/yr, not '" + a.pm + "'");
    }
  }
  if (!a.epoch.empty()) {
    a.request.epoch = parseEpochText(a.epoch);
    if (!a.request.epoch) {
      return usageError(kCommand, "--epoch takes a year from 1000 to 3000, not '" + a.epoch + "'");
    }
  }
  if (a.magnitudeLimit && a.catalogFile.empty())
    return usageError(kCommand, "--mag-limit needs --catalog FILE");
  try {
    if (!a.regionsFile.empty()) a.regions = readDs9RegionFile(a.regionsFile);
  } catch (const RegionFileError& e) {
    return usageError(kCommand, std::string("--regions: ") + e.what());
  }
  try {
    if (!a.catalogFile.empty()) {
      a.catalog = readCatalogueFile(a.catalogFile);
      const CatalogueColumns columns = findCatalogueColumns(a.catalog);
      if (columns.ra < 0 || columns.dec < 0)
        return usageError(kCommand, "--catalog: " + a.catalogFile +
                                        ": no right ascension and declination columns");
    }
  } catch (const CatalogueError& e) {
    return usageError(kCommand, std::string("--catalog: ") + e.what());
  }
  if (a.eso) {
    a.negative = true;
    if (!a.maxBytesGiven) a.chart.maxBytes = kEsoMaxBytes;
  }
  return std::nullopt;
}

// Qt's start warns when XDG_RUNTIME_DIR is unset (root in a plain shell, a
// cron job): the chart uses no runtime folder, so that warning is dropped and
// every other message goes on as Qt would print it.
QtMessageHandler qtDefaultHandler = nullptr;
void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")) &&
      message.contains(QLatin1String("runtime")))
    return;
  if (qtDefaultHandler) qtDefaultHandler(type, context, message);
}

SkyPosition toRadians(const SkyPositionDegrees& p) {
  return {p.ra * std::numbers::pi / 180, p.dec * std::numbers::pi / 180};
}

std::string millimetres(double v) { return fixedText(v, 0, 1); }

std::string degreesText(double rad) { return fixedText(rad * 180 / std::numbers::pi, 0, 7); }

// The names of the charts of one target: base + ".pdf" and so on, one a format.
std::vector<std::string> outputsOf(const std::string& base, const std::string& formats) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= formats.size();) {
    auto end = formats.find(',', start);
    if (end == std::string::npos) end = formats.size();
    out.push_back(base + "." + formats.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// What one chart is of: its name in the title, the target at the plate's
// epoch (the picture centre when none) and the observer's request.
struct ChartJob {
  std::string name;
  std::optional<SkyPosition> target;
  ObservingRequest request;
  std::string surveyTitle;  // of an online survey the cut came from
};

// The regions and catalogue sources of the options on the chart, through the
// chart's solution; the sources moved by their proper motions to the plate's
// epoch when its header dates it.
void addRegionsAndCatalogue(ChartContent& c, const FitsHeaderSummary& h, bool polynomial,
                            const ChartArgs& a) {
  const ImageSolution solution = imageSolutionOf(h, polynomial);
  const int naxis1 = c.picture->width(), naxis2 = c.picture->height();
  c.regions = regionFigures(a.regions, solution, naxis2);
  if (a.catalogFile.empty()) return;
  MarkerPlacement placement;
  placement.epoch = julianEpochOfDate(h.dateObs, h.ut);
  placement.magnitudeLimit = a.magnitudeLimit;
  c.catalogue = catalogueMarkers(catalogueSources(a.catalog, findCatalogueColumns(a.catalog)),
                                 solution, naxis1, naxis2, placement);
}

// The charts of the FITS file in, one an output. Returns false with the
// reason in why; an --eso chart that lacks a required item is not written.
bool chartOne(const std::string& in, const std::vector<std::string>& outs, const ChartJob& job,
              const ChartArgs& a, ViewOptions& view, std::string& why) {
  for (const std::string& out : outs)
    if (sameFile(in, out)) {
      why = "cannot write " + out + ": " + kTargetIsSource;
      return false;
    }
  FitsState state;
  HeadlessDisplay display;
  if (view.autoRange) AutoRangeFitsImage(in, state, display, view.controls);
  LoadFitsImage(in, state, display, view.controls);
  if (display.beeps() > 0) {
    why = display.paintedTexts().empty() ? "not loaded" : display.paintedTexts().back();
    return false;
  }
  const FitsHeaderSummary& h = state.header;
  const bool hasPolynomial = hasPlatePolynomial(h);
  if (a.dss && !hasPolynomial) {
    why = "the header has no DSS plate solution (--dss)";
    return false;
  }
  const bool polynomial = a.dss || (!a.linear && hasPolynomial);
  const PlateFacts facts = plateFactsOf(in, h, job.surveyTitle);
  auto content =
      finderChartContent(display.picture(), h, polynomial, job.target, job.name, facts.surveyCard);
  if (!content) {
    why = "the header has no usable plate solution";
    return false;
  }
  // The observer's items: only when asked for, so a plain chart stays as it was.
  const ObservingRequest& r = job.request;
  const bool observing = a.eso || !r.runId.empty() || !r.pi.empty() || !a.targetName.empty() ||
                         !r.fields.empty() || !r.marks.empty() || r.pm || r.epoch;
  ObservingPlacement placed;
  if (observing) {
    const std::string error =
        addObservingItems(*content, h, polynomial, job.target.value_or(content->overlay.centre),
                          job.name, r, facts, &placed);
    if (!error.empty()) {
      why = error;
      return false;
    }
  }
  addRegionsAndCatalogue(*content, h, polynomial, a);
  if (a.eso) {
    const std::string missing = missingEsoItem(*content, a.chart, r, facts, placed);
    if (!missing.empty()) {
      why = "--eso: the chart lacks " + missing + "; nothing written";
      return false;
    }
  }
  for (const std::string& out : outs) {
    ChartLayout layout;
    if (const Result written = writeFinderChart(*content, a.chart, out, &layout); !written) {
      why = "cannot write " + out + ": " + written.message;
      return false;
    }
    std::printf("chart %s: page %s x %s mm, picture at %s, %s mm, %s x %s mm\n", out.c_str(),
                millimetres(layout.pageWidth).c_str(), millimetres(layout.pageHeight).c_str(),
                millimetres(layout.pictureX).c_str(), millimetres(layout.pictureY).c_str(),
                millimetres(layout.pictureWidth).c_str(),
                millimetres(layout.pictureHeight).c_str());
    if (layout.jpegQuality > 0)
      std::printf("  JPEG quality %d, %zu bytes\n", layout.jpegQuality, layout.bytes);
  }
  if (placed.moved)
    std::printf(
        "  target at %s: %s %s deg, at %s: %s %s deg\n", fixedText(placed.plateEpoch, 0, 4).c_str(),
        degreesText(placed.plateTarget.ra).c_str(), degreesText(placed.plateTarget.dec).c_str(),
        fixedText(placed.observingEpoch, 0, 4).c_str(),
        degreesText(placed.observedTarget.ra).c_str(),
        degreesText(placed.observedTarget.dec).c_str());
  if (!a.catalogFile.empty()) {
    std::printf("  catalogue %s: %zu sources drawn\n", a.catalogFile.c_str(),
                content->catalogue.size());
    for (const CatalogueMarker& m : content->catalogue)
      std::printf("  source %zu at FITS pixels %s,%s\n", m.row + 1,
                  fixedText(m.fits.x, 0, 3).c_str(), fixedText(m.fits.y, 0, 3).c_str());
  }
  if (!a.regionsFile.empty())
    std::printf("  regions %s: %zu drawn\n", a.regionsFile.c_str(), content->regions.size());
  for (std::size_t i = 0; i < placed.fields.size(); ++i) {
    std::string corners;
    for (const PixelPosition& c : placed.fields[i].corners)
      corners += " " + fixedText(c.x, 0, 3) + "," + fixedText(c.y, 0, 3);
    std::printf("  field %zu %s%s%s\n", i + 1, placed.fields[i].text.c_str(),
                corners.empty() ? "" : ": corners at FITS pixels", corners.c_str());
  }
  return true;
}

// A file name made of the target's text: letters, digits, "+", "-", "." kept,
// every other run of characters one "_".
std::string slugOf(const std::string& text) {
  std::string s;
  for (const char c : text) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '+' || c == '-' || c == '.';
    if (keep)
      s += c;
    else if (!s.empty() && s.back() != '_')
      s += '_';
  }
  while (!s.empty() && (s.back() == '_' || s.back() == '.')) s.pop_back();
  if (s.size() > 40) s.resize(40);
  return s.empty() ? "target" : s;
}

std::string currentDirectory() {
  std::array<char, 4096> buf{};
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string(".");
}

struct Failure {
  int line;
  std::string target, why;
};

// The request of a list's row: its own cells where it has them, else what
// the options give.
bool requestOfRow(const ObservingRow& row, const ChartArgs& a, const std::string& listFolder,
                  ObservingRequest& r, std::string& why) {
  r = a.request;
  if (!row.instrument.empty() || !row.fov.empty() || !row.fovCircle.empty() || !row.slit.empty()) {
    r.fields.clear();
    if (!row.instrument.empty() && !instrumentFields(row.instrument, r.fields, why)) return false;
    if (!fieldsOf(row.fov, FieldShape::Rectangle, r.fields, why) ||
        !fieldsOf(row.fovCircle, FieldShape::Circle, r.fields, why) ||
        !fieldsOf(row.slit, FieldShape::Slit, r.fields, why))
      return false;
  }
  if (!row.marks.empty()) {
    const std::string path = row.marks[0] == '/' ? row.marks : listFolder + row.marks;
    if (const std::string reason = unreadableReason(path); !reason.empty()) {
      why = "marks: " + cannotOpenText(path, reason);
      return false;
    }
    r.marks = readMarksFile(path, why);
    if (!why.empty()) return false;
  }
  if (!row.pm.empty()) {
    r.pm = parseProperMotionText(row.pm);
    if (!r.pm) {
      why = "pm takes PMRA,PMDEC in mas/yr, not '" + row.pm + "'";
      return false;
    }
  }
  if (!row.epoch.empty()) {
    r.epoch = parseEpochText(row.epoch);
    if (!r.epoch) {
      why = "epoch takes a year from 1000 to 3000, not '" + row.epoch + "'";
      return false;
    }
  }
  return true;
}

int chartList(const ChartArgs& a, ViewOptions& view) {
  if (a.outDir.empty()) return usageError(kCommand, "--list needs --out-dir DIR");
  if (!view.files.empty()) return usageError(kCommand, "--list takes no IN OUT");
  if (a.data.empty() == a.survey.empty())
    return usageError(kCommand, "--list needs one of --data DIR and --survey NAME");
  double width = 0, height = 0;
  int subsample = 1;
  try {
    width = parseNumber(a.width);
    height = parseNumber(a.height);
    subsample = parseInteger(a.subsample);
  } catch (const std::exception& e) {
    return usageError(kCommand, e.what());
  }
  std::ifstream listFile(a.list);
  if (!listFile) return usageError(kCommand, "cannot read " + a.list);
  const std::string listText(std::istreambuf_iterator<char>(listFile), {});
  std::string listError;
  const std::vector<ObservingRow> entries = parseObservingList(listText, listError);
  if (!listError.empty()) return usageError(kCommand, a.list + " " + listError);
  const std::string listFolder = a.list.find('/') == std::string::npos
                                     ? std::string()
                                     : a.list.substr(0, a.list.rfind('/') + 1);
  std::unique_ptr<ExtractionLibrary> lib;
  if (const Result opened = ExtractionLibrary::open("", lib); !opened) {
    std::fprintf(stderr, "%s\n", opened.message.c_str());
    return 2;
  }
  if (!a.survey.empty() && !lib->hasSurveys())
    return usageError(kCommand, ExtractionLibrary::kNoSurveys);
  // The survey's title as the library's table of services gives it.
  std::string surveyTitle;
  if (!a.survey.empty()) {
    std::vector<GetdssSurvey> surveys;
    std::string message;
    if (lib->surveyList(surveys, message) == 0)
      for (const GetdssSurvey& s : surveys)
        if (a.survey == s.name) surveyTitle = s.title;
  }
  // A text that is neither a position nor a built-in name goes to the
  // library's name resolver, when the library has one.
  OnlineResolver online;
  if (lib->hasSurveys())
    online = [&](const std::string& name,
                 std::string& message) -> std::optional<SkyPositionDegrees> {
      SkyPositionDegrees p;
      const OnlineResult r = lib->resolveObjectName(name, p.ra, p.dec, {});
      if (r.status == GETDSS_OK) return p;
      message = "the name resolver: " + r.message;
      return std::nullopt;
    };
  const std::string supplement =
      a.supplement.empty() ? currentDirectory() + "//" : withSlash(a.supplement);
  const std::string data = withSlash(a.data);
  // Numbered in the list's order, all with as many digits as the last.
  const std::size_t digits = std::to_string(entries.size()).size();
  std::vector<Failure> failures;
  Progress progress(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ObservingRow& e = entries[i];
    progress.show(i, e.target);
    std::string number = std::to_string(i + 1);
    number.insert(0, digits - number.size(), '0');
    const std::string base = withSlash(a.outDir) + number + "-" + slugOf(e.target);
    ChartJob job;
    job.name = e.target;
    job.surveyTitle = surveyTitle;
    std::string why;
    if (!requestOfRow(e, a, listFolder, job.request, why)) {
      failures.push_back({e.line, e.target, why});
      continue;
    }
    std::string message;
    const auto found = findObject(e.target, online, message);
    if (!found) {
      failures.push_back({e.line, e.target, message});
      continue;
    }
    const std::optional<SkyPosition> position = toRadians(found->position);
    job.target = position;
    // Room round the fields of view, so the whole of each lies in the picture.
    double cutWidth = width, cutHeight = height;
    for (const InstrumentField& f : job.request.fields) {
      const double across =
          (f.shape == FieldShape::Circle ? 2 * f.width : std::hypot(f.width, f.height)) / 60;
      cutWidth = std::max(cutWidth, 1.25 * across);
      cutHeight = std::max(cutHeight, 1.25 * across);
    }
    const std::string cut = base + ".fits";
    ImageRequest q{};
    q.supplementDir = supplement.c_str();
    q.dataDir = data.c_str();
    q.resultFile = cut.c_str();
    q.source = 0;
    q.promptForCd = 0;
    q.subsample = subsample;
    q.ra = position->ra;
    q.dec = position->dec;
    q.width = cutWidth;
    q.height = cutHeight;
    q.ownerWindow = nullptr;
    q.programName = kProgramName;
    q.cdPromptStart = kCdPromptStart;
    q.cdPromptEnd = kCdPromptEnd;
    if (a.survey.empty()) {
      const int result = lib->imageExtract(q);
      if (result != 0) {
        failures.push_back(
            {e.line, e.target, "the extraction library answered " + std::to_string(result)});
        continue;
      }
    } else {
      const OnlineResult cutOnline = lib->imageExtractFromSurvey(q, a.survey, {});
      if (cutOnline.status != 0) {
        failures.push_back({e.line, e.target, a.survey + ": " + cutOnline.message});
        continue;
      }
    }
    if (!chartOne(cut, outputsOf(base, a.format), job, a, view, why))
      failures.push_back({e.line, e.target, why});
  }
  std::printf("%zu of %zu charts made\n", entries.size() - failures.size(), entries.size());
  for (const Failure& f : failures)
    std::fprintf(stderr, "veskavue-cli chart: %s line %d '%s': %s\n", a.list.c_str(), f.line,
                 f.target.c_str(), f.why.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace

int chart(int argc, char** argv) {
  ChartArgs a;
  ViewOptions view;
  view.controls.north_arrow = false;  // the compass takes its place unless asked for
  if (const auto end = parseChartArgs(argc, argv, a, view)) return *end;
  // A negative: the picture's own pixels inverted by the display scale, dark
  // overlay colours over them.
  if (a.negative) view.controls.display_scale.invert = true;
  a.chart.lightSky = view.controls.display_scale.invert;

  // Text on the page needs a QGuiApplication; the chart never shows a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qtDefaultHandler = qInstallMessageHandler(dropRuntimeFolderWarning);
  static int qtArgc = 1;
  static char qtName[] = "veskavue-cli";
  static char* qtArgv[] = {qtName, nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  if (!a.list.empty()) return chartList(a, view);
  if (view.files.size() != 2)
    return usageError(kCommand, "give IN OUT, or --list FILE --out-dir DIR");
  std::optional<SkyPosition> target;
  if (!a.target.empty()) {
    std::string message;
    const auto found = findObject(a.target, {}, message);
    if (!found) return usageError(kCommand, "--target: " + message);
    target = toRadians(found->position);
  }
  std::string why;
  const std::string& in = view.files[0];
  ChartJob job;
  job.name = !a.targetName.empty() ? a.targetName : !a.title.empty() ? a.title : fileNamePart(in);
  job.target = target;
  job.request = a.request;
  if (!chartOne(in, {view.files[1]}, job, a, view, why)) {
    return inputFailure(kCommand, in, why);
  }
  return 0;
}

}  // namespace vv::cli
