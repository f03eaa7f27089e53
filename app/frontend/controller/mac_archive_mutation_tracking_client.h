#pragma once

#include <memory>

#include "app/frontend/session/mac_input_client.h"

namespace quillix {

// Wraps the client of one key event and notes whether the session inserted
// or marked anything through it.
class MacArchiveMutationTrackingClient : public MacInputClient {
 public:
  explicit MacArchiveMutationTrackingClient(std::unique_ptr<MacInputClient> base);

  bool inserted() const { return inserted_; }
  bool marked() const { return marked_; }
  MacInputClient& base() { return *base_; }

  void insert(const std::string& text) override;
  void insertPair(const std::string& text, std::int64_t caretBack) override;
  void mark(const std::string& text, std::int64_t cursor) override;
  std::optional<SurroundingText> surroundingText() override;
  std::optional<MacInputAnchor> correctionAnchor(const std::string& expectedSuffix) override;
  std::optional<SymbolPairing::EditContext> symbolPairContext() override;
  bool deleteSymbolPair(const SymbolPairing::DeletionPlan& plan) override;

 private:
  std::unique_ptr<MacInputClient> base_;
  bool inserted_ = false;
  bool marked_ = false;
};

}  // namespace quillix
