#pragma once

#include <ibus.h>

#include "testing/ibus/ibus_test_context.h"

namespace quillix::testing {

// The desktop's candidate panel on the private daemon: IBus hands it the
// focused field, and what the user does on it (turning pages, moving the
// highlight, clicking a row) goes through the daemon to the field's engine.
class IBusTestPanel {
 public:
  // Owns the panel's name and waits until the daemon has told it the focus.
  explicit IBusTestPanel(IBusTestBus& bus);
  ~IBusTestPanel();
  IBusTestPanel(const IBusTestPanel&) = delete;
  IBusTestPanel& operator=(const IBusTestPanel&) = delete;

  void pageUp();
  void pageDown();
  void cursorUp();
  void cursorDown();
  // A click on the row at that place of the shown page.
  void click(guint index);

 private:
  IBusPanelService* panel_ = nullptr;
};

}  // namespace quillix::testing
