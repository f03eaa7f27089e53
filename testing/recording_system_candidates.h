#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/imk/system_candidates.h"

namespace quillix::testing {

// A system candidate panel that keeps what it was told to list and show.
class RecordingSystemCandidates final : public imk::SystemCandidates {
 public:
  std::vector<std::int64_t> selectionKeys;
  std::vector<std::string> listed;
  bool shown = false;
  int shows = 0;
  std::optional<std::int64_t> selectedIdentifier;

  void setSelectionKeys(std::vector<std::int64_t> keyCodes) override { selectionKeys = std::move(keyCodes); }
  void update(std::vector<std::string> candidates) override { listed = std::move(candidates); }
  void show(Location) override {
    shown = true;
    ++shows;
  }
  void hide() override { shown = false; }
  bool visible() const override { return shown; }
  std::optional<std::int64_t> identifierOf(const std::string& text) const override {
    const auto found = std::find(listed.begin(), listed.end(), text);
    if (found == listed.end()) return std::nullopt;
    return found - listed.begin();
  }
  void selectCandidate(std::int64_t identifier) override { selectedIdentifier = identifier; }
};

}  // namespace quillix::testing
