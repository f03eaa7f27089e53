#include "platform/http/http_session.h"

#include <curl/curl.h>

#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/http/http_error.h"
#include "platform/http/task_metrics.h"
#include "platform/http/trust_store.h"

namespace quillix::http {
namespace {

void initialiseCurlOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

HttpError errorOf(CURLcode code) {
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::cancelled;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::couldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpError::tls;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::notHttp;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpError::brokenStream;
    default:
      return HttpError::other;
  }
}

// One exchange while it runs; owned by the waiting caller.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  const HttpReceiver* receiver = nullptr;
  const CancellationToken* cancellation = nullptr;
  bool headSeen = false;
  bool stoppedByReceiver = false;
  CURLcode result = CURLE_OK;
  std::promise<void> finished;

  ~Transfer() {
    curl_slist_free_all(headers);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  bool cancelled() const { return cancellation != nullptr && cancellation->cancelled(); }
};

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  if (transfer.cancelled()) return 0;
  const std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;  // an interim reply; the final head follows
  curl_off_t declared = -1;
  curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  HttpResponseHead head{static_cast<int>(status), std::nullopt};
  if (declared >= 0) head.declaredLength = static_cast<std::uint64_t>(declared);
  transfer.headSeen = true;
  if (!transfer.receiver->head(head)) {
    transfer.stoppedByReceiver = true;
    return 0;
  }
  return length;
}

std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  if (transfer.cancelled()) return 0;
  if (!transfer.receiver->body(ByteView(reinterpret_cast<const std::uint8_t*>(data), length))) {
    transfer.stoppedByReceiver = true;
    return 0;
  }
  return length;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->cancelled() ? 1 : 0;
}

TaskMetrics metricsOf(CURL* easy) {
  TaskMetrics metrics;
  long requestSize = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
  if (requestSize <= 0) return metrics;  // the request never went out
  curl_off_t uploaded = 0, downloaded = 0;
  long headerSize = 0, connects = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerSize);
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
  // The request size counts the header and the body sent with it.
  metrics.transactions.push_back({requestSize - uploaded, uploaded, headerSize, downloaded,
                                  FetchType::networkLoad, connects == 0});
  return metrics;
}

}  // namespace

struct HttpSession::Engine {
  InputNetworkLane lane;
  std::chrono::milliseconds limit;
  CURLM* multi = nullptr;
  std::mutex lock;
  std::deque<Transfer*> waiting;
  bool stopping = false;
  std::thread worker;

  Engine(InputNetworkLane laneValue, std::chrono::milliseconds limitValue) : lane(laneValue), limit(limitValue) {
    initialiseCurlOnce();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 2L);
    worker = std::thread([this] { run(); });
  }

  ~Engine() {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    worker.join();
    curl_multi_cleanup(multi);
  }

  void submit(Transfer& transfer) {
    {
      std::lock_guard guard(lock);
      waiting.push_back(&transfer);
    }
    curl_multi_wakeup(multi);
  }

  void run() {
    int running = 0;
    // The transfers added to `multi` and not finished yet; worker thread only.
    std::vector<Transfer*> active;
    for (;;) {
      {
        std::lock_guard guard(lock);
        if (stopping && running == 0 && waiting.empty()) return;
        for (Transfer* transfer : waiting) {
          curl_multi_add_handle(multi, transfer->easy);
          active.push_back(transfer);
        }
        waiting.clear();
      }
      // A cancel wakes the poll below; the transfer ends here without
      // waiting for curl to look at it again.
      std::erase_if(active, [&](Transfer* transfer) {
        if (!transfer->cancelled()) return false;
        finish(*transfer, CURLE_ABORTED_BY_CALLBACK);
        return true;
      });
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        std::erase(active, transfer);
        finish(*transfer, message->data.result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  void finish(Transfer& transfer, CURLcode result) {
    transfer.result = result;
    curl_multi_remove_handle(multi, transfer.easy);
    InputNetworkMetrics::record(metricsOf(transfer.easy), lane);
    transfer.finished.set_value();
  }

  void wake() { curl_multi_wakeup(multi); }
};

HttpSession::HttpSession(InputNetworkLane lane, std::chrono::milliseconds wholeExchangeLimit)
    : engine_(std::make_unique<Engine>(lane, wholeExchangeLimit)) {}

HttpSession::~HttpSession() = default;

InputNetworkLane HttpSession::lane() const { return engine_->lane; }

void HttpSession::perform(const HttpRequest& request, const HttpReceiver& receiver) const {
  Transfer transfer;
  transfer.receiver = &receiver;
  transfer.cancellation = request.cancellation;
  if (transfer.cancelled()) throw HttpFailure(HttpError::cancelled, CURLE_ABORTED_BY_CALLBACK);
  transfer.easy = curl_easy_init();
  CURL* easy = transfer.easy;
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(engine_->limit.count()));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::optional<std::string> authority = trustedAuthorityFile();
  if (authority) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, authority->c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  if (request.silenceLimit) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.silenceLimit->count()));
  }
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method != "GET" || !request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }
  // No "Expect: 100-continue" round trip: the body always follows the head.
  transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  for (const auto& [name, value] : request.headers) {
    transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);

  std::future<void> finished = transfer.finished.get_future();
  std::optional<CancellationToken::Subscription> wakeOnCancel;
  if (request.cancellation != nullptr) wakeOnCancel.emplace(request.cancellation->onCancel([this] { engine_->wake(); }));
  engine_->submit(transfer);
  finished.wait();

  if (transfer.stoppedByReceiver) return;
  if (transfer.cancelled()) throw HttpFailure(HttpError::cancelled, transfer.result);
  if (transfer.result != CURLE_OK) throw HttpFailure(errorOf(transfer.result), transfer.result);
}

}  // namespace quillix::http
