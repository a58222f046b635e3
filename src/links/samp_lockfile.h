// Finding a SAMP hub as the Standard Profile (SAMP 1.3) says: the SAMP_HUB
// environment variable, when set, names the lockfile as
// "std-lockurl:file:///path"; otherwise the lockfile is $HOME/.samp. The
// lockfile holds "key=value" lines ("#" starts a comment line); a hub is
// described by samp.secret, samp.hub.xmlrpc.url and samp.profile.version.
// No Qt.
#pragma once

#include <map>
#include <string>

namespace vv {

struct SampHubLocation {
  std::string secret;
  std::string xmlrpcUrl;
  std::string profileVersion;
};

// The lockfile's path from the values of SAMP_HUB (nullptr when unset) and
// HOME; "" with *error set when SAMP_HUB names something other than a local
// file ("SAMP_HUB: only std-lockurl:file:// lockfiles are read").
std::string sampLockfilePath(const char* sampHub, const char* home, std::string* error);

// The key=value pairs of a lockfile's text; later keys replace earlier ones.
std::map<std::string, std::string> sampLockfileEntries(const std::string& text);

// The hub the lockfile text describes; false with *error set when the secret
// or the URL is missing, or the URL is not http on the local machine.
bool sampHubFromLockfile(const std::string& text, SampHubLocation* hub, std::string* error);

}  // namespace vv
