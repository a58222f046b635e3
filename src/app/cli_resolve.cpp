// veskavue-cli resolve: an object name or a typed position as the viewer's
// "Find object" reads it.
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "extract/extraction_library.h"
#include "viewer/object_catalogue.h"

namespace vv::cli {
namespace {

std::string degrees(double v) {
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 7);
  return std::string(buf.data(), r.ptr);
}

}  // namespace

// Prints "ra_deg TAB dec_deg TAB Edit1 text TAB Edit2 text TAB found by" with
// found by "position", "built-in" or "resolver"; exit 0. Not found: the
// message on standard error and the library's result (1 without one).
int resolve(int argc, char** argv) {
  std::vector<std::string> words;
  if (const auto end =
          parseCommandLine("resolve", argc, argv, {}, OperandPlace::afterOptions, words))
    return *end;
  if (words.size() != 1) return usageError("resolve", "one text is required");
  std::unique_ptr<ExtractionLibrary> lib;
  const Result opened = ExtractionLibrary::open("", lib);
  int status = 1;
  OnlineResolver online;
  if (opened && lib->hasSurveys())
    online = [&](const std::string& name,
                 std::string& message) -> std::optional<SkyPositionDegrees> {
      SkyPositionDegrees p;
      const OnlineResult r = lib->resolveObjectName(name, p.ra, p.dec, {});
      if (r.status == GETDSS_OK) return p;
      status = r.status;
      message = onlineErrorText(r);
      return std::nullopt;
    };
  std::string message;
  const auto found = findObject(words[0], online, message);
  if (!found) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return status;
  }
  const TargetTexts t = targetTextsFor(found->position);
  const char* by = found->by == FoundBy::Position      ? "position"
                   : found->by == FoundBy::BuiltinList ? "built-in"
                                                       : "resolver";
  std::printf("%s\t%s\t%s\t%s\t%s\n", degrees(found->position.ra).c_str(),
              degrees(found->position.dec).c_str(), t.ra.c_str(), t.dec.c_str(), by);
  return 0;
}

}  // namespace vv::cli
