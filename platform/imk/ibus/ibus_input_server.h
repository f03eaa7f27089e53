#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/imk/server.h"
#include "platform/imk/system_candidates.h"

namespace quillix::imk {

// The input method server as an IBus component: it connects to the user's
// IBus daemon, takes the component's bus name and offers one engine, whose
// objects it serves through the server's controllers. IBus is serviced by
// the thread's GLib main context (the application's event loop).
class IBusInputServer {
 public:
  struct Component {
    // The component's bus name: the bundle identifier.
    std::string name;
    // The one engine's name: the connection name.
    std::string engine;
    std::string displayName;
    std::string version;
  };

  enum class Start {
    serving,
    // Another process holds the component's name.
    alreadyServed,
    unavailable,
  };

  IBusInputServer(Component component, std::function<double()> primaryScreenHeight);
  ~IBusInputServer();
  IBusInputServer(const IBusInputServer&) = delete;
  IBusInputServer& operator=(const IBusInputServer&) = delete;

  // The lookup table as the process's system candidate panel.
  SystemCandidates& systemCandidates();

  // Connects and takes the name. Started by the daemon (`startedByIBus`),
  // the daemon knows the component from its file; started by hand, the
  // component is registered with the daemon for this connection.
  Start start(Server& server, bool startedByIBus);
  // Whether a focused field asks for secure input; false without focus.
  bool focusedSecureInput() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillix::imk
