#include "testing/ibus/ibus_test_context.h"

#include <poll.h>

#include <stdexcept>

namespace quillix::testing {
namespace {

std::string textOf(IBusText* text) {
  const char* value = text != nullptr ? ibus_text_get_text(text) : nullptr;
  return value != nullptr ? value : "";
}

void onCommit(IBusInputContext*, IBusText* text, IBusTestContext* self) { self->commits.push_back(textOf(text)); }

void onPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, IBusTestContext* self) {
  self->preedit = {textOf(text), cursor, visible != FALSE};
}

void onPreeditWithMode(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, guint,
                       IBusTestContext* self) {
  onPreedit(nullptr, text, cursor, visible, self);
}

void onHidePreedit(IBusInputContext*, IBusTestContext* self) { self->preedit.visible = false; }

void onTable(IBusInputContext*, IBusLookupTable* table, gboolean visible, IBusTestContext* self) {
  IBusTestContext::LookupTable rows;
  const guint count = ibus_lookup_table_get_number_of_candidates(table);
  for (guint i = 0; i < count; ++i) rows.candidates.push_back(textOf(ibus_lookup_table_get_candidate(table, i)));
  for (guint i = 0; ibus_lookup_table_get_label(table, i) != nullptr; ++i) {
    rows.labels.push_back(textOf(ibus_lookup_table_get_label(table, i)));
  }
  rows.pageSize = ibus_lookup_table_get_page_size(table);
  rows.cursor = ibus_lookup_table_get_cursor_pos(table);
  rows.visible = visible != FALSE;
  self->table = std::move(rows);
  ++self->tableUpdates;
}

void onShowTable(IBusInputContext*, IBusTestContext* self) { self->table.visible = true; }
void onHideTable(IBusInputContext*, IBusTestContext* self) { self->table.visible = false; }

void onForward(IBusInputContext*, guint keyval, guint, guint state, IBusTestContext* self) {
  if ((state & IBUS_RELEASE_MASK) == 0) self->forwardedPresses.push_back(keyval);
}

void onDelete(IBusInputContext*, gint offset, guint count, IBusTestContext* self) {
  self->deletions.push_back({offset, count});
}

IBusTestContext::Property propertyOf(IBusProperty* property) {
  return {ibus_property_get_key(property), textOf(ibus_property_get_label(property)),
          ibus_property_get_sensitive(property) != FALSE, ibus_property_get_state(property) == PROP_STATE_CHECKED};
}

void onProperties(IBusInputContext*, IBusPropList* list, IBusTestContext* self) {
  std::vector<IBusTestContext::Property> properties;
  for (guint i = 0; IBusProperty* property = ibus_prop_list_get(list, i); ++i) properties.push_back(propertyOf(property));
  self->properties = std::move(properties);
  ++self->propertyRegistrations;
}

void onPropertyUpdate(IBusInputContext*, IBusProperty* property, IBusTestContext* self) {
  auto updated = propertyOf(property);
  for (auto& known : self->properties) {
    if (known.key == updated.key) known = updated;
  }
  ++self->propertyUpdates;
}

}  // namespace

IBusTestBus::IBusTestBus() {
  ibus_init();
  bus_ = ibus_bus_new();
  if (!runUntil([this] { return ibus_bus_is_connected(bus_) != FALSE; })) {
    throw std::runtime_error("no connection to the IBus daemon");
  }
}

IBusTestBus::~IBusTestBus() { g_object_unref(bus_); }

std::vector<std::string> IBusTestBus::engineNames() {
  std::vector<std::string> names;
  GList* engines = ibus_bus_list_engines(bus_);
  for (GList* e = engines; e != nullptr; e = e->next) {
    names.emplace_back(ibus_engine_desc_get_name(IBUS_ENGINE_DESC(e->data)));
  }
  g_list_free_full(engines, g_object_unref);
  return names;
}

bool IBusTestBus::waitForOwner(const std::string& name) {
  return runUntil([&] { return ibus_bus_name_has_owner(bus_, name.c_str()) != FALSE; });
}

bool IBusTestBus::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) ::poll(nullptr, 0, 5);
  }
  return true;
}

IBusTestContext::IBusTestContext(IBusTestBus& bus, const std::string& clientName) {
  context_ = ibus_bus_create_input_context(bus.bus(), clientName.c_str());
  if (context_ == nullptr) throw std::runtime_error("no input context");
  ibus_input_context_set_capabilities(context_, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT |
                                                    IBUS_CAP_LOOKUP_TABLE | IBUS_CAP_PROPERTY);
  g_signal_connect(context_, "commit-text", G_CALLBACK(onCommit), this);
  g_signal_connect(context_, "update-preedit-text", G_CALLBACK(onPreedit), this);
  g_signal_connect(context_, "update-preedit-text-with-mode", G_CALLBACK(onPreeditWithMode), this);
  g_signal_connect(context_, "hide-preedit-text", G_CALLBACK(onHidePreedit), this);
  g_signal_connect(context_, "update-lookup-table", G_CALLBACK(onTable), this);
  g_signal_connect(context_, "show-lookup-table", G_CALLBACK(onShowTable), this);
  g_signal_connect(context_, "hide-lookup-table", G_CALLBACK(onHideTable), this);
  g_signal_connect(context_, "forward-key-event", G_CALLBACK(onForward), this);
  g_signal_connect(context_, "delete-surrounding-text", G_CALLBACK(onDelete), this);
  g_signal_connect(context_, "register-properties", G_CALLBACK(onProperties), this);
  g_signal_connect(context_, "update-property", G_CALLBACK(onPropertyUpdate), this);
}

IBusTestContext::~IBusTestContext() {
  g_signal_handlers_disconnect_by_data(context_, this);
  ibus_proxy_destroy(IBUS_PROXY(context_));
  g_object_unref(context_);
}

void IBusTestContext::setEngine(const std::string& name) { ibus_input_context_set_engine(context_, name.c_str()); }

void IBusTestContext::chooseEngine(const std::string& name) {
  setEngine(name);
  // The daemon starts the engine's component first and keys before the
  // engine runs are lost; a running engine asks for the surrounding text.
  const bool ready = IBusTestBus::runUntil([this] { return wantsSurroundingText(); });
  if (!ready) throw std::runtime_error("the engine did not start");
  settle();
}

bool IBusTestContext::wantsSurroundingText() const {
  return ibus_input_context_needs_surrounding_text(context_) != FALSE;
}

void IBusTestContext::focusIn() {
  ibus_input_context_focus_in(context_);
  settle();
}

void IBusTestContext::focusOut() {
  ibus_input_context_focus_out(context_);
  settle();
}

void IBusTestContext::activateProperty(const std::string& key) {
  ibus_input_context_property_activate(context_, key.c_str(), PROP_STATE_CHECKED);
  settle();
}

void IBusTestContext::reset() {
  ibus_input_context_reset(context_);
  settle();
}

void IBusTestContext::setCursorLocation(int x, int y, int width, int height) {
  ibus_input_context_set_cursor_location(context_, x, y, width, height);
  settle();
}

void IBusTestContext::setSurroundingText(const std::string& text, guint cursor, guint anchor) {
  ibus_input_context_set_surrounding_text(context_, ibus_text_new_from_string(text.c_str()), cursor, anchor);
  settle();
}

void IBusTestContext::setContentType(guint purpose, guint hints) {
  ibus_input_context_set_content_type(context_, purpose, hints);
  settle();
}

bool IBusTestContext::press(guint keyval, guint state) {
  const auto called = std::chrono::steady_clock::now();
  const gboolean handled = ibus_input_context_process_key_event(context_, keyval, 0, state);
  lastPressRoundTrip = std::chrono::steady_clock::now() - called;
  lastPressAt = called;
  ibus_input_context_process_key_event(context_, keyval, 0, state | IBUS_RELEASE_MASK);
  settle();
  return handled != FALSE;
}

void IBusTestContext::type(const std::string& letters) {
  for (const char letter : letters) press(static_cast<guint>(static_cast<unsigned char>(letter)));
}

void IBusTestContext::settle() {
  // A synchronous call returns after the daemon handled everything sent
  // before it, and signals it forwarded meanwhile are queued ahead of the
  // reply; the loop then delivers them.
  IBusEngineDesc* engine = ibus_input_context_get_engine(context_);
  if (engine != nullptr) g_object_unref(engine);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace quillix::testing
