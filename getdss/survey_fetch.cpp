#include "survey_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "fits_text.h"

namespace getdss {
namespace {

struct Transfer {
  Transfer(CURL* h, std::string* b, GetdssProgress p, void* c)
      : handle(h), body(b), progress(p), context(c) {}
  CURL* handle;
  std::string* body;
  GetdssProgress progress;
  void* context;
  // A body of unknown size arrives in pieces, joined once it is complete, so
  // that it is never copied while it grows.
  std::vector<std::string> pieces;
  std::size_t received = 0;
  std::size_t headerBytes = 0;
  bool tooLarge = false;
  bool headerTooLong = false;
  bool cancelled = false;
  bool sized = false;
  bool announced = false;

  void restart() {
    body->clear();
    pieces.clear();
    received = headerBytes = 0;
    sized = announced = false;
  }
  void join() {
    if (announced) return;
    body->reserve(received);
    for (const std::string& piece : pieces) body->append(piece);
    pieces.clear();
  }
};

constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->sized) {
    // The announced size is refused before any of it is held, and taken in
    // one piece.
    t->sized = true;
    curl_off_t announced = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > static_cast<curl_off_t>(kMaxAnswerBytes)) {
      t->tooLarge = true;
      return 0;
    }
    if (announced > 0) {
      t->announced = true;
      t->body->reserve(static_cast<std::size_t>(announced));
    }
  }
  if (n > kMaxAnswerBytes - t->received) {
    t->tooLarge = true;
    return 0;
  }
  t->received += n;
  if (t->announced) {
    t->body->append(data, n);
    return n;
  }
  for (std::size_t done = 0; done < n;) {
    if (t->pieces.empty() || t->pieces.back().size() == t->pieces.back().capacity()) {
      t->pieces.emplace_back();
      t->pieces.back().reserve(kPieceBytes);
    }
    std::string& piece = t->pieces.back();
    const std::size_t take = std::min(n - done, piece.capacity() - piece.size());
    piece.append(data + done, take);
    done += take;
  }
  return n;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->headerBytes += n;
  if (n > kMaxHeaderLineBytes || t->headerBytes > kMaxHeaderBytes) {
    t->headerTooLong = true;
    return 0;
  }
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

std::string schemeOf(const std::string& url) {
  const std::size_t colon = url.find(':');
  return colon == std::string::npos ? std::string("an address without a scheme")
                                    : url.substr(0, colon);
}

std::string kibibytes(std::size_t n) { return std::to_string(n >> 10) + " kB"; }

std::string cutShort(std::size_t received, const std::string& total) {
  return "(" + std::to_string(received) + " of " + total + " bytes)";
}

}  // namespace

namespace {

// The host of url, and its port: as the URL gives it, or with defaultPort
// the one its scheme implies; empty when the URL has none.
bool urlHostPort(const std::string& url, bool defaultPort, std::string& host, std::string& port) {
  CURLU* u = curl_url();
  if (!u) return false;
  char* h = nullptr;
  char* p = nullptr;
  const bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                  curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK;
  if (ok) {
    host = h;
    port = curl_url_get(u, CURLUPART_PORT, &p, defaultPort ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK
               ? p
               : "";
  }
  curl_free(h);
  curl_free(p);
  curl_url_cleanup(u);
  return ok;
}

std::string hostOf(const std::string& url) {
  std::string host, port;
  return urlHostPort(url, false, host, port) ? host : url;
}

}  // namespace

std::string serviceName(const std::string& url, bool withPort) {
  std::string host, port;
  if (!urlHostPort(url, withPort, host, port)) return url;
  return port.empty() ? host : host + ":" + port;
}

FetchAnswer fetchUrl(const std::string& url, int timeoutSeconds, GetdssProgress progress,
                     void* context) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  FetchAnswer a;
  Easy easy;
  CURL* h = easy.get();
  if (!h) {
    a.status = GETDSS_INTERNAL;
    a.message = a.detail = "the network library could not start";
    return a;
  }
  Transfer t{h, &a.body, progress, context};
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
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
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
    t.restart();
    errorText[0] = 0;
    rc = curl_easy_perform(h);
    if (rc == CURLE_OK) t.join();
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
  if (const char* type = nullptr;
      curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    a.contentType = type;
    a.contentType = a.contentType.substr(0, a.contentType.find(';'));
    while (!a.contentType.empty() && a.contentType.back() == ' ') a.contentType.pop_back();
  }
  const std::string detail = errorText[0] ? errorText : curl_easy_strerror(rc);
  // Messages name the host that was asked last (a redirect's target).
  const std::string name = serviceName(current);
  const std::string announcedText = announced >= 0 ? std::to_string(announced) : std::string("?");

  auto fail = [&](int status, std::string message, std::string what) {
    a.status = status;
    a.message = std::move(message);
    a.detail = std::move(what);
    a.body.clear();
    a.body.shrink_to_fit();
    return a;
  };
  if (!refusedRedirect.empty()) {
    const std::string why = " (" + refusedRedirect + ")";
    return fail(GETDSS_INSECURE, "the service redirected to an address not taken" + why,
                name + " redirected to an address not taken" + why);
  }
  // curl refuses a header line longer than its own buffer as out of memory,
  // before the header function sees it.
  if (t.headerTooLong || (rc == CURLE_OUT_OF_MEMORY && t.received == 0))
    return fail(GETDSS_NOT_FITS, "the service sent no FITS file",
                "a header line from " + name + " is longer than " + kibibytes(kMaxHeaderLineBytes) +
                    " (or all of them than " + kibibytes(kMaxHeaderBytes) + ")");
  switch (rc) {
    case CURLE_OK:
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      return fail(GETDSS_CANCELLED, "cancelled", "cancelled");
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      const std::string after = "timed out after " +
                                std::to_string(connected == 0 ? connectTimeout : timeoutSeconds) +
                                " s";
      return fail(GETDSS_TIMED_OUT, after, after + " waiting for " + name);
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      return fail(GETDSS_NO_NETWORK, "no network", "host not found: " + hostOf(current));
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fail(GETDSS_NO_NETWORK, "no network", "proxy not found (" + detail + ")");
    case CURLE_COULDNT_CONNECT:
      return fail(GETDSS_NO_NETWORK, "no network",
                  "connection refused by " + serviceName(current, true));
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      if (t.received == 0 && rc == CURLE_GOT_NOTHING)
        return fail(GETDSS_EMPTY_ANSWER, "the service sent an empty answer",
                    name + " sent an empty answer");
      return fail(
          GETDSS_CUT_ANSWER, "the answer was cut short " + cutShort(t.received, announcedText),
          "the answer from " + name + " was cut short " + cutShort(t.received, announcedText));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return fail(GETDSS_INSECURE, "the secure connection failed (" + detail + ")",
                  "the secure connection to " + name + " failed (" + detail + ")");
    case CURLE_WRITE_ERROR:
      if (t.tooLarge) {
        const std::string limit = std::to_string(kMaxAnswerBytes >> 20) + " MB";
        return fail(GETDSS_CUT_ANSWER, "the answer is larger than " + limit,
                    "the answer from " + name + " is larger than " + limit);
      }
      return fail(GETDSS_INTERNAL, detail, detail);
    default:
      return fail(GETDSS_NO_NETWORK, "no network (" + detail + ")",
                  "no connection with " + name + " (" + detail + ")");
  }
  if (a.httpStatus < 200 || a.httpStatus > 299)
    return fail(GETDSS_HTTP_STATUS, "the service answered HTTP " + std::to_string(a.httpStatus),
                "HTTP " + std::to_string(a.httpStatus) + " from " + name);
  if (announced >= 0 && static_cast<curl_off_t>(a.body.size()) != announced)
    return fail(
        GETDSS_CUT_ANSWER, "the answer was cut short " + cutShort(t.received, announcedText),
        "the answer from " + name + " was cut short " + cutShort(t.received, announcedText));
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
    const auto number = cardNumber(card);
    if (!number) continue;
    // The header's numbers are the service's: each is converted only within
    // the range that it may take.
    auto refuse = [&] {
      message = "the service sent no FITS file";
      return GETDSS_NOT_FITS;
    };
    if (key == "BITPIX  ") {
      const auto b = wholeNumber(number, -64, 64);
      if (!b || (*b != 8 && *b != 16 && *b != 32 && *b != 64 && *b != -32 && *b != -64))
        return refuse();
      bitpix = *b;
    } else if (key == "NAXIS   ") {
      const auto n = wholeNumber(number, 0, 999);
      if (!n) return refuse();
      naxis = *n;
    } else if (key.starts_with("NAXIS")) {
      const auto n = wholeNumber(number, 0, 1000000000);
      if (!n) return refuse();
      data *= *n;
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

int checkFitsAnswerFrom(const FetchAnswer& answer, const std::string& url, std::string& message,
                        std::string& detail) {
  const int status = checkFitsAnswer(answer.body, message);
  const std::string name = serviceName(url);
  if (status == GETDSS_OK)
    detail.clear();
  else if (status == GETDSS_EMPTY_ANSWER)
    detail = name + " sent an empty answer";
  else if (status == GETDSS_NOT_FITS)
    detail = "the answer is not a FITS file (" +
             (answer.contentType.empty() ? std::string("no type") : answer.contentType) + " from " +
             name + ")";
  else if (message.starts_with("the answer "))
    detail = "the answer from " + name + message.substr(std::string_view("the answer").size());
  else
    detail = message + " (" + name + ")";
  return status;
}

}  // namespace getdss
