#pragma once

#include <ibus.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imk/ibus/ibus_context_client.h"
#include "platform/imk/ibus/ibus_engine_events.h"
#include "platform/imk/ibus/ibus_lookup_candidates.h"
#include "platform/imk/menu_item.h"
#include "platform/imk/server.h"

namespace quillix::imk {

// The server's controllers behind IBus engine objects. IBus may move one
// engine object between input contexts, so a controller belongs to the
// input context that the focus id names and ends at its focus-out (IBus
// never says that a context went away). The placeholder context IBus
// focuses while no field has focus is no client.
class IBusHost final : public IBusEngineEvents {
 public:
  // `primaryScreenHeight` turns IBus's y-down caret into y-up points.
  IBusHost(Server& server, IBusLookupCandidates& candidates, std::function<double()> primaryScreenHeight);
  ~IBusHost() override;
  IBusHost(const IBusHost&) = delete;
  IBusHost& operator=(const IBusHost&) = delete;

  bool processKey(IBusEngine* engine, guint keyval, guint keycode, guint state) override;
  void focusIn(IBusEngine* engine, const char* objectPath, const char* client) override;
  void focusOut(IBusEngine* engine, const char* objectPath) override;
  void reset(IBusEngine* engine) override;
  void enable(IBusEngine* engine) override;
  void setCursorLocation(IBusEngine* engine, int x, int y, int width, int height) override;
  void setSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) override;
  void setContentType(IBusEngine* engine, guint purpose, guint hints) override;
  void setCapabilities(IBusEngine* engine, guint capabilities) override;
  void candidateClicked(IBusEngine* engine, guint index) override;
  void pageUp(IBusEngine* engine) override;
  void pageDown(IBusEngine* engine) override;
  void cursorUp(IBusEngine* engine) override;
  void cursorDown(IBusEngine* engine) override;
  void propertyActivate(IBusEngine* engine, const char* name) override;
  void engineGone(IBusEngine* engine) override;

  bool focusedSecureInput();

 private:
  struct Focus {
    std::string context;
    std::unique_ptr<IBusContextClient> client;
    // The input menu as last registered for this focus.
    std::optional<std::vector<MenuItem>> menu;
  };
  struct EngineRecord {
    IBusContextState state;
    std::unique_ptr<Focus> focus;
  };

  EngineRecord& record(IBusEngine* engine);
  IBusContextClient* focusedClient(IBusEngine* engine);
  std::shared_ptr<Controller> controllerOf(IBusContextClient& client);
  // Shows the controller's input menu as the engine's properties, unless the
  // focus shows that menu already; a menu whose items only changed state
  // updates those items.
  static void registerMenu(IBusEngine* engine, Focus& focus, Controller& controller);
  // Runs a move of the lookup table that the focused engine object shows.
  void moveTable(IBusEngine* engine, void (IBusLookupCandidates::*move)());
  // The focus ends: the controller finishes with none of its output sent.
  void endFocus(EngineRecord& record);

  Server& server_;
  IBusLookupCandidates& candidates_;
  std::function<double()> primaryScreenHeight_;
  std::map<IBusEngine*, EngineRecord> engines_;
};

}  // namespace quillix::imk
