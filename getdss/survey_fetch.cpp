#include "survey_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "fits_text.h"

namespace getdss {
namespace {

struct Transfer {
  std::string* body;
  GetdssProgress progress;
  void* context;
  bool tooLarge = false;
  bool cancelled = false;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > kMaxAnswerBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body->append(data, n);
  return n;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->progress) return 0;
  if (t->progress(t->context, static_cast<int64_t>(now), total > 0 ? total : -1) != 0) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

class Easy {
 public:
  Easy() : h_(curl_easy_init()) {}
  ~Easy() {
    if (h_) curl_easy_cleanup(h_);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* get() const { return h_; }

 private:
  CURL* h_;
};

std::string sizeText(std::size_t n) { return std::to_string(n); }

std::string schemeOf(const std::string& url) {
  const std::size_t colon = url.find(':');
  return colon == std::string::npos ? std::string("an address without a scheme")
                                    : url.substr(0, colon);
}

}  // namespace

FetchAnswer fetchUrl(const std::string& url, int timeoutSeconds, GetdssProgress progress,
                     void* context) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  FetchAnswer a;
  Easy easy;
  CURL* h = easy.get();
  if (!h) {
    a.status = GETDSS_INTERNAL;
    a.message = "the network library could not start";
    return a;
  }
  Transfer t{&a.body, progress, context};
  char errorText[CURL_ERROR_SIZE] = {};
  const long connectTimeout = std::min(kConnectTimeoutSeconds, timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The certificate authorities a user names for OpenSSL (their own CA, a
  // company proxy's) in place of the system's; verification stays on.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
  if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder)
    curl_easy_setopt(h, CURLOPT_CAPATH, folder);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeout);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "VESKAVUE libgetdss");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // Redirects are followed here, one hop at a time, so that no hop leaves
  // https for http, however the chain began; the timeout covers all hops.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string current = url, refusedRedirect;
  CURLcode rc = CURLE_OK;
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(h, CURLOPT_URL, current.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, left.count())));
    a.body.clear();
    errorText[0] = 0;
    rc = curl_easy_perform(h);
    a.httpStatus = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.httpStatus);
    const char* next = nullptr;
    if (rc != CURLE_OK || a.httpStatus < 300 || a.httpStatus > 399 ||
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
      break;
    const std::string target = next;
    if (redirects == kMaxRedirects)
      refusedRedirect = "more than " + std::to_string(kMaxRedirects) + " redirects";
    else if (!target.starts_with("https://") &&
             (current.starts_with("https://") || !target.starts_with("http://")))
      refusedRedirect = "from " + schemeOf(current) + " to " + schemeOf(target);
    if (!refusedRedirect.empty()) break;
    current = target;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  const std::string detail = errorText[0] ? errorText : curl_easy_strerror(rc);

  auto fail = [&](int status, std::string message) {
    a.status = status;
    a.message = std::move(message);
    a.body.clear();
    return a;
  };
  if (!refusedRedirect.empty())
    return fail(GETDSS_INSECURE,
                "the service redirected to an address not taken (" + refusedRedirect + ")");
  switch (rc) {
    case CURLE_OK:
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      return fail(GETDSS_CANCELLED, "cancelled");
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      const long after = connected == 0 ? connectTimeout : timeoutSeconds;
      return fail(GETDSS_TIMED_OUT, "timed out after " + std::to_string(after) + " s");
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return fail(GETDSS_NO_NETWORK, "no network");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      if (a.body.empty() && rc == CURLE_GOT_NOTHING)
        return fail(GETDSS_EMPTY_ANSWER, "the service sent an empty answer");
      return fail(GETDSS_CUT_ANSWER,
                  "the answer was cut short (" + sizeText(a.body.size()) + " of " +
                      (announced >= 0 ? std::to_string(announced) : std::string("?")) + " bytes)");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return fail(GETDSS_INSECURE, "the secure connection failed (" + detail + ")");
    case CURLE_WRITE_ERROR:
      if (t.tooLarge) return fail(GETDSS_CUT_ANSWER, "the answer is larger than 1 GB");
      return fail(GETDSS_INTERNAL, detail);
    default:
      return fail(GETDSS_NO_NETWORK, "no network (" + detail + ")");
  }
  if (a.httpStatus < 200 || a.httpStatus > 299)
    return fail(GETDSS_HTTP_STATUS, "the service answered HTTP " + std::to_string(a.httpStatus));
  if (announced >= 0 && static_cast<curl_off_t>(a.body.size()) != announced)
    return fail(GETDSS_CUT_ANSWER, "the answer was cut short (" + sizeText(a.body.size()) + " of " +
                                       std::to_string(announced) + " bytes)");
  return a;
}

int checkFitsAnswer(const std::string& body, std::string& message) {
  constexpr std::size_t kBlock = 2880, kCard = 80;
  if (body.empty()) {
    message = "the service sent an empty answer";
    return GETDSS_EMPTY_ANSWER;
  }
  const std::string_view first = std::string_view(body).substr(0, kCard);
  if (first.size() < 30 || !first.starts_with("SIMPLE  =") || first[29] != 'T') {
    message = "the service sent no FITS file";
    return GETDSS_NOT_FITS;
  }
  long long bitpix = 0, naxis = -1, data = 1;
  std::size_t headerEnd = 0;
  for (std::size_t at = 0; at + kCard <= body.size(); at += kCard) {
    const std::string_view card(body.data() + at, kCard);
    for (unsigned char c : card)
      if (c < 32 || c > 126) {
        message = "the service sent no FITS file";
        return GETDSS_NOT_FITS;
      }
    const std::string_view key = card.substr(0, 8);
    if (key == "END     ") {
      headerEnd = (at / kBlock + 1) * kBlock;
      break;
    }
    if (card.substr(8, 2) != "= ") continue;
    std::string_view value = card.substr(10);
    if (const std::size_t slash = value.find('/'); slash != std::string_view::npos)
      value = value.substr(0, slash);
    const auto number = parseFitsNumber(value);
    if (key == "BITPIX  " && number) bitpix = static_cast<long long>(*number);
    if (key == "NAXIS   " && number) naxis = static_cast<long long>(*number);
    if (key.starts_with("NAXIS") && key != "NAXIS   " && number) {
      if (*number < 0 || *number > 1e9) {
        message = "the service sent no FITS file";
        return GETDSS_NOT_FITS;
      }
      data *= static_cast<long long>(*number);
      if (data > (1ll << 40)) data = 1ll << 40;
    }
  }
  if (headerEnd == 0) {
    message = "the answer was cut short (" + std::to_string(body.size()) +
              " bytes, no end of the header)";
    return GETDSS_CUT_ANSWER;
  }
  if (bitpix == 0 || naxis < 0) {
    message = "the service sent no FITS file";
    return GETDSS_NOT_FITS;
  }
  const long long dataBytes = naxis == 0 ? 0 : data * (bitpix < 0 ? -bitpix : bitpix) / 8;
  const long long needed = static_cast<long long>(headerEnd) + dataBytes;
  if (static_cast<long long>(body.size()) < needed) {
    message = "the answer was cut short (" + std::to_string(body.size()) + " of " +
              std::to_string(needed) + " bytes)";
    return GETDSS_CUT_ANSWER;
  }
  message.clear();
  return GETDSS_OK;
}

}  // namespace getdss
