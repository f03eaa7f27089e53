#include "platform/imk/ibus/ibus_host.h"

#include <algorithm>

#include "platform/imk/key_translation.h"
#include "platform/imk/secure_event_input.h"

namespace quillix::imk {
namespace {

// The client name IBus gives its placeholder context.
constexpr std::string_view placeholderClient = "fake";

std::string objectPathOf(IBusEngine* engine) {
  const char* path = ibus_service_get_object_path(IBUS_SERVICE(engine));
  return path != nullptr ? path : "";
}

IBusProperty* propertyOf(const MenuItem& item) {
  return ibus_property_new(item.identifier.c_str(), item.checkable ? PROP_TYPE_TOGGLE : PROP_TYPE_NORMAL,
                           ibus_text_new_from_string(item.title.c_str()), nullptr, nullptr, item.enabled ? TRUE : FALSE,
                           TRUE, item.checked ? PROP_STATE_CHECKED : PROP_STATE_UNCHECKED, nullptr);
}

// Menus of the same items in the same order, whatever their states.
bool sameItems(const std::vector<MenuItem>& one, const std::vector<MenuItem>& other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](const MenuItem& a, const MenuItem& b) {
    return a.identifier == b.identifier && a.checkable == b.checkable;
  });
}

}  // namespace

IBusHost::IBusHost(Server& server, IBusLookupCandidates& candidates, std::function<double()> primaryScreenHeight)
    : server_(server), candidates_(candidates), primaryScreenHeight_(std::move(primaryScreenHeight)) {
  candidates_.selected = [this](const std::string& text) {
    for (auto& [engine, record] : engines_) {
      if (record.focus && record.focus->client) {
        if (auto controller = controllerOf(*record.focus->client)) controller->candidateSelected(text);
        return;
      }
    }
  };
}

IBusHost::~IBusHost() {
  candidates_.selected = nullptr;
  for (auto& entry : engines_) endFocus(entry.second);
}

IBusHost::EngineRecord& IBusHost::record(IBusEngine* engine) { return engines_[engine]; }

IBusContextClient* IBusHost::focusedClient(IBusEngine* engine) {
  const auto found = engines_.find(engine);
  if (found == engines_.end() || !found->second.focus) return nullptr;
  return found->second.focus->client.get();
}

std::shared_ptr<Controller> IBusHost::controllerOf(IBusContextClient& client) {
  return server_.controllerFor(client.identity(), &client);
}

void IBusHost::registerMenu(IBusEngine* engine, Focus& focus, Controller& controller) {
  auto items = controller.menu();
  if (focus.menu == items) return;
  if (focus.menu && sameItems(*focus.menu, items)) {
    // Only a state changed (a composition starts or ends): the changed
    // items alone, not the whole menu again.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == (*focus.menu)[i]) continue;
      IBusProperty* property = propertyOf(items[i]);
      g_object_ref_sink(property);
      ibus_engine_update_property(engine, property);
      g_object_unref(property);
    }
  } else {
    IBusPropList* list = ibus_prop_list_new();
    g_object_ref_sink(list);
    for (const auto& item : items) ibus_prop_list_append(list, propertyOf(item));
    ibus_engine_register_properties(engine, list);
    g_object_unref(list);
  }
  focus.menu = std::move(items);
}

bool IBusHost::focusedSecureInput() {
  for (auto& [engine, record] : engines_) {
    if (record.focus && record.focus->client && record.focus->client->secureEventInput()) return true;
  }
  return false;
}

void IBusHost::endFocus(EngineRecord& record) {
  if (!record.focus) return;
  setSecureEventInput(false);
  auto focus = std::move(record.focus);
  auto& client = *focus->client;
  // IBus has put the shown composition into the field already; what the
  // controller does now would reach the next field or arrive twice.
  client.holdOutput(true);
  candidates_.setEngine(nullptr);
  if (auto controller = controllerOf(client)) controller->deactivateServer(&client);
  server_.dropClient(client.identity());
}

void IBusHost::focusIn(IBusEngine* engine, const char* objectPath, const char* clientName) {
  auto& engineRecord = record(engine);
  const std::string context = objectPath[0] != '\0' ? objectPath : "engine:" + objectPathOf(engine);
  if (engineRecord.focus && engineRecord.focus->context == context) return;
  endFocus(engineRecord);
  if (clientName == placeholderClient) return;

  auto focus = std::make_unique<Focus>();
  focus->context = context;
  focus->client = std::make_unique<IBusContextClient>(engine, engineRecord.state, clientName);
  auto& client = *focus->client;
  engineRecord.focus = std::move(focus);
  setSecureEventInput(client.secureEventInput());
  candidates_.setEngine(engine);
  // Asks the daemon to forward the context's surrounding text.
  ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
  if (auto controller = controllerOf(client)) {
    controller->activateServer(&client);
    registerMenu(engine, *engineRecord.focus, *controller);
  }
}

void IBusHost::focusOut(IBusEngine* engine, const char* objectPath) {
  const auto found = engines_.find(engine);
  if (found == engines_.end() || !found->second.focus) return;
  if (objectPath[0] != '\0' && found->second.focus->context != objectPath) return;
  endFocus(found->second);
}

void IBusHost::reset(IBusEngine* engine) {
  auto* client = focusedClient(engine);
  if (client == nullptr) return;
  // IBus has committed the shown composition itself.
  client->markedTextCommittedByIBus();
  const bool tableShown = candidates_.visible();
  client->holdOutput(true);
  candidates_.setEngine(nullptr);
  if (auto controller = controllerOf(*client)) controller->commitComposition(client);
  client->holdOutput(false);
  candidates_.setEngine(engine);
  // The rows of the committed composition are gone.
  if (tableShown) ibus_engine_hide_lookup_table(engine);
}

void IBusHost::enable(IBusEngine* engine) { ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr); }

bool IBusHost::processKey(IBusEngine* engine, guint keyval, guint, guint state) {
  if ((state & IBUS_RELEASE_MASK) != 0) return false;
  auto* client = focusedClient(engine);
  if (client == nullptr) return false;
  // IBus reports the modifiers before the key; Caps Lock's own press comes
  // with the lock as it is after the toggle.
  if (keyval == IBUS_KEY_Caps_Lock) state ^= IBUS_LOCK_MASK;
  const auto event = translateKey(keyval, state);
  if (!event) return false;
  candidates_.setEngine(engine);
  auto controller = controllerOf(*client);
  if (!controller) return false;
  const bool handled = controller->inputText(event->text, event->keyCode, event->flags, client);
  const auto& focus = record(engine).focus;
  if (handled && focus) registerMenu(engine, *focus, *controller);
  return handled;
}

void IBusHost::propertyActivate(IBusEngine* engine, const char* name) {
  auto* client = focusedClient(engine);
  if (client == nullptr) return;
  candidates_.setEngine(engine);
  auto controller = controllerOf(*client);
  if (!controller) return;
  controller->menuItemChosen(name);
  if (const auto& focus = record(engine).focus) registerMenu(engine, *focus, *controller);
}

void IBusHost::setCursorLocation(IBusEngine* engine, int x, int y, int width, int height) {
  auto& state = record(engine).state;
  // (0, 0) is what clients send when they know no caret; Wayland gives
  // engines only relative locations, which arrive the same way.
  if (x == 0 && y == 0) {
    state.caret.reset();
    return;
  }
  const double top = primaryScreenHeight_ ? primaryScreenHeight_() : 0;
  state.caret = Rect{static_cast<double>(x), top - static_cast<double>(y) - static_cast<double>(height),
                     static_cast<double>(width), static_cast<double>(height)};
}

void IBusHost::setSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
  auto* client = focusedClient(engine);
  if (client == nullptr || text == nullptr) return;
  const char* content = ibus_text_get_text(text);
  client->replaceSurrounding(content != nullptr ? content : "", cursor, anchor);
}

void IBusHost::setContentType(IBusEngine* engine, guint purpose, guint) {
  auto& engineRecord = record(engine);
  engineRecord.state.purpose = purpose;
  if (engineRecord.focus) setSecureEventInput(engineRecord.focus->client->secureEventInput());
}

void IBusHost::setCapabilities(IBusEngine* engine, guint capabilities) {
  record(engine).state.capabilities = capabilities;
}

void IBusHost::candidateClicked(IBusEngine* engine, guint index) {
  if (focusedClient(engine) == nullptr) return;
  candidates_.setEngine(engine);
  candidates_.clicked(index);
}

void IBusHost::moveTable(IBusEngine* engine, void (IBusLookupCandidates::*move)()) {
  if (focusedClient(engine) == nullptr) return;
  candidates_.setEngine(engine);
  (candidates_.*move)();
}

void IBusHost::pageUp(IBusEngine* engine) { moveTable(engine, &IBusLookupCandidates::pageUp); }
void IBusHost::pageDown(IBusEngine* engine) { moveTable(engine, &IBusLookupCandidates::pageDown); }
void IBusHost::cursorUp(IBusEngine* engine) { moveTable(engine, &IBusLookupCandidates::cursorUp); }
void IBusHost::cursorDown(IBusEngine* engine) { moveTable(engine, &IBusLookupCandidates::cursorDown); }

void IBusHost::engineGone(IBusEngine* engine) {
  const auto found = engines_.find(engine);
  if (found == engines_.end()) return;
  endFocus(found->second);
  engines_.erase(found);
}

}  // namespace quillix::imk
