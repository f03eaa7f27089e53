// Candidate rows of the input session: loading in bounded batches, paging,
// the highlight, the grid, and the delayed semantic re-rank.
#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/frontend/session/candidate_rerank_order.h"
#include "app/frontend/session/mac_input_session.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

constexpr std::int64_t minimumBatch = 36;
constexpr const char* modelFolderName = "MacBERT.mlmodelc";

bool hasHostText(const std::optional<SurroundingText>& host) {
  return host && (!host->before.empty() || !host->after.empty());
}

}  // namespace

std::int64_t MacInputSession::lineLength() const { return candidateLayout_.columns(expanded_); }

std::int64_t MacInputSession::pageSize() const {
  return expanded_ ? candidateLayout_.pageSize() : candidateLayout_.collapsedCount();
}

std::int64_t MacInputSession::batchSize() const { return std::max(minimumBatch, candidateLayout_.pageSize()); }

void MacInputSession::realignOffset() { candidateOffset_ = lineLength() * (selectedIndex_ / lineLength()); }

void MacInputSession::refreshRows() {
  epochCheck();
  if (rowRevision_ == engine_->revision()) return;
  rowRevision_ = engine_->revision();
  stopReranking(false);
  rowWork_.cancel();
  candidateOffset_ = 0;
  selectedIndex_ = 0;
  const bool composing = !engine_->preedit().empty();
  if (!composing) expanded_ = false;
  navigationLocked_ = false;
  rows_.clear();
  rowsFinal_ = true;
  if (composing) {
    auto ready = engine_->boundedCandidateBatch(0, batchSize(), scanBound, 0);
    rows_ = std::move(ready.rows);
    rowsFinal_ = ready.complete;
  }
  if (!rowsFinal_) {
    scheduleSlice(rowRevision_);
    return;
  }
  if (ranker_ && rows_.empty()) ranker_->releaseAfterIdle();
  scheduleRerank();
}

void MacInputSession::settleRows() {
  refreshRows();
  if (rowsFinal_) return;
  adoptFinishedRows(engine_->candidateBatch(0, batchSize(), false, scanBound));
}

void MacInputSession::scheduleSlice(std::int64_t revision) {
  std::weak_ptr<MacInputSession> weak = weak_from_this();
  rowWork_ = mainQueue_->after(dispatch::Duration::zero(), [weak, revision] {
    if (const auto session = weak.lock()) session->continueRows(revision);
  });
}

void MacInputSession::continueRows(std::int64_t revision) {
  if (rowsFinal_ || revision != rowRevision_ || revision != engine_->revision()) return;
  const auto until = std::chrono::steady_clock::now() + dispatch::seconds(sliceTime);
  if (!engine_->probeAhead(std::numeric_limits<std::int64_t>::max(), until)) {
    scheduleSlice(revision);
    return;
  }
  auto finished = engine_->candidateBatch(0, batchSize(), false, scanBound);
  const bool changed = finished != rows_;
  adoptFinishedRows(std::move(finished));
  if (changed && candidatesChanged) candidatesChanged();
  if (!changed && rowsFinished) rowsFinished();
}

void MacInputSession::adoptFinishedRows(std::vector<InputCandidate> rows) {
  rowWork_.cancel();
  rowsFinal_ = true;
  rows_ = std::move(rows);
  if (ranker_ && rows_.empty()) ranker_->releaseAfterIdle();
  scheduleRerank();
}

std::vector<InputCandidate> MacInputSession::candidateRows() {
  settleRows();
  const auto size = static_cast<std::int64_t>(rows_.size());
  if (candidateOffset_ >= size) return {};
  const auto end = std::min(size, candidateOffset_ + lineLength());
  return {rows_.begin() + candidateOffset_, rows_.begin() + end};
}

void MacInputSession::loadMoreCandidates() {
  settleRows();
  const auto count = static_cast<std::int64_t>(rows_.size());
  if (count >= rowCap) return;
  stopReranking(true);
  auto more = engine_->candidateBatch(count, std::min(batchSize(), rowCap - count), false, scanBound);
  rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void MacInputSession::applyCandidateLayout(const DesktopCandidateLayout& layout) {
  if (layout == candidateLayout_) return;
  candidateLayout_ = layout;
  stopReranking(true);
  realignOffset();
  if (expanded_ && static_cast<std::int64_t>(rows_.size()) < candidateLayout_.pageSize()) loadMoreCandidates();
}

void MacInputSession::toggleExpanded() {
  settleRows();
  stopReranking(true);
  expanded_ = !expanded_;
  realignOffset();
}

void MacInputSession::highlightCandidate(const InputCandidate& row) {
  settleRows();
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const InputCandidate& candidate) {
    return candidate.index == row.index && candidate.text == row.text;
  });
  if (found == rows_.end()) return;
  stopReranking(true);
  selectedIndex_ = found - rows_.begin();
  realignOffset();
}

std::optional<InputCandidate> MacInputSession::highlightedCandidate() {
  settleRows();
  if (selectedIndex_ >= static_cast<std::int64_t>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(selectedIndex_)];
}

std::optional<InputCandidate> MacInputSession::keyboardSelectable(const std::optional<InputCandidate>& row,
                                                                  bool english) {
  if (!row || (!english && row->latinInput)) return std::nullopt;
  return row;
}

void MacInputSession::moveSelection(std::int64_t step) {
  settleRows();
  stopReranking(true);
  auto target = selectedIndex_ + step;
  if (target >= static_cast<std::int64_t>(rows_.size())) loadMoreCandidates();
  const auto count = static_cast<std::int64_t>(rows_.size());
  selectedIndex_ = count == 0 ? 0 : std::clamp<std::int64_t>(target, 0, count - 1);
  realignOffset();
}

void MacInputSession::page(std::int64_t direction) {
  settleRows();
  stopReranking(true);
  const auto target = direction < 0 ? std::max<std::int64_t>(candidateOffset_ - pageSize(), 0)
                                    : candidateOffset_ + pageSize();
  if (target >= static_cast<std::int64_t>(rows_.size())) loadMoreCandidates();
  if (target < static_cast<std::int64_t>(rows_.size())) candidateOffset_ = selectedIndex_ = target;
}

void MacInputSession::stopReranking(bool lockNavigation) {
  if (lockNavigation) navigationLocked_ = true;
  rankWork_.cancel();
  if (ranker_) ranker_->cancel();
}

void MacInputSession::scheduleRerank() {
  if (!ranker_ || !choices_ || !semanticEnabled_()) return;
  std::error_code error;
  if (!std::filesystem::exists(ranker_->directory() / modelFolderName, error)) return;
  const bool hostText = hasHostText(engine_->hostContext());
  std::vector<InputCandidate> eligible;
  for (const auto& row : rows_) {
    if (text::graphemeCount(row.text) <= 1 || !engine_->canSemanticRank(row)) continue;
    const bool wholeRepair = row.pinyinRepair && !row.pinyinRemainder;
    if (wholeRepair || (!row.pinyinRepair && hostText && engine_->canContextRank(row))) eligible.push_back(row);
  }
  if (eligible.size() < 2) return;
  std::vector<CandidateReranker::Item> items;
  for (std::size_t i = 0; i < std::min(eligible.size(), maximumRerankItems); ++i) {
    items.push_back({std::to_string(i), eligible[i].text});
  }
  std::weak_ptr<MacInputSession> weak = weak_from_this();
  const auto revision = rowRevision_;
  rankWork_ = mainQueue_->after(dispatch::seconds(rerankDelay), [weak, revision, items, eligible] {
    if (const auto session = weak.lock()) session->runRerank(revision, items, eligible);
  });
}

void MacInputSession::runRerank(std::int64_t revision, const std::vector<CandidateReranker::Item>& items,
                                const std::vector<InputCandidate>& eligible) {
  if (engine_->revision() != revision || navigationLocked_) return;
  const auto context = engine_->modelContext();
  std::weak_ptr<MacInputSession> weak = weak_from_this();
  ranker_->evaluate(items, context.before, context.after,
                    [weak, revision, eligible](const CandidateReranker::Scores& scores,
                                               const CandidateReranker::Metrics& metrics) {
                      if (const auto session = weak.lock()) session->applyRerank(revision, eligible, scores, metrics);
                    });
}

void MacInputSession::applyRerank(std::int64_t revision, const std::vector<InputCandidate>& eligible,
                                  const CandidateReranker::Scores& scores, const CandidateReranker::Metrics& metrics) {
  if (!semanticEnabled_() || revision != engine_->revision() || revision != rowRevision_ || navigationLocked_) return;
  modelMetrics_ = metrics;
  const auto ranked = semanticallyOrdered(eligible, scores);
  const auto draft = choices_->activePinyinDraft();
  rows_ = choices_->mergingSemanticRanking(rows_, ranked, draft ? draft->input : engine_->rawInput());
  if (candidatesChanged) candidatesChanged();
}

}  // namespace quillix
