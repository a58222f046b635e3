// veskavue-cli align: one image resampled onto another's pixel grid through
// both files' own plate solutions, written as a FITS file of floating-point
// values with the reference's world coordinate cards.
#include <optional>
#include <string>
#include <vector>

#include "app/cli_aligned.h"
#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "app/cli_view_options.h"
#include "fits/float_fits.h"
#include "fits/physical_image.h"
#include "fits/resample.h"

namespace vv::cli {

Option interpolationOption(Interpolation& how, const char* help) {
  return {"--interpolation", "nearest|bilinear|flux", help,
          [&how](const std::string& v) -> std::string {
            const auto chosen = interpolationFromName(v);
            if (!chosen) return "--interpolation takes nearest, bilinear or flux, not '" + v + "'";
            how = *chosen;
            return "";
          }};
}

std::optional<int> readAligned(const char* command, const std::string& path,
                               std::optional<PhysicalImage>& image) {
  std::string failure;
  image = readPhysicalImage(path, &failure);
  if (image) return std::nullopt;
  if (failure.rfind("no plate solution", 0) == 0 || failure == "no image data")
    return usageError(command, "'" + path + "': " + failure);
  return loadFailure(command, path, failure);
}

std::vector<std::string> alignedCards(const PhysicalImage& grid, const PhysicalImage& values,
                                      const std::string& history) {
  std::vector<std::string> cards = gridCardsOf(grid.cards);
  const std::string date = headerCardText(values.cards, "DATE-OBS");
  if (!date.empty()) cards.push_back(textCard("DATE-OBS", date));
  std::string note = "HISTORY " + history;
  note.resize(80, ' ');
  cards.push_back(note);
  return cards;
}

int align(int argc, char** argv) {
  Interpolation how = Interpolation::bilinear;
  const std::vector<Option> options = {
      interpolationOption(
          how, "values between pixel centres (bilinear; flux keeps the sum in binning down)"),
  };
  std::vector<std::string> operands;
  if (const auto end =
          parseCommandLine("align", argc, argv, options, OperandPlace::anywhere, operands))
    return *end;
  if (operands.size() != 3) return usageError("align", "give REFERENCE IN OUT");
  std::optional<PhysicalImage> reference, in;
  if (const auto end = readAligned("align", operands[0], reference)) return *end;
  if (const auto end = readAligned("align", operands[1], in)) return *end;
  const FloatBuffer values =
      resampleOntoBuffer(*in, reference->width, reference->height, reference->solution, how);
  const Result written =
      writeFloatFits(operands[2], reference->width, reference->height, values,
                     alignedCards(*reference, *in,
                                  std::string("resampled ") + interpolationName(how) +
                                      " onto the grid of the reference"));
  if (written) return 0;
  usageError("align", "cannot write '" + operands[2] + "': " + written.message);
  return 1;
}

}  // namespace vv::cli
