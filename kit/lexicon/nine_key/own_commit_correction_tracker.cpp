#include "kit/lexicon/nine_key/own_commit_correction_tracker.h"

#include <vector>

#include "kit/lexicon/context/sentence_context_window.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"
#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

bool isSeparator(char c) { return c == '\'' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The reading's syllables: lower-cased, split at whitespace and apostrophes.
std::optional<std::vector<std::string>> syllablesOf(std::string_view reading) {
  std::string lowered;
  try {
    lowered = text::lowercased(reading);
  } catch (const Failure<text::TextError>&) {
    return std::nullopt;
  }
  std::vector<std::string> syllables;
  std::string piece;
  for (char c : lowered + ' ') {
    if (!isSeparator(c)) {
      piece += c;
    } else if (!piece.empty()) {
      syllables.push_back(std::move(piece));
      piece.clear();
    }
  }
  return syllables;
}

}  // namespace

void OwnCommitCorrectionTracker::stage(std::string_view document, const std::optional<std::string>& anchor,
                                       std::string_view text, std::string_view code, std::string_view context,
                                       double time, const std::optional<std::string>& reading) {
  commit_.reset();
  if (!anchor || !NineKeySpelling::isCode(code) || text.empty()) return;
  commit_ = Commit{std::string(document), *anchor,           std::string(text), std::string(code),
                   std::string(context),  std::string(text), reading,           time};
}

bool OwnCommitCorrectionTracker::inWindow(double time) const {
  const double elapsed = time - commit_->time;
  return elapsed >= 0 && elapsed <= window;
}

bool OwnCommitCorrectionTracker::matches(std::string_view document, const std::optional<std::string>& anchor,
                                         double time) const {
  return commit_ && commit_->document == document && anchor && *anchor == commit_->anchor && inWindow(time);
}

std::optional<std::string> OwnCommitCorrectionTracker::expectedText(std::string_view document, double time) const {
  if (!commit_ || commit_->document != document || !inWindow(time)) return std::nullopt;
  return commit_->remaining;
}

std::optional<OwnCommitCorrectionTracker::Replacement> OwnCommitCorrectionTracker::deleted(
    std::string_view document, const std::optional<std::string>& anchor, double time) {
  if (!commit_) return std::nullopt;
  if (!matches(document, anchor, time)) {
    commit_.reset();
    return std::nullopt;
  }
  std::vector<std::string> characters = charactersOf(commit_->remaining);
  if (!characters.empty()) characters.pop_back();
  commit_->remaining = lastCharacters(characters, characters.size());
  if (!commit_->remaining.empty()) return std::nullopt;
  Replacement whole{commit_->code, commit_->context, commit_->original, commit_->reading};
  commit_.reset();
  return whole;
}

std::optional<OwnCommitCorrectionTracker::Replacement> OwnCommitCorrectionTracker::partiallyDeleted(
    std::string_view document, const std::optional<std::string>& anchor, double time) const {
  if (!matches(document, anchor, time)) return std::nullopt;
  const std::vector<std::string> original = charactersOf(commit_->original);
  const std::size_t remaining = charactersOf(commit_->remaining).size();
  if (commit_->remaining.empty() || remaining >= original.size()) return std::nullopt;
  if (!commit_->reading) return std::nullopt;
  const std::optional<std::vector<std::string>> syllables = syllablesOf(*commit_->reading);
  if (!syllables || syllables->size() != original.size()) return std::nullopt;
  if (NineKeySpelling::encode(*commit_->reading) != commit_->code) return std::nullopt;

  const std::size_t k = original.size() - remaining;
  std::string reading;
  for (std::size_t i = syllables->size() - k; i < syllables->size(); ++i) {
    if (!reading.empty()) reading += ' ';
    reading += (*syllables)[i];
  }
  const std::optional<std::string> code = NineKeySpelling::encode(reading);
  if (!code) return std::nullopt;
  return Replacement{*code, SentenceContextWindow::append(commit_->remaining, commit_->context),
                     lastCharacters(original, k), reading};
}

}  // namespace quillix
