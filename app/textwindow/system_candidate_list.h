#pragma once

#include <QListWidget>

#include "platform/imk/system_candidates.h"

namespace quillix {

// The text window's stand-in for the system's candidate list: a small list
// under the editor, shown only when the own panel cannot be placed.
class SystemCandidateList final : public QListWidget, public imk::SystemCandidates {
 public:
  explicit SystemCandidateList(QWidget* parent = nullptr);

  void setSelectionKeys(std::vector<std::int64_t> keyCodes) override;
  void update(std::vector<std::string> candidates) override;
  void show(Location location) override;
  void hide() override;
  bool visible() const override;
  std::optional<std::int64_t> identifierOf(const std::string& text) const override;
  void selectCandidate(std::int64_t identifier) override;

  const std::vector<std::int64_t>& selectionKeys() const { return selectionKeys_; }

 private:
  std::vector<std::int64_t> selectionKeys_;
};

}  // namespace quillix
