// What the network and the user hand to the survey code, from random bytes
// (the first byte picks which): a service's answer is accepted only as a FITS
// file whose data is all there, a name resolver's answer gives a position on
// the sky or nothing, and surveys.conf reads or names its bad line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "getdss.h"
#include "survey_extract.h"
#include "survey_fetch.h"
#include "survey_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string message;
      const int status = getdss::checkFitsAnswer(text, message);
      if (status == GETDSS_OK ? (text.size() < 2880 || text.compare(0, 9, "SIMPLE  =") != 0)
                              : message.empty())
        std::abort();
      break;
    }
    case 1: {
      double ra = -1, dec = -100;
      if (getdss::parseSesameAnswer(text, ra, dec) &&
          !(ra >= 0 && ra < 360 && dec >= -90 && dec <= 90))
        std::abort();
      break;
    }
    default: {
      std::string error;
      const getdss::SurveyConfig config = getdss::parseSurveyConfig(text, error);
      if (config.services.empty()) std::abort();  // the built-in services always stand
      if (!error.empty() && error.rfind("surveys.conf line ", 0) != 0) std::abort();
      break;
    }
  }
  return 0;
}
