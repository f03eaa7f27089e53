#include "app/engine/native_engine.h"

namespace quillix {

MixedEnglishRows::Reads NativeEngine::mixedEnglishReads() {
  return {[this] { return trimmedSelectedPrefix(); }, [this] { return modelContext(); },
          [this](std::int64_t limit) { return nativeBatch(0, limit); }};
}

std::vector<InputCandidate> NativeEngine::mixedCandidates() {
  const auto raw = rawInput();
  // The words and their placing are left to the slices after a key, which
  // show them together with the ordered rows.
  if (mixedEnglish_.unbuilt(raw) && probes_.putsOffDeferrable()) return {};
  return mixedEnglish_.rows(raw, mixedEnglishReads());
}

std::vector<InputCandidate> NativeEngine::supplementaryCandidates() { return supplementary_.rows(rawInput()); }

std::optional<NativeEngine::LatinDisplay> NativeEngine::latinDisplay() {
  if (!isUsable()) return std::nullopt;
  return mixedEnglish_.latinDisplay(rawInput(), mixedEnglishReads());
}

std::string NativeEngine::chooseMixedEnglish(const InputCandidate& candidate) {
  if (!mixedEnglish_.enabled() || composition_.englishInput || !sourceMatches(candidate)) return {};
  if (!mixedEnglish_.holds(candidate, rawInput(), mixedEnglishReads())) return {};
  return commitDirectly(candidate);
}

std::string NativeEngine::chooseSupplementary(const InputCandidate& candidate) {
  if (composition_.englishInput || !sourceMatches(candidate)) return {};
  if (!supplementary_.holds(candidate, rawInput())) return {};
  return commitDirectly(candidate);
}

}  // namespace quillix
