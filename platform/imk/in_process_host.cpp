#include "platform/imk/in_process_host.h"

namespace quillix::imk {

InProcessHost::InProcessHost(Server& server) : server_(server) {
  if (auto* panel = server_.systemCandidates()) {
    panel->selected = [this](const std::string& text) {
      if (controller_) controller_->candidateSelected(text);
    };
  }
}

InProcessHost::~InProcessHost() {
  blur();
  if (auto* panel = server_.systemCandidates()) panel->selected = nullptr;
}

void InProcessHost::focus(TextClient& client, const std::string& connection) {
  blur();
  controller_ = server_.controllerFor(connection.empty() ? client.identity() : connection, &client);
  if (!controller_) return;
  focused_ = &client;
  controller_->activateServer(&client);
}

void InProcessHost::blur() {
  if (!controller_) return;
  auto controller = std::move(controller_);
  auto* client = focused_;
  controller_ = nullptr;
  focused_ = nullptr;
  controller->deactivateServer(client);
}

bool InProcessHost::key(std::uint32_t keySymbol, std::uint32_t modifiers) {
  const auto event = translateKey(keySymbol, modifiers);
  return event && key(*event);
}

bool InProcessHost::key(const KeyEvent& event) {
  if (!controller_ || !focused_) return false;
  // Held across the call: the controller may blur the client itself.
  const auto controller = controller_;
  return controller->inputText(event.text, event.keyCode, event.flags, focused_);
}

void InProcessHost::forget(TextClient& client, const std::string& connection) {
  if (focused_ == &client) blur();
  server_.dropClient(connection.empty() ? client.identity() : connection);
}

}  // namespace quillix::imk
