/// @brief CCurlTransport: one libcurl easy handle per request.
#include "core/CCurlTransport.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <string_view>
#include <thread>

namespace {

// Sends a request through libcurl with a fresh handle for each attempt and passes the reply to the
// answer object as it arrives. Perform sets the handle up; during the transfer OnHeader picks out
// the final head and OnBody forwards the bytes, both working on one Transfer, whose Open announces
// the status and content type once, before any body. What the callbacks record there decides
// afterwards whether Perform reports success, throws a kept exception, tries again or reports a
// failure. Only failed connections are tried again.
void GlobalInit() {
  // Once per process, before the first handle; never undone (other threads
  // may still use their handles while the process ends).
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, independent of the locale: 'C' (67) becomes 'c' (99).
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The result is a view into the caller's buffer, so it must be copied before that buffer goes
// away.
std::string_view TrimHeaderValue(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  return v;
}

// One attempt of a request: tells the answer when the final head is there
// and hands it the body. Exceptions of the answer are kept here and thrown
// again once libcurl has returned, since they must not cross its C frames.
struct Transfer {
  Transfer(CHttpAnswer& a, CURL* c) : answer(a), curl(c) {}

  void Open() {
    if (opened) return;
    // Set before the call to Opened, so that an exception thrown there cannot lead to a second
    // announcement.
    opened = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer.Opened(status, contentType);
  }

  CHttpAnswer& answer;
  CURL* curl;
  bool opened = false;
  bool stopped = false;
  bool sawLocation = false;
  std::string contentType;
  std::exception_ptr error;
};

// Called by libcurl for each head line, including the empty one that ends a head. Returning
// anything but the full length makes libcurl abort the transfer, which is how an exception ends
// it.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  try {
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
      // A new head: an interim answer or a redirection came before it.
      t->contentType.clear();
      t->sawLocation = false;
    } else if (line.empty()) {
      long status = 0;
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
      bool interim = status >= 100 && status < 200;
      // A 302 with a Location is passed over, because the head of the next answer follows; a 304
      // without one is final and is announced.
      bool followed = status >= 300 && status < 400 && t->sawLocation;
      if (!interim && !followed) t->Open();
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view name = line.substr(0, colon);
      if (SameNameIgnoringCase(name, "content-type")) t->contentType = TrimHeaderValue(line.substr(colon + 1));
      if (SameNameIgnoringCase(name, "location")) t->sawLocation = true;
    }
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  try {
    t->Open();
    // A refusal by the answer ends the transfer with CURLE_WRITE_ERROR; the stopped flag lets
    // Perform tell this wanted end from a real write failure.
    if (!t->answer.Body(data, length)) {
      t->stopped = true;
      return 0;
    }
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
  return length;
}

// A POST address must split into its parts, each of a bounded length.
bool SplitsIntoParts(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  // With no flags set, libcurl refuses an address without a scheme instead of guessing one.
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  const CURLUPart parts[] = {CURLUPART_HOST, CURLUPART_PORT, CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_PATH};
  for (CURLUPart part : parts) {
    if (!ok) break;
    char* value = nullptr;
    // A missing port, user name or password is no error; only the host must be there. A part of
    // 255 characters passes, one of 256 fails.
    if (curl_url_get(u, part, &value, 0) == CURLUE_OK) {
      ok = std::char_traits<char>::length(value) <= CCurlTransport::kMaxAddressPart;
      curl_free(value);
    } else if (part == CURLUPART_HOST) {
      ok = false;
    }
  }
  curl_url_cleanup(u);
  return ok;
}

}  // namespace

CCurlTransport::CCurlTransport() = default;

CCurlTransport::CCurlTransport(Settings settings) : m_settings(std::move(settings)) {}

// One instance can serve several threads, since Perform only reads the settings and keeps the
// state of a transfer in local variables.
CCurlTransport& CCurlTransport::Default() {
  static CCurlTransport transport;
  return transport;
}

namespace {

// Whatever has no value of its own, such as a certificate failure or too many redirections,
// becomes kOther.
EHttpFailure FailureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return EHttpFailure::kBadAddress;
    case CURLE_COULDNT_RESOLVE_HOST: return EHttpFailure::kHostNotFound;
    case CURLE_COULDNT_CONNECT: return EHttpFailure::kRefused;
    case CURLE_OPERATION_TIMEDOUT: return EHttpFailure::kTimedOut;
    default: return EHttpFailure::kOther;
  }
}

}  // namespace

bool CCurlTransport::Perform(const CHttpRequest& request, CHttpAnswer& answer) {
  GlobalInit();
  if (request.bPost && !SplitsIntoParts(request.strURL)) {
    answer.NoAnswer(EHttpFailure::kBadAddress);
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      answer.NoAnswer(EHttpFailure::kOther);
      return false;
    }
    Transfer transfer(answer, curl);
    curl_slist* headers = nullptr;

    curl_easy_setopt(curl, CURLOPT_URL, request.strURL.c_str());
    // Keeps libcurl from using signals for its timeouts, which is not safe in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_settings.nMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_settings.nConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_settings.nLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_settings.nLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.strCAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_settings.strCAFile.c_str());
    // Without this, OnHeader would also see a proxy's reply to CONNECT and announce its 200 as the
    // final answer.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (request.bPost) {
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
      // An empty value removes the "Expect: 100-continue" header that libcurl may add to larger
      // posts, and with it the wait for the server's go-ahead.
      headers = curl_slist_append(headers, "Expect:");
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.strBody.size()));
      // libcurl keeps the pointer without copying the body, so the request must stay unchanged
      // until the transfer ends. The explicit size lets the body contain null bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.strBody.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    // A transfer that the answer itself cut short counts as answered.
    bool answered = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.stopped);
    if (answered && !transfer.error) {
      try {
        transfer.Open();  // an answer without a head line of its own, or an empty one
      } catch (...) {
        transfer.error = std::current_exception();
      }
    }
    curl_off_t connectTime = 0;
    // Must be read before the handle is freed. It stays 0 when no connection was made, which
    // separates a connect timeout from a stalled transfer.
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // Thrown only now, when the handle and the header list have been released.
    if (transfer.error) std::rethrow_exception(transfer.error);
    if (answered) return true;

    // Another attempt is allowed only while the answer has been told nothing, so it never sees two
    // beginnings.
    bool connectFailed = !transfer.opened && (rc == CURLE_COULDNT_CONNECT ||
                                              (rc == CURLE_OPERATION_TIMEDOUT && connectTime == 0));
    // With nConnectRetries at 2, attempts 0 and 1 are followed by a pause and another try, and
    // attempt 2 reports the failure: three tries in all.
    if (!connectFailed || attempt >= m_settings.nConnectRetries) {
      answer.NoAnswer(FailureOf(rc));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.nRetryDelayMs));
  }
}
