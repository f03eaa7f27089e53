#pragma once

#include <ibus.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/imk/system_candidates.h"

namespace quillix::imk {

// The system candidate panel as IBus's lookup table of the focused engine
// object: pages as long as the selection keys, labelled 1 to that number.
// A table is sent only when it differs from the one last sent, since one
// key updates, shows and selects in turn.
class IBusLookupCandidates final : public SystemCandidates {
 public:
  // The engine object that shows the table; null while no client has focus.
  void setEngine(IBusEngine* engine);
  // IBus reports a click on a row of the page.
  void clicked(guint index);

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

  void send();

  IBusEngine* engine_ = nullptr;
  std::optional<Table> sent_;
  std::vector<std::string> candidates_;
  guint cursor_ = 0;
  guint pageSize_ = 9;
  bool visible_ = false;
};

}  // namespace quillix::imk
