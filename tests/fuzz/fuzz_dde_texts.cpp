// DDE item texts from random bytes: the followed and the poked target, and the
// image request the poked one runs. Nothing crashes; a refused text is one of
// the two documented text errors; the poked texts are the first line split at
// its first comma.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sky/angle_text.h"
#include "viewer/dde_target.h"
#include "viewer/image_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const vv::FollowedTarget followed = vv::followedTargetTexts(text);
  if (followed.decText && !followed.raText) std::abort();

  const vv::PokedTarget poked = vv::pokedTargetTexts(text);
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
  const bool comma = line.find(',') != std::string::npos;
  if (comma ? poked.raText + "," + poked.decText != line
            : !(poked.raText.empty() && poked.decText == line))
    std::abort();

  vv::RequestTexts texts;
  texts.ra = poked.raText;
  texts.dec = poked.decText;
  texts.width = "30";
  texts.height = "30";
  texts.subsample = "1";
  texts.sourceIndex = 0;
  try {
    (void)vv::imageRequestFor(texts, "/tmp/");
  } catch (const vv::IllegalTextError&) {
  } catch (const vv::IntegerTextError&) {
  }
  return 0;
}
