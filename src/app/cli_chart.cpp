// veskavue-cli chart: finder charts, of one FITS file or of every target of an
// observing list (one cut through libgetdss.so and one chart each).
#include <QGuiApplication>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_view_options.h"
#include "chart/finder_chart.h"
#include "extract/extraction_library.h"
#include "fits/file_name.h"
#include "fits/headless_display.h"
#include "fits/render.h"
#include "sky/angle_text.h"
#include "viewer/object_catalogue.h"

namespace vv::cli {
namespace {

constexpr const char* kCommand = "chart";

struct ChartArgs {
  ChartOptions chart;
  std::string target, title, list, outDir, data, supplement, survey;
  std::string format = "pdf", width = "20", height = "20", subsample = "1";
  bool dss = false, linear = false;
};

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
         int dpi = 0;
         try {
           dpi = parseInteger(v);
         } catch (const std::exception&) {
         }
         if (dpi < 10 || dpi > 2400)
           return "--dpi takes a whole number from 10 to 2400, not '" + v + "'";
         a.chart.dpi = dpi;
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
      text("--list", "FILE", "an observing list: one name or position a line", a.list),
      text("--out-dir", "DIR", "with --list: the folder of the cuts and charts", a.outDir),
      text("--data", "DIR", "with --list: the folder of the survey plates", a.data),
      text("--supplement", "DIR", "with --list: the supplement folder", a.supplement),
      text("--survey", "NAME", "with --list: an online survey in place of --data", a.survey),
      text("--format", "FORMAT", "with --list: pdf or png", a.format),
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
  if (a.format != "pdf" && a.format != "png")
    return usageError(kCommand, "--format takes pdf or png, not '" + a.format + "'");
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

// One chart of the FITS file in. Returns false with the reason in why.
bool chartOne(const std::string& in, const std::string& out, const std::string& name,
              const std::optional<SkyPosition>& target, const ChartArgs& a, ViewOptions& view,
              std::string& why) {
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
  const auto content = finderChartContent(display.picture(), h, polynomial, target, name);
  if (!content) {
    why = "the header has no usable plate solution";
    return false;
  }
  ChartLayout layout;
  const std::string error = writeFinderChart(*content, a.chart, out, &layout);
  if (!error.empty()) {
    why = "cannot write " + out + ": " + error;
    return false;
  }
  std::printf("chart %s: page %s x %s mm, picture at %s, %s mm, %s x %s mm\n", out.c_str(),
              millimetres(layout.pageWidth).c_str(), millimetres(layout.pageHeight).c_str(),
              millimetres(layout.pictureX).c_str(), millimetres(layout.pictureY).c_str(),
              millimetres(layout.pictureWidth).c_str(), millimetres(layout.pictureHeight).c_str());
  return true;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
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

std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string currentDirectory() {
  std::array<char, 4096> buf{};
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string(".");
}

struct Failure {
  int line;
  std::string target, why;
};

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
  struct Entry {
    int line;
    std::string text;
  };
  std::vector<Entry> entries;
  int lineNumber = 0;
  for (std::string line; std::getline(listFile, line);) {
    ++lineNumber;
    const std::string t = trimmed(line);
    if (!t.empty() && t[0] != '#') entries.push_back({lineNumber, t});
  }
  std::unique_ptr<ExtractionLibrary> lib;
  if (const Result opened = ExtractionLibrary::open("", lib); !opened) {
    std::fprintf(stderr, "%s\n", opened.message.c_str());
    return 2;
  }
  if (!a.survey.empty() && !lib->hasSurveys())
    return usageError(kCommand, ExtractionLibrary::kNoSurveys);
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
    const Entry& e = entries[i];
    progress.show(i, e.text);
    std::string number = std::to_string(i + 1);
    number.insert(0, digits - number.size(), '0');
    const std::string base = withSlash(a.outDir) + number + "-" + slugOf(e.text);
    std::string message;
    const auto found = findObject(e.text, online, message);
    if (!found) {
      failures.push_back({e.line, e.text, message});
      continue;
    }
    const std::optional<SkyPosition> position = toRadians(found->position);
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
    q.width = width;
    q.height = height;
    q.ownerWindow = nullptr;
    q.programName = kProgramName;
    q.cdPromptStart = kCdPromptStart;
    q.cdPromptEnd = kCdPromptEnd;
    if (a.survey.empty()) {
      const int result = lib->imageExtract(q);
      if (result != 0) {
        failures.push_back(
            {e.line, e.text, "the extraction library answered " + std::to_string(result)});
        continue;
      }
    } else {
      const OnlineResult cutOnline = lib->imageExtractFromSurvey(q, a.survey, {});
      if (cutOnline.status != 0) {
        failures.push_back({e.line, e.text, a.survey + ": " + cutOnline.message});
        continue;
      }
    }
    std::string why;
    if (!chartOne(cut, base + "." + a.format, e.text, position, a, view, why))
      failures.push_back({e.line, e.text, why});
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
  if (!chartOne(in, view.files[1], a.title.empty() ? fileNamePart(in) : a.title, target, a, view,
                why)) {
    if (const std::string reason = unreadableReason(in); !reason.empty())
      std::fprintf(stderr, "veskavue-cli chart: %s (%s)\n", cannotOpenText(in, reason).c_str(),
                   why.c_str());
    else
      std::fprintf(stderr, "veskavue-cli chart: %s: %s\n", in.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vv::cli
