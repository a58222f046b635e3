// Fetching one answer of an online service over HTTP(S) with libcurl, and
// checking that an answer is a whole FITS file.
#pragma once

#include <cstddef>
#include <string>

#include "getdss.h"

namespace getdss {

struct FetchAnswer {
  int status = GETDSS_OK;   // a GetdssResult
  std::string body;         // complete when status is GETDSS_OK
  long httpStatus = 0;      // the last response's status, 0 when none came
  std::string contentType;  // the last response's media type without parameters, or empty
  std::string message;      // the failure in getdss.h's words, empty on success
  std::string detail;       // what happened and where ("HTTP 404 from NAME"), empty on success
};

inline constexpr int kConnectTimeoutSeconds = 15;
// An answer body larger than this is refused as it arrives.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{256} << 20;
// A response header line, and all header lines of one response together.
inline constexpr std::size_t kMaxHeaderLineBytes = std::size_t{16} << 10;
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{64} << 10;
inline constexpr int kMaxRedirects = 5;

// The service's name in messages: the host of url with ":port" when the URL
// gives one ("archive.eso.org", "127.0.0.1:18799"); with withPort, the port
// the scheme implies when the URL gives none.
std::string serviceName(const std::string& url, bool withPort = false);

// GET url. TLS peer and host verified with the system's certificates, or
// with those SSL_CERT_FILE (a PEM file) and SSL_CERT_DIR (an OpenSSL hashed
// folder) name when set and not empty; http and https only; up to
// kMaxRedirects redirects, none from an https address to any but https.
// Connecting takes at most min(15, timeoutSeconds) s, the whole request with
// its redirects at most timeoutSeconds. progress (may be null) is called with
// the bytes received and the announced total (-1 when unknown) about once a
// second and whenever data arrives; a nonzero return cancels. A non-2xx final
// status, fewer bytes than the Content-Length announced, a body above
// kMaxAnswerBytes (refused as soon as it is announced or has arrived), or a
// header line above kMaxHeaderLineBytes (or headers above kMaxHeaderBytes)
// fail.
FetchAnswer fetchUrl(const std::string& url, int timeoutSeconds, GetdssProgress progress,
                     void* context);

// GETDSS_OK when body is a FITS file whose primary header ends (END card)
// and whose primary data are all there; else GETDSS_EMPTY_ANSWER,
// GETDSS_NOT_FITS or GETDSS_CUT_ANSWER with message set.
int checkFitsAnswer(const std::string& body, std::string& message);

// checkFitsAnswer for an answer fetched from url: on failure message has
// getdss.h's words and detail what the answer was and where it came from
// ("the answer is not a FITS file (text/html from NAME)").
int checkFitsAnswerFrom(const FetchAnswer& answer, const std::string& url, std::string& message,
                        std::string& detail);

}  // namespace getdss
