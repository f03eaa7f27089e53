#pragma once

#include <ibus.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/imk/system_candidates.h"

namespace quillix::imk {

// The system candidate panel as IBus's lookup table of the focused engine
// object: pages as long as the selection keys, labelled 1 to that number.
// IBus is sent only the page that holds the highlight, since every row sent
// is built, read and passed on as an object by the engine, the daemon and
// the panel for every key; it pages through the rest by asking the engine.
// A page is sent only when it differs from the one last sent, since one key
// updates, shows and selects in turn.
class IBusLookupCandidates final : public SystemCandidates {
 public:
  // The engine object that shows the table; null while no client has focus.
  void setEngine(IBusEngine* engine);
  // IBus reports a click on a row of the page.
  void clicked(guint index);
  // IBus's panel turns the page or moves the highlight by one row; at
  // either end nothing moves.
  void pageUp();
  void pageDown();
  void cursorUp();
  void cursorDown();

  void setSelectionKeys(std::vector<std::int64_t> keyCodes) override;
  void update(std::vector<std::string> candidates) override;
  void show(Location location) override;
  void hide() override;
  bool visible() const override { return visible_; }
  std::optional<std::int64_t> identifierOf(const std::string& text) const override;
  void selectCandidate(std::int64_t identifier) override;

 private:
  struct Table {
    std::vector<std::string> candidates;
    guint cursor = 0;
    guint pageSize = 0;
    bool visible = false;
    friend bool operator==(const Table&, const Table&) = default;
  };

  void moveCursor(std::size_t to);
  std::size_t pageStart() const;
  void send();

  IBusEngine* engine_ = nullptr;
  std::optional<Table> sent_;
  std::vector<std::string> candidates_;
  std::size_t cursor_ = 0;
  guint pageSize_ = 9;
  bool visible_ = false;
};

}  // namespace quillix::imk
