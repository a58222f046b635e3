#include "links/samp_lockfile.h"

#include "base/ascii_text.h"
#include "links/file_url.h"

namespace vv {

namespace {

std::string trim(std::string_view s) { return std::string(trimmed(s, kLineBlanks)); }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string sampLockfilePath(const char* sampHub, const char* home, std::string* error) {
  if (sampHub && *sampHub) {
    const std::string value = trim(sampHub);
    const char* prefix = "std-lockurl:";
    if (startsWith(value, prefix)) {
      const std::string url = value.substr(std::string(prefix).size());
      if (isFileUrl(url)) {
        std::string path, why;
        if (localPathOfFileUrl(url, &path, &why)) return path;
        if (error) *error = "SAMP_HUB: " + why;
        return {};
      }
    }
    if (error) *error = "SAMP_HUB: only std-lockurl:file:// lockfiles are read";
    return {};
  }
  if (!home || !*home) {
    if (error) *error = "neither SAMP_HUB nor HOME is set";
    return {};
  }
  return std::string(home) + "/.samp";
}

std::map<std::string, std::string> sampLockfileEntries(const std::string& text) {
  std::map<std::string, std::string> entries;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    const std::string line = trim(text.substr(start, lf - start));
    start = lf + 1;
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    entries[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return entries;
}

bool sampHubFromLockfile(const std::string& text, SampHubLocation* hub, std::string* error) {
  const auto entries = sampLockfileEntries(text);
  auto get = [&](const char* key) {
    const auto it = entries.find(key);
    return it == entries.end() ? std::string() : it->second;
  };
  SampHubLocation h{get("samp.secret"), get("samp.hub.xmlrpc.url"), get("samp.profile.version")};
  if (h.secret.empty() || h.xmlrpcUrl.empty()) {
    if (error) *error = "lockfile without samp.secret or samp.hub.xmlrpc.url";
    return false;
  }
  // The hub and this program share the user's machine: the profile's hub is
  // reached over loopback HTTP, never sent the secret elsewhere.
  bool local = false;
  for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:",
                             "http://localhost/", "http://[::1]:", "http://[::1]/"})
    local = local || startsWith(h.xmlrpcUrl, prefix);
  if (!local) {
    if (error) *error = "hub URL " + h.xmlrpcUrl + " is not on this machine";
    return false;
  }
  *hub = h;
  return true;
}

}  // namespace vv
