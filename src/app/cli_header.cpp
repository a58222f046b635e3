// veskavue-cli header: the header summary after each file's scan, as JSON.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_view_options.h"
#include "app/cli_format.h"
#include "app/cli_options.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "fits/sky_readout.h"

namespace vv::cli {
namespace {

class JsonObject {
 public:
  void add(const char* name, const std::string& json) {
    text_ += text_.empty() ? "{" : ", ";
    text_ += '"';
    text_ += name;
    text_ += "\": ";
    text_ += json;
  }
  void number(const char* name, double value) { add(name, jsonNumber(value)); }
  void integer(const char* name, long long value) { add(name, std::to_string(value)); }
  void text(const char* name, const std::string& value) { add(name, jsonString(value)); }
  template <typename T, std::size_t N>
  void numbers(const char* name, const std::array<T, N>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < N; ++i) list += (i ? ", " : "") + jsonNumber(values[i]);
    add(name, list + "]");
  }
  std::string close() const { return text_ + "}"; }

 private:
  std::string text_;
};

std::string summaryJson(const FitsState& state, const ScanResult& result) {
  const FitsHeaderSummary& h = state.header;
  const LinearSolution& lin = h.linear;
  const DssPlateModel& p = h.plate;
  JsonObject o;
  o.integer("bitpix", h.bitpix);
  o.integer("naxis1", h.naxis1);
  o.integer("naxis2", h.naxis2);
  o.integer("subsample", h.subsample);
  o.number("crval1", lin.crval1);
  o.number("crval2", lin.crval2);
  o.number("crpix1", lin.crpix1);
  o.number("crpix2", lin.crpix2);
  o.number("cdelt1", lin.cdelt1);
  o.number("cdelt2", lin.cdelt2);
  o.number("cd1_1", lin.cd.cd1_1);
  o.number("cd1_2", lin.cd.cd1_2);
  o.number("cd2_1", lin.cd.cd2_1);
  o.number("cd2_2", lin.cd.cd2_2);
  o.number("northAngle", h.northAngle);
  o.numbers("amdx", p.amdx);
  o.numbers("amdy", p.amdy);
  o.number("ppo3", p.ppo3);
  o.number("ppo6", p.ppo6);
  o.integer("cnpix1", p.cnpix1);
  o.integer("cnpix2", p.cnpix2);
  o.number("xPixelSize", p.xPixelSize);
  o.number("yPixelSize", p.yPixelSize);
  o.number("plateCentreRa", p.plateCentreRa);
  o.number("plateCentreDec", p.plateCentreDec);
  o.number("plateDecSign", h.plateDecSign);
  o.number("equinox", h.equinox);
  o.number("exposure", h.exposure);
  o.number("bandpass", h.bandpass);
  o.text("dateObs", h.dateObs);
  o.text("ut", h.ut);
  o.text("plateLabel", h.plateLabel);
  o.text("plateId", h.plateId);
  o.text("telescope", h.telescope);
  o.text("instrument", h.instrument);
  o.text("origin", h.origin);
  o.text("timeObs", h.timeObs);
  o.integer("bzero", result.bzero);
  o.add("displayRange", "[" + std::to_string(state.displayRange.low) + ", " +
                            std::to_string(state.displayRange.high) + "]");
  o.add("dataStart", std::to_string(result.dataStart));
  // The sky solution of the readout with the dsspolynom box ticked, as it starts.
  o.text("solution", readoutSolutionName(h, true));
  return o.close();
}

}  // namespace

int header(int argc, char** argv) {
  SimpleControls controls;  // use_datamin ticked, as the main window starts
  const std::vector<Option> options = {
      flagOption("--datamin", "use DATAMIN/DATAMAX for the display range (the default)",
                 controls.use_datamin, true),
      flagOption("--no-datamin", "ignore DATAMIN/DATAMAX", controls.use_datamin, false),
  };
  std::vector<std::string> files;
  if (const auto end =
          parseCommandLine("header", argc, argv, options, OperandPlace::afterOptions, files))
    return *end;
  if (files.empty()) return usageError("header", "no FILE given");

  // One state for all files: what a header does not name carries over.
  FitsState state;
  int status = 0;
  for (const std::string& file : files) {
    // A file that cannot be opened has no line: the status tells a script,
    // and the other files are still scanned.
    if (const auto unreadable = refuseUnreadable("header", file)) {
      status = std::max(status, *unreadable);
      continue;
    }
    std::optional<ScanResult> result;
    std::string failure;
    if (auto reader = FitsReader::open(file, &failure)) {
      result = ScanFitsHeader(*reader, state, controls);
      failure = kErrorLoadingFitsFile;  // a header without END
    }
    const std::string line =
        result ? summaryJson(state, *result) : "{\"error\": " + jsonString(failure) + "}";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (!result) status = std::max(status, loadFailure("header", file, failure));
  }
  return status;
}

}  // namespace vv::cli
