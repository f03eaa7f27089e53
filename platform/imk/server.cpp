#include "platform/imk/server.h"

#include <utility>

namespace quillix::imk {

Server::Server(std::string connectionName, ControllerFactory factory, SystemCandidates* systemCandidates)
    : connectionName_(std::move(connectionName)), factory_(std::move(factory)), systemCandidates_(systemCandidates) {}

std::shared_ptr<Controller> Server::controllerFor(const std::string& clientIdentity, TextClient* client) {
  if (const auto found = controllers_.find(clientIdentity); found != controllers_.end()) return found->second;
  auto controller = factory_.make ? factory_.make(*this, client) : nullptr;
  if (controller) controllers_.emplace(clientIdentity, controller);
  return controller;
}

void Server::dropClient(const std::string& clientIdentity) {
  auto node = controllers_.extract(clientIdentity);
  // Released outside the map, so a controller's teardown may reach the server.
  node = {};
}

}  // namespace quillix::imk
