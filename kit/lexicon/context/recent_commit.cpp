#include "kit/lexicon/context/recent_commit.h"

#include <algorithm>

#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

bool isInputCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '2' && c <= '9') || c == '\''; }

std::string afterOrUnavailable(const std::optional<std::string>& after) {
  return after ? *after : std::string(RecentCommit::unavailable);
}

}  // namespace

std::optional<std::string> RecentCommit::text() const {
  if (!draft_) return std::nullopt;
  return draft_->text;
}

void RecentCommit::stage(const std::optional<std::string>& document, const std::optional<std::string>& before,
                         const std::optional<std::string>& after, std::string_view text, std::string_view input,
                         std::string_view context, bool nineKey, double time) {
  draft_.reset();
  if (!document || document->empty() || !before) return;
  const std::size_t characters = charactersOf(text).size();
  if (characters == 0 || characters > longestText) return;
  if (input.empty() || input.size() > longestInput || !std::all_of(input.begin(), input.end(), isInputCharacter)) {
    return;
  }
  document_ = *document;
  before_ = *before;
  after_ = afterOrUnavailable(after);
  timestamp_ = time;
  draft_ = Draft{std::string(text), std::string(input), std::string(context), nineKey};
}

std::optional<RecentCommit::Draft> RecentCommit::available(const std::optional<std::string>& document,
                                                           const std::optional<std::string>& before,
                                                           const std::optional<std::string>& after,
                                                           const std::optional<std::string>& suffix,
                                                           bool hasSelection, double time) const {
  if (!draft_ || !document || *document != document_ || !before || *before != before_) return std::nullopt;
  if (afterOrUnavailable(after) != after_ || !suffix || *suffix != draft_->text || hasSelection) return std::nullopt;
  if (time < timestamp_ || time - timestamp_ > window) return std::nullopt;
  return draft_;
}

}  // namespace quillix
