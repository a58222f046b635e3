// Fetching one answer of an online service over HTTP(S) with libcurl, and
// checking that an answer is a whole FITS file.
#pragma once

#include <cstddef>
#include <string>

#include "getdss.h"

namespace getdss {

struct FetchAnswer {
  int status = GETDSS_OK;  // a GetdssResult
  std::string body;        // complete when status is GETDSS_OK
  long httpStatus = 0;     // the last response's status, 0 when none came
  std::string message;     // the failure in words (see getdss.h), empty on success
};

inline constexpr int kConnectTimeoutSeconds = 15;
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{1} << 30;
inline constexpr int kMaxRedirects = 5;

// GET url. TLS peer and host verified with the system's certificates, or
// with those SSL_CERT_FILE (a PEM file) and SSL_CERT_DIR (an OpenSSL hashed
// folder) name when set and not empty; http and https only; up to
// kMaxRedirects redirects, none from an https address to any but https.
// Connecting takes at most min(15, timeoutSeconds) s, the whole request with
// its redirects at most timeoutSeconds. progress (may be null) is called with
// the bytes received and the announced total (-1 when unknown) about once a
// second and whenever data arrives; a nonzero return cancels. A non-2xx final status, fewer bytes
// than the Content-Length announced, or an answer above kMaxAnswerBytes fail.
FetchAnswer fetchUrl(const std::string& url, int timeoutSeconds, GetdssProgress progress,
                     void* context);

// GETDSS_OK when body is a FITS file whose primary header ends (END card)
// and whose primary data are all there; else GETDSS_EMPTY_ANSWER,
// GETDSS_NOT_FITS or GETDSS_CUT_ANSWER with message set.
int checkFitsAnswer(const std::string& body, std::string& message);

}  // namespace getdss
