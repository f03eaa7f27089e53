#include "app/frontend/controller/mac_archive_mutation_tracking_client.h"

#include <utility>

namespace quillix {

MacArchiveMutationTrackingClient::MacArchiveMutationTrackingClient(std::unique_ptr<MacInputClient> base)
    : base_(std::move(base)) {}

void MacArchiveMutationTrackingClient::insert(const std::string& text) {
  inserted_ = true;
  base_->insert(text);
}

void MacArchiveMutationTrackingClient::insertPair(const std::string& text, std::int64_t caretBack) {
  inserted_ = true;
  base_->insertPair(text, caretBack);
}

void MacArchiveMutationTrackingClient::mark(const std::string& text, std::int64_t cursor) {
  marked_ = true;
  base_->mark(text, cursor);
}

std::optional<SurroundingText> MacArchiveMutationTrackingClient::surroundingText() { return base_->surroundingText(); }

std::optional<MacInputAnchor> MacArchiveMutationTrackingClient::correctionAnchor(const std::string& expectedSuffix) {
  return base_->correctionAnchor(expectedSuffix);
}

std::optional<SymbolPairing::EditContext> MacArchiveMutationTrackingClient::symbolPairContext() {
  return base_->symbolPairContext();
}

bool MacArchiveMutationTrackingClient::deleteSymbolPair(const SymbolPairing::DeletionPlan& plan) {
  return base_->deleteSymbolPair(plan);
}

}  // namespace quillix
