#include "testing/ibus/ibus_test_panel.h"

#include <stdexcept>

namespace quillix::testing {
namespace {

void onFocusIn(IBusPanelService*, const gchar*, bool* focused) { *focused = true; }

}  // namespace

IBusTestPanel::IBusTestPanel(IBusTestBus& bus) {
  panel_ = ibus_panel_service_new(ibus_bus_get_connection(bus.bus()));
  bool focused = false;
  const gulong focus = g_signal_connect(panel_, "focus-in", G_CALLBACK(onFocusIn), &focused);
  ibus_bus_request_name(bus.bus(), IBUS_SERVICE_PANEL, 0);
  // The daemon gives a panel that appears the field that has focus.
  const bool told = IBusTestBus::runUntil([&] { return focused; });
  g_signal_handler_disconnect(panel_, focus);
  if (!told) throw std::runtime_error("the daemon told the panel no focus");
}

IBusTestPanel::~IBusTestPanel() {
  ibus_object_destroy(IBUS_OBJECT(panel_));
  g_object_unref(panel_);
}

void IBusTestPanel::pageUp() { ibus_panel_service_page_up(panel_); }
void IBusTestPanel::pageDown() { ibus_panel_service_page_down(panel_); }
void IBusTestPanel::cursorUp() { ibus_panel_service_cursor_up(panel_); }
void IBusTestPanel::cursorDown() { ibus_panel_service_cursor_down(panel_); }
void IBusTestPanel::click(guint index) { ibus_panel_service_candidate_clicked(panel_, index, 1, 0); }

}  // namespace quillix::testing
