#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/imk/controller.h"
#include "platform/imk/system_candidates.h"

namespace quillix::imk {

class Server;

// Makes the controller of a new client.
struct ControllerFactory {
  std::string className;
  std::function<std::shared_ptr<Controller>(Server& server, TextClient* client)> make;
};

// The input method server of one connection name: it makes one controller
// per client with its factory and holds the process's system candidate
// panel. Main thread.
class Server {
 public:
  Server(std::string connectionName, ControllerFactory factory, SystemCandidates* systemCandidates = nullptr);

  const std::string& connectionName() const { return connectionName_; }
  const std::string& controllerClassName() const { return factory_.className; }
  SystemCandidates* systemCandidates() const { return systemCandidates_; }

  // The client's controller, made at its first use; none when the factory
  // made none.
  std::shared_ptr<Controller> controllerFor(const std::string& clientIdentity, TextClient* client);
  // The client went away: its controller is released.
  void dropClient(const std::string& clientIdentity);

 private:
  std::string connectionName_;
  ControllerFactory factory_;
  SystemCandidates* systemCandidates_;
  std::map<std::string, std::shared_ptr<Controller>> controllers_;
};

}  // namespace quillix::imk
