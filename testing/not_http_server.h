#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillix::testing {

// Answers one connection on 127.0.0.1 with bytes that are no HTTP reply.
class NotHttpServer {
 public:
  NotHttpServer() {
    setenv("NO_PROXY", "127.0.0.1", 1);  // the request must stay on this machine
    setenv("no_proxy", "127.0.0.1", 1);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("not-http server");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 5000) != 1) return;
      const int connection = accept(listener_, nullptr, nullptr);
      char request[4096];
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 5000) == 1) (void)read(connection, request, sizeof request);
      const char reply[] = "\x01\x02 no status line here\r\n\r\n";
      (void)write(connection, reply, sizeof reply - 1);
      close(connection);
    });
  }
  ~NotHttpServer() {
    thread_.join();
    close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quillix::testing
