// veskavue-cli extract and plates: the image request's call into libgetdss.so
// from a shell.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "base/ascii_text.h"
#include "extract/extraction_library.h"
#include "extract/request_angles.h"
#include "sky/angle_text.h"

namespace vv::cli {
namespace {

struct Options {
  std::string ra, dec, width, height, subsample = "1", data, supplement, source = "0", out;
  std::string survey;
  bool hasRa = false, hasDec = false, hasWidth = false, hasHeight = false, hasData = false;
  bool hasSupplement = false, hasSurvey = false, printUrl = false;
};

// The word after an option is its value even when it starts with '-' (a
// southern declination such as -60:15).
bool parseOptions(const char* command, int argc, char** argv, bool wantsField, Options& o,
                  std::string& error, std::optional<int>& end) {
  auto text = [](const char* name, const char* value, const char* help, std::string& into,
                 bool* seen = nullptr) {
    return Option{name, value, help, [&into, seen](const std::string& v) {
                    into = v;
                    if (seen) *seen = true;
                    return std::string();
                  }};
  };
  std::vector<Option> options = {
      text("--ra", "TEXT", "right ascension, as the R.A. box takes it", o.ra, &o.hasRa),
      text("--dec", "TEXT", "declination, as the DEC. box takes it", o.dec, &o.hasDec),
      text("--data", "DIR", "the folder of the survey plates", o.data, &o.hasData),
      text("--supplement", "DIR", "the supplement folder (default: the working folder)",
           o.supplement, &o.hasSupplement),
  };
  if (wantsField) {
    options.push_back(text("--width", "ARCMIN", "field width [arcmin]", o.width, &o.hasWidth));
    options.push_back(text("--height", "ARCMIN", "field height [arcmin]", o.height, &o.hasHeight));
    options.push_back(text("--subsample", "N", "subsampling factor (default 1)", o.subsample));
    options.push_back(text("--source", "N", "the plate source (default 0)", o.source));
    options.push_back(text("--survey", "NAME", "an online survey (see surveys) in place of --data",
                           o.survey, &o.hasSurvey));
    options.push_back(
        flagOption("--print-url", "with --survey: print the URL, fetch nothing", o.printUrl));
  }
  std::vector<std::string> positional;
  end = parseCommandLine(command, argc, argv, options, OperandPlace::anywhere, positional);
  if (end) return false;
  if (o.hasSurvey && o.hasData) {
    error = "--survey and --data exclude each other";
    return false;
  }
  if (o.printUrl && !o.hasSurvey) {
    error = "--print-url needs --survey";
    return false;
  }
  if (o.hasSurvey) {
    if (!o.hasRa || !o.hasDec || !o.hasWidth || !o.hasHeight) {
      error = "--ra, --dec, --width, --height and --survey are required";
      return false;
    }
    if (positional.size() != (o.printUrl ? 0u : 1u)) {
      error = o.printUrl ? "--print-url takes no output file" : "one output file is required";
      return false;
    }
    if (!o.printUrl) o.out = positional[0];
    return true;
  }
  if (!o.hasRa || !o.hasDec || !o.hasData || (wantsField && (!o.hasWidth || !o.hasHeight))) {
    error = wantsField ? "--ra, --dec, --width, --height and --data are required"
                       : "--ra, --dec and --data are required";
    return false;
  }
  if (positional.size() != (wantsField ? 1u : 0u)) {
    error = wantsField ? "one output file is required" : "no file arguments are taken";
    return false;
  }
  if (wantsField) o.out = positional[0];
  return true;
}

std::string currentDirectory() {
  std::array<char, 4096> buf{};
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string(".");
}

// The request as the image request fills it from its controls.
struct Request {
  std::string supplement, data, out;
  ImageRequest record{};
};

void fillRequest(const Options& o, bool wantsField, Request& r) {
  // An unset supplement directory is the working folder, as in the viewer.
  r.supplement = o.hasSupplement ? withSlash(o.supplement) : currentDirectory() + "//";
  r.data = withSlash(o.data);
  r.out = o.out;
  ImageRequest& q = r.record;
  q.supplementDir = r.supplement.c_str();
  q.dataDir = r.data.c_str();
  q.resultFile = r.out.c_str();
  q.source = wantsField ? parseInteger(o.source) : 0;
  q.promptForCd = 0;
  q.subsample = wantsField ? parseInteger(o.subsample) : 1;
  q.ra = raHoursToRadians(parseAngle(o.ra));
  q.dec = decDegreesToRadians(parseAngle(o.dec));
  q.width = wantsField ? parseNumber(o.width) : 0;
  q.height = wantsField ? parseNumber(o.height) : 0;
  q.ownerWindow = nullptr;
  q.programName = kProgramName;
  q.cdPromptStart = kCdPromptStart;
  q.cdPromptEnd = kCdPromptEnd;
}

std::string fixed(double value, int decimals) {
  std::array<char, 64> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return std::string(buf.data(), r.ptr);
}

// An online request: the library's result as the exit status, "Error: N: words"
// and what happened where on failure; with --print-url the URL on standard output and nothing
// fetched.
int runSurvey(const ExtractionLibrary& lib, const Options& o, Request& r) {
  r.record.resultFile = o.printUrl ? "-" : r.out.c_str();
  const OnlineResult result = lib.imageExtractFromSurvey(r.record, o.survey, {}, o.printUrl);
  if (result.status != 0) {
    std::fprintf(stderr, "%s\n", onlineErrorText(result).c_str());
    return result.status;
  }
  if (o.printUrl) std::printf("%s\n", result.url.c_str());
  return 0;
}

// The request filled from o and the library opened; nullopt when both are
// done, else the exit status after the message.
std::optional<int> prepare(const char* command, const Options& o, bool wantsField, Request& r,
                           std::unique_ptr<ExtractionLibrary>& lib) {
  try {
    fillRequest(o, wantsField, r);
  } catch (const std::exception& e) {
    return usageError(command, e.what());
  }
  if (const Result opened = ExtractionLibrary::open("", lib); !opened) {
    std::fprintf(stderr, "%s\n", opened.message.c_str());
    return 2;
  }
  return std::nullopt;
}

int run(const char* command, int argc, char** argv, bool wantsField) {
  Options o;
  std::string error;
  std::optional<int> end;
  if (!parseOptions(command, argc, argv, wantsField, o, error, end))
    return end ? *end : usageError(command, error);
  Request r;
  std::unique_ptr<ExtractionLibrary> lib;
  if (const auto failed = prepare(command, o, wantsField, r, lib)) return *failed;
  if (o.hasSurvey) return runSurvey(*lib, o, r);
  if (wantsField) {
    const int result = lib->imageExtract(r.record);
    if (result != 0) std::fprintf(stderr, "Error: %d\n", result);
    return result;
  }
  int count = 0;
  int result = lib->plateList(r.record, nullptr, 0, &count);
  std::vector<GetdssPlate> plates(static_cast<std::size_t>(count));
  if (result == 0 && count > 0) {
    result = lib->plateList(r.record, plates.data(), count, &count);
    plates.resize(std::min(plates.size(), static_cast<std::size_t>(count)));
  }
  if (result != 0) {
    std::fprintf(stderr, "Error: %d\n", result);
    return result;
  }
  // name, plate id, distance from the plate centre [deg], position on the file [pixel]
  for (const GetdssPlate& p : plates) {
    const std::string line = std::string(p.name) + "\t" + p.plateId + "\t" +
                             fixed(p.distance * 180 / std::numbers::pi, 4) + "\t" + fixed(p.x, 2) +
                             "\t" + fixed(p.y, 2) + "\n";
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}

}  // namespace

int surveys(int argc, char** argv) {
  std::vector<std::string> words;
  if (const auto end = parseCommandLine("surveys", argc, argv, {}, OperandPlace::anywhere, words))
    return *end;
  if (!words.empty()) return usageError("surveys", "no arguments are taken");
  std::unique_ptr<ExtractionLibrary> lib;
  if (const Result opened = ExtractionLibrary::open("", lib); !opened) {
    std::fprintf(stderr, "%s\n", opened.message.c_str());
    return 2;
  }
  std::string error;
  std::vector<GetdssSurvey> list;
  const int status = lib->surveyList(list, error);
  if (status != GETDSS_OK && status != GETDSS_SURVEY_CONFIG) {
    std::fprintf(stderr, "Error: %d: %s\n", status, error.c_str());
    return status;
  }
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  // name, title, URL template
  for (const GetdssSurvey& s : list) std::printf("%s\t%s\t%s\n", s.name, s.title, s.urlTemplate);
  return status == GETDSS_OK ? 0 : 1;
}

int extractSurveyField(const char* command, const SurveyField& field, const std::string& survey,
                       const std::string& out) {
  Options o;
  o.ra = field.ra;
  o.dec = field.dec;
  o.width = field.width;
  o.height = field.height;
  o.survey = survey;
  o.out = out;
  o.hasRa = o.hasDec = o.hasWidth = o.hasHeight = o.hasSurvey = true;
  Request r;
  std::unique_ptr<ExtractionLibrary> lib;
  if (const auto failed = prepare(command, o, true, r, lib)) return *failed;
  return runSurvey(*lib, o, r);
}

int extract(int argc, char** argv) { return run("extract", argc, argv, true); }

int plates(int argc, char** argv) { return run("plates", argc, argv, false); }

}  // namespace vv::cli
