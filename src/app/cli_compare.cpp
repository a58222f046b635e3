// veskavue-cli compare: two epochs of one field on the first one's pixel
// grid, and their difference after each is normalised by its own sky level
// and noise; with --animation the blink of the two as an animated PNG. The
// epochs are two files, or one field asked of two online surveys.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli_aligned.h"
#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "fits/display_scale.h"
#include "fits/float_fits.h"
#include "fits/png.h"
#include "fits/raster.h"
#include "fits/resample.h"
#include "fits/sky_level.h"
#include "fits/value_picture.h"

namespace vv::cli {
namespace {

// The frame of the blink: values between their own zscale limits as grey
// levels, FITS row 1 at the bottom, NaN black.
Raster blinkFrame(const std::vector<float>& values, int width, int height) {
  return pictureOfValues(values, width, height, DisplayScale{},
                         limitsOfValues(ScaleLimits::zscale, values));
}

// The folder, made when missing; "" or the system's reason.
std::string ensureFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return "";
  struct stat st {};
  if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "";
  return errno == EEXIST ? "Not a directory" : std::strerror(errno);
}

}  // namespace

int compare(int argc, char** argv) {
  Interpolation how = Interpolation::bilinear;
  bool animation = false;
  SurveyField field;
  std::string surveys[2];
  const auto text = [](const char* name, const char* value, const char* help, std::string& into) {
    return Option{name, value, help, [&into](const std::string& v) {
                    into = v;
                    return std::string();
                  }};
  };
  const std::vector<Option> options = {
      interpolationOption(how,
                          "values of B between pixel centres (bilinear; flux for binning down)"),
      flagOption("--animation", "also blink.png: the two epochs blinked, 0.5 s each", animation),
      text("--survey-a", "NAME", "A fetched from an online survey (see surveys)", surveys[0]),
      text("--survey-b", "NAME", "B fetched from another one, for the same field", surveys[1]),
      text("--ra", "TEXT", "with the surveys: the field's right ascension", field.ra),
      text("--dec", "TEXT", "with the surveys: its declination", field.dec),
      text("--width", "ARCMIN", "with the surveys: its width [arcmin]", field.width),
      text("--height", "ARCMIN", "with the surveys: its height [arcmin]", field.height),
  };
  std::vector<std::string> operands;
  if (const auto end =
          parseCommandLine("compare", argc, argv, options, OperandPlace::anywhere, operands))
    return *end;
  const bool fetched = !surveys[0].empty() || !surveys[1].empty();
  if (fetched) {
    if (surveys[0].empty() || surveys[1].empty() || field.ra.empty() || field.dec.empty() ||
        field.width.empty() || field.height.empty())
      return usageError("compare",
                        "--survey-a, --survey-b, --ra, --dec, --width and --height "
                        "go together");
    if (operands.size() != 1) return usageError("compare", "give OUTDIR after the surveys");
  } else if (operands.size() != 3) {
    return usageError("compare", "give A B OUTDIR");
  }
  const std::string folder = operands.back();
  if (fetched) {
    // Each epoch's field as the survey gives it, kept beside what is made of it.
    if (const std::string why = ensureFolder(folder); !why.empty())
      return usageError("compare", "cannot use the folder '" + folder + "': " + why);
    operands = {folder + "/epoch-a.fits", folder + "/epoch-b.fits", folder};
    for (int k = 0; k < 2; ++k)
      if (const int status = extractSurveyField("compare", field, surveys[k], operands[k]))
        return status;
  }
  std::optional<PhysicalImage> a, b;
  if (const auto end = readAligned("compare", operands[0], a)) return *end;
  if (const auto end = readAligned("compare", operands[1], b)) return *end;
  if (const std::string why = ensureFolder(folder); !why.empty())
    return usageError("compare", "cannot use the folder '" + folder + "': " + why);

  const int width = a->width, height = a->height;
  const std::vector<float> bOnA = resampleOnto(*b, width, height, a->solution, how);
  const SkyDifference compared = normalisedDifference(a->values, bOnA);
  const std::vector<float>& difference = compared.values;
  const SkyLevel &levelA = compared.levelA, &levelB = compared.levelB;

  const std::string onGrid = std::string("on the grid of ") + operands[0];
  struct Output {
    const char* name;
    std::span<const float> values;
    std::vector<std::string> cards;
  };
  std::vector<std::string> differenceCards =
      alignedCards(*a, *a, "B minus A, each (value - median) / (1.4826 MAD)");
  differenceCards.erase(
      std::remove_if(differenceCards.begin(), differenceCards.end(),
                     [](const std::string& c) { return c.rfind("DATE-OBS", 0) == 0; }),
      differenceCards.end());
  differenceCards.push_back(numberCard("SKYA", levelA.median));
  differenceCards.push_back(numberCard("NOISEA", levelA.sigma));
  differenceCards.push_back(numberCard("SKYB", levelB.median));
  differenceCards.push_back(numberCard("NOISEB", levelB.sigma));
  const Output outputs[] = {
      {"a.fits", a->values, alignedCards(*a, *a, "A " + onGrid)},
      {"b.fits", bOnA,
       alignedCards(*a, *b, std::string("B resampled ") + interpolationName(how) + " " + onGrid)},
      {"difference.fits", difference, differenceCards},
  };
  for (const Output& o : outputs) {
    const std::string path = folder + "/" + o.name;
    if (const Result written = writeFloatFits(path, width, height, o.values, o.cards); !written) {
      usageError("compare", "cannot write '" + path + "': " + written.message);
      return 1;
    }
  }
  if (animation) {
    const Raster first = blinkFrame({a->values.begin(), a->values.end()}, width, height);
    const Raster second = blinkFrame(bOnA, width, height);
    const std::string path = folder + "/blink.png";
    const Result written = writeAnimatedPng({&first, &second}, 500, path);
    if (!written.ok()) {
      usageError("compare", "cannot write '" + path + "': " + written.message);
      return 1;
    }
  }
  return 0;
}

}  // namespace vv::cli
