#include "testing/loopback_https_server.h"

#include <httplib.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/http/testing/trusted_authority.h"

namespace quillix::testing {
namespace {

constexpr std::size_t requestBodyCap = 4 * 1024 * 1024;
// Where a request's "Content-Encoding" waits while its body is read.
constexpr const char* setAsideEncoding = "X-Loopback-Set-Aside-Content-Encoding";

std::string reversedMembers(const std::string& body) {
  const auto object = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!object.is_object()) return body;
  nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) reversed[*key] = object[*key];
  return reversed.dump();
}

}  // namespace

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificateAuthority& authority,
                                         const ServerCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificate.c_str(), certificate.privateKey.c_str())),
      secure_(true) {
  start(authority);
}

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificateAuthority& authority)
    : server_(std::make_unique<httplib::Server>()), secure_(false) {
  start(authority);
}

void LoopbackHttpsServer::start(const TestCertificateAuthority& authority) {
  http::testing::trustOnlyAuthority(authority.authorityFile().string());
  setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
  setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
  if (!server_->is_valid()) throw std::runtime_error("loopback server: invalid certificate");
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  server_->set_keep_alive_timeout(1);  // stopping waits for idle kept-alive connections
  server_->set_keep_alive_max_count(1000000);
  server_->set_payload_max_length(requestBodyCap);
  server_->set_tcp_nodelay(true);
  // Bodies reach the handlers as sent: the server library would inflate a
  // compressed body first, so its encoding is set aside until it is read.
  server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    auto& headers = const_cast<httplib::Request&>(request).headers;
    const auto encoding = headers.find("Content-Encoding");
    if (encoding != headers.end()) {
      const std::string value = encoding->second;
      headers.erase(encoding);
      headers.emplace(setAsideEncoding, value);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });  // a head and a body written apart must not wait for an acknowledgement
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Stopping works only once the loop runs; wait for it, bounded.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server_->is_running()) throw std::runtime_error("loopback server: did not start");
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  thread_.join();
}

std::string LoopbackHttpsServer::baseUrl() const {
  return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void LoopbackHttpsServer::route(const std::string& method, const std::string& pattern, Handler handler) {
  {
    std::lock_guard guard(lock_);
    routes_.try_emplace(pattern);
  }
  auto serveIt = [this, pattern, handler](const httplib::Request& request, httplib::Response& response) {
    serve(pattern, handler, &request, &response);
  };
  if (method == "GET") server_->Get(pattern, serveIt);
  else if (method == "POST") server_->Post(pattern, serveIt);
  else if (method == "PUT") server_->Put(pattern, serveIt);
  else if (method == "DELETE") server_->Delete(pattern, serveIt);
  else throw std::invalid_argument("loopback server: method " + method);
}

void LoopbackHttpsServer::inject(const std::string& pattern, Fault fault) {
  std::lock_guard guard(lock_);
  routes_[pattern].fault = std::move(fault);
}

void LoopbackHttpsServer::clearFault(const std::string& pattern) { inject(pattern, Fault{}); }

std::vector<LoggedRequest> LoopbackHttpsServer::log() const {
  std::lock_guard guard(lock_);
  return log_;
}

void LoopbackHttpsServer::clearLog() {
  std::lock_guard guard(lock_);
  log_.clear();
}

bool LoopbackHttpsServer::waitUnlessStopping(std::chrono::milliseconds delay) {
  std::unique_lock guard(lock_);
  return !stopped_.wait_for(guard, delay, [this] { return stopping_; });
}

void LoopbackHttpsServer::serve(const std::string& pattern, const Handler& handler, const void* requestPointer,
                                void* responsePointer) {
  const auto& request = *static_cast<const httplib::Request*>(requestPointer);
  auto& response = *static_cast<httplib::Response*>(responsePointer);
  LoggedRequest logged{request.method, request.path, {}, request.body, 0};
  for (const auto& [name, value] : request.headers) {
    if (name == setAsideEncoding) {
      logged.headers.emplace("Content-Encoding", value);
    } else if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
      logged.headers.emplace(name, value);
    }
  }
  std::size_t entry = 0;
  {
    std::lock_guard guard(lock_);
    entry = log_.size();
    log_.push_back(logged);
  }
  Reply reply = handler(logged);
  Fault fault;
  {
    std::lock_guard guard(lock_);
    RouteState& state = routes_[pattern];
    if (!state.firstAnswer) state.firstAnswer = reply.body;
    fault = state.fault;
    if (fault.replayFirstAnswer) reply.body = *state.firstAnswer;
  }
  if (fault.delay && !waitUnlessStopping(*fault.delay)) return;
  if (fault.status) reply.status = *fault.status;
  if (fault.body) reply.body = *fault.body;
  if (fault.bodyOfSize) reply.body.assign(*fault.bodyOfSize, 'a');
  if (fault.reorderKeys) reply.body = reversedMembers(reply.body);
  if (fault.flipByte && *fault.flipByte < reply.body.size()) reply.body[*fault.flipByte] ^= 0x01;
  response.status = reply.status;
  if (fault.redirectTo) {
    response.status = fault.status.value_or(302);
    response.set_header("Location", *fault.redirectTo);
  }
  {
    std::lock_guard guard(lock_);
    log_[entry].replyBodyBytes = reply.body.size();
  }
  if (fault.declaredLength) {
    auto body = std::make_shared<std::string>(reply.body);
    response.set_content_provider(*fault.declaredLength, reply.contentType,
                                  [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
                                    return offset < body->size();
                                  });
  } else if (fault.chunked) {
    auto body = std::make_shared<std::string>(reply.body);
    response.set_chunked_content_provider(reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
      constexpr std::size_t piece = 64 * 1024;
      if (offset < body->size()) {
        sink.write(body->data() + offset, std::min(piece, body->size() - offset));
      } else {
        sink.done();
      }
      return true;
    });
  } else {
    response.set_content(reply.body, reply.contentType);
  }
}

}  // namespace quillix::testing
