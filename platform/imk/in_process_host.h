#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/imk/key_translation.h"
#include "platform/imk/server.h"

namespace quillix::imk {

// A host inside the process: it gives the server's controllers the focus,
// the keys and the system candidate panel's choices of its text clients, on
// the main thread. A connection names one controller: by default each
// client object is its own connection, and clients focused under one
// connection name share its controller.
class InProcessHost {
 public:
  explicit InProcessHost(Server& server);
  ~InProcessHost();
  InProcessHost(const InProcessHost&) = delete;
  InProcessHost& operator=(const InProcessHost&) = delete;

  // The client gains the focus: the focused client loses it first.
  // `connection` names the controller the client talks to (empty: its own).
  void focus(TextClient& client, const std::string& connection = "");
  // The focused client loses the focus.
  void blur();
  // An X11 key of the focused client: whether the input method took it.
  // Keys without a key code and keys without a focused client are the
  // application's.
  bool key(std::uint32_t keySymbol, std::uint32_t modifiers);
  bool key(const KeyEvent& event);
  // The client is gone: it is blurred first when focused.
  void forget(TextClient& client, const std::string& connection = "");

  TextClient* focused() const { return focused_; }
  std::shared_ptr<Controller> focusedController() const { return controller_; }

 private:
  Server& server_;
  TextClient* focused_ = nullptr;
  std::shared_ptr<Controller> controller_;
};

}  // namespace quillix::imk
