#include <limits>

#include "app/engine/cycle/composition_text.h"
#include "app/engine/native_engine.h"

namespace quillix {
namespace {

constexpr std::int32_t keyUDiaeresis = 0xFC;
constexpr std::int32_t keyV = 0x76;

bool isAsciiLetterKey(std::int32_t keycode) {
  return static_cast<std::uint32_t>((keycode & ~0x20) - 0x41) < 26;
}

bool isKeypadDigitKey(std::int32_t keycode) { return keycode >= 0x32 && keycode <= 0x39; }

// The raw input after the first `start` characters, when the start lies
// inside it.
std::optional<std::string> unselectedRest(const std::string& raw, std::int64_t start) {
  if (start < 0 || static_cast<std::uint64_t>(start) > raw.size()) return std::nullopt;
  return raw.substr(static_cast<std::size_t>(start));
}

}  // namespace

std::string NativeEngine::rawInput() const { return isUsable() ? bridge_.rawInput(composition_.session) : std::string(); }

std::string NativeEngine::selectedPrefixText() const {
  return isUsable() ? bridge_.selectedPrefix(composition_.session) : std::string();
}

std::string NativeEngine::trimmedSelectedPrefix() const {
  return std::string(composition_text::trimmed(bridge_.selectedPrefix(composition_.session)));
}

NativeEngine::KeyResult NativeEngine::key(std::int32_t keycode, std::int32_t modifiers) {
  if (!refreshResetBarrier()) return {};
  const auto raw = bridge_.rawInput(composition_.session);
  if (!composition_.privacyMode && raw.empty() && preedit().empty() && (isAsciiLetterKey(keycode) || isKeypadDigitKey(keycode))) {
    adoptPendingLearningMetadataIfIdle();
    if (words_.coordinator()) words_.coordinator()->beginComposition();
  }
  if (raw.empty()) {
    words_.clearStagedChoices();
    adoptPendingPersonalLexiconIfIdle();
    schedulePersonalLexiconRefresh();
  }
  checkpoints_.markChanged();
  if (!composition_.nineKeyInput && keycode == keyUDiaeresis && !composition_.englishInput) keycode = keyV;
  const bool handled = bridge_.processKey(composition_.session, keycode, modifiers);
  auto commit = bridge_.takeCommit(composition_.session);
  observeBridgeCommit(commit);
  reload();
  return {handled, std::move(commit)};
}

void NativeEngine::clear() {
  if (!refreshResetBarrier()) return;
  checkpoints_.markChanged();
  context_.dropReplacement();
  words_.clearStagedChoices();
  bridge_.clear(composition_.session);
  reload();
}

bool NativeEngine::movePinyinCursor(std::int64_t offset) {
  if (!isUsable() || composition_.nineKeyInput || composition_.englishInput) return false;
  if (offset < std::numeric_limits<std::int32_t>::min() || offset > std::numeric_limits<std::int32_t>::max())
    return false;
  if (!bridge_.movePinyinCursor(composition_.session, static_cast<int>(offset))) return false;
  checkpoints_.markChanged();
  reload();
  return true;
}

std::string NativeEngine::switchToEnglish(bool english) {
  if (!isUsable()) return {};
  auto taken = takePendingInput();
  if (bridge_.setAsciiMode(composition_.session, english)) composition_.englishInput = english;
  reload();
  return taken;
}

bool NativeEngine::setMixedEnglishEnabled(bool enabled) {
  if (!isUsable() || !bridge_.rawInput(composition_.session).empty() || enabled == mixedEnglish_.enabled()) return false;
  mixedEnglish_.setEnabled(enabled);
  reload();
  return true;
}

std::string NativeEngine::takePendingInput() {
  if (!isUsable()) return {};
  if (!composition_.nineKeyInput) return takeReadablePendingInput("");
  checkpoints_.markChanged();
  auto digits = bridge_.rawInput(composition_.session);
  bridge_.clear(composition_.session);
  reload();
  return digits;
}

std::string NativeEngine::takeReadablePendingInput(const std::string& reading) {
  if (!isUsable()) return {};
  checkpoints_.markChanged();
  const auto raw = bridge_.rawInput(composition_.session);
  const auto prefix = trimmedSelectedPrefix();
  const auto start = bridge_.unselectedInputStart(composition_.session);
  std::string text;
  if (composition_.nineKeyInput) {
    text = composition_text::withoutBlanks(bridge_.nineReadablePreedit(composition_.session, reading));
    // A preedit the bridge could not resolve gives way to the prefix and the
    // digits still pending.
    if (text.find("\u2026") != std::string::npos || (text.empty() && !raw.empty())) {
      if (prefix.empty()) {
        text = raw;
      } else {
        const auto rest = unselectedRest(raw, start);
        if (!rest) return {};
        text = prefix + *rest;
      }
    }
  } else {
    text = raw;
    if (!prefix.empty())
      if (const auto rest = unselectedRest(raw, start)) text = prefix + *rest;
  }
  bridge_.clear(composition_.session);
  reload();
  return text;
}

std::string NativeEngine::displayedPreedit(const std::string& reading) {
  if (!isUsable()) return preedit();
  if (!composition_.nineKeyInput) {
    if (const auto latin = latinDisplay()) return latin->selected + latin->pending;
    return preedit();
  }
  const auto prefix = trimmedSelectedPrefix();
  const auto raw = bridge_.rawInput(composition_.session);
  const bool onlyDigitsPending = prefix.empty() && !raw.empty();
  if (onlyDigitsPending)
    if (auto aligned = keyAlignedCompositionDisplay(reading)) return *aligned;
  auto display = bridge_.nineDisplayPreedit(composition_.session, reading);
  if (onlyDigitsPending && composition_text::isKeypadDigits(raw)) display = composition_text::middleLetters(raw);
  return display;
}

std::optional<std::string> NativeEngine::keyAlignedCompositionDisplay(const std::string& reading) const {
  return composition_text::keyAligned(bridge_.rawInput(composition_.session), reading);
}

std::vector<std::string> NativeEngine::readingParts(const std::string& reading) {
  return composition_text::readingParts(reading);
}

std::int64_t NativeEngine::compositionCursorUTF16() {
  if (!isUsable()) return 0;
  const auto& marked = preedit();
  const auto cursor = bridge_.preeditCursorUTF8(composition_.session);
  const auto bytes = cursor < 0 ? marked.size() : static_cast<std::size_t>(cursor);
  const auto cut = std::string_view(marked).substr(0, std::min(bytes, marked.size()));
  if (latinDisplay()) {
    const auto prefix = trimmedSelectedPrefix();
    if (cut.starts_with(prefix)) {
      const auto rest = composition_text::withoutBlanks(cut.substr(prefix.size()));
      return static_cast<std::int64_t>(composition_text::utf16LengthOfPrefix(prefix, prefix.size()) +
                                       composition_text::utf16LengthOfPrefix(rest, rest.size()));
    }
  }
  return static_cast<std::int64_t>(composition_text::utf16LengthOfPrefix(marked, bytes));
}

}  // namespace quillix
