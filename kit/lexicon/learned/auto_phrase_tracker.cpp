#include "kit/lexicon/learned/auto_phrase_tracker.h"

#include "kit/lexicon/learned/phrase_learning_text.h"

namespace quillix {
namespace {

std::string_view trimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void AutoPhraseTracker::selected(std::string_view prefix, std::string_view text, std::string_view reading) {
  const auto trimmed = trimmedBlanks(reading);
  if (prefix.empty()) {
    reset();
  } else if (broken_ || prefix != joinedTexts()) {
    broken_ = true;
    return;
  }
  if (text.empty() || trimmed.empty() || !PhraseLearningText::isStorable(text)) {
    broken_ = true;
    return;
  }
  texts_.emplace_back(text);
  readings_.emplace_back(trimmed);
}

std::optional<std::string> AutoPhraseTracker::committed(std::string_view commit) {
  if (commit.empty()) return std::nullopt;
  std::optional<std::string> reading;
  if (!broken_ && !texts_.empty() && commit == joinedTexts() && PhraseLearningText::isStorable(commit)) {
    reading.emplace();
    for (const auto& piece : readings_) {
      if (!reading->empty()) *reading += ' ';
      *reading += piece;
    }
  }
  reset();
  return reading;
}

void AutoPhraseTracker::reset() {
  texts_.clear();
  readings_.clear();
  broken_ = false;
}

std::string AutoPhraseTracker::joinedTexts() const {
  std::string joined;
  for (const auto& text : texts_) joined += text;
  return joined;
}

}  // namespace quillix
