#include "app/engine/native_engine.h"

#include "kit/lexicon/text_characters.h"

namespace quillix {

SourceReads NativeEngine::sourceReads() {
  SourceReads reads;
  reads.usable = isUsable();
  reads.bridgeRows = [this](std::int64_t limit) { return nativeBatch(0, limit); };
  reads.fullySpelled = [this](const std::string& reading) { return fullySpelled(reading); };
  reads.readsEveryCharacter = [this](const std::string& text, const std::string& reading) {
    return readsEveryCharacter(text, reading);
  };
  reads.pinned = [this](const InputCandidate& row) { return isPinned(row); };
  reads.choiceBoost = [this](const std::string& code, const std::string& reading, const std::string& text,
                             const std::string& context) { return choices_.memory().boost(code, reading, text, context); };
  reads.pinyinDraft = [this]() -> std::optional<SourceReads::Draft> {
    auto draft = activePinyinDraft();
    if (!draft) return std::nullopt;
    return SourceReads::Draft{std::move(draft->prefix), std::move(draft->input)};
  };
  return reads;
}

bool NativeEngine::readsEveryCharacter(const std::string& text, const std::string& reading) const {
  return !text.empty() && fullySpelled(reading) && readingParts(reading).size() == charactersOf(text).size();
}

}  // namespace quillix
