// SAMP lockfiles and SAMP_HUB values: any text. A hub that is accepted has a
// secret and a loopback URL.
#include <cstdlib>
#include <string>

#include "links/samp_lockfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vv::SampHubLocation hub;
  std::string error;
  if (vv::sampHubFromLockfile(text, &hub, &error)) {
    if (hub.secret.empty() || hub.xmlrpcUrl.rfind("http://", 0) != 0) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  const std::string value = text.substr(0, text.find('\0'));
  error.clear();
  if (vv::sampLockfilePath(value.c_str(), "/home/user", &error).empty() && error.empty())
    std::abort();
  return 0;
}
