#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_certificate_authority.h"

namespace httplib {
class Server;
}

namespace quillix::testing {

// One request as the server received it.
struct LoggedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;  // as sent, compressed bodies not inflated
  std::size_t replyBodyBytes = 0;  // the body bytes the server answered with
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// Ways a route's answer can be spoiled; every field left empty changes nothing.
struct Fault {
  std::optional<int> status{};
  std::optional<std::string> body{};          // replaces the answer's body
  std::optional<std::size_t> bodyOfSize{};    // a body of this many bytes instead
  std::optional<std::uint64_t> declaredLength{};  // declared, whatever is sent; the connection then closes
  bool chunked = false;                     // no declared length
  std::optional<std::string> redirectTo{};    // this Location, with 302 unless `status` is set
  std::optional<std::chrono::milliseconds> delay{};  // before answering; ended early when the server stops
  std::optional<std::size_t> flipByte{};      // of the body, at this index
  bool replayFirstAnswer = false;           // the body this route gave its first request
  bool reorderKeys = false;                 // the answer object's members in reverse order
};

// An HTTPS server of ours on 127.0.0.1 and a free port, running until it is
// destroyed. Without a certificate it speaks plain HTTP, for callers that
// allow loopback HTTP. Making one makes every lane trust the test authority
// alone and keeps every request to loopback hosts off any proxy.
class LoopbackHttpsServer {
 public:
  using Handler = std::function<Reply(const LoggedRequest&)>;

  LoopbackHttpsServer(const TestCertificateAuthority& authority, const ServerCertificate& certificate);
  explicit LoopbackHttpsServer(const TestCertificateAuthority& authority);  // plain HTTP
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:port" (or "http://…").
  std::string baseUrl() const;

  // `pattern` is a regular expression over the whole path; unknown paths answer 404.
  void route(const std::string& method, const std::string& pattern, Handler handler);
  void inject(const std::string& pattern, Fault fault);
  void clearFault(const std::string& pattern);

  std::vector<LoggedRequest> log() const;
  void clearLog();

 private:
  struct RouteState {
    Fault fault;
    std::optional<std::string> firstAnswer;
  };

  void start(const TestCertificateAuthority& authority);
  void serve(const std::string& pattern, const Handler& handler, const void* request, void* response);
  bool waitUnlessStopping(std::chrono::milliseconds delay);

  std::unique_ptr<httplib::Server> server_;
  bool secure_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex lock_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<LoggedRequest> log_;
  std::map<std::string, RouteState> routes_;
};

}  // namespace quillix::testing
