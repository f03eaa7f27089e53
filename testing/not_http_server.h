#pragma once

#include <string>
#include <thread>

namespace quillix::testing {

// Answers one connection on 127.0.0.1 with bytes that are no HTTP reply,
// waiting at most 5 s for it.
class NotHttpServer {
 public:
  NotHttpServer();
  ~NotHttpServer();
  NotHttpServer(const NotHttpServer&) = delete;
  NotHttpServer& operator=(const NotHttpServer&) = delete;

  // "http://127.0.0.1:port".
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quillix::testing
