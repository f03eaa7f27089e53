#include <algorithm>
#include <utility>

#include "app/engine/cycle/composition_text.h"
#include "app/engine/native_engine.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr std::int64_t stagingPage = 32;
constexpr std::int64_t lastStagingOffset = 223;
constexpr std::size_t mostPasses = 128;

// A temporary session that is destroyed unless it is handed out.
class TemporarySession {
 public:
  explicit TemporarySession(EngineBridge& bridge) : bridge_(bridge), id_(bridge.createSession()) {}
  ~TemporarySession() {
    if (id_ != 0) bridge_.destroySession(id_);
  }
  TemporarySession(const TemporarySession&) = delete;
  TemporarySession& operator=(const TemporarySession&) = delete;

  BridgeSession id() const { return id_; }
  BridgeSession release() { return std::exchange(id_, 0); }

 private:
  EngineBridge& bridge_;
  BridgeSession id_;
};

struct StagedPiece {
  std::int64_t index = 0;
  std::vector<std::string> characters;
};

}  // namespace

std::optional<BridgeSession> NativeEngine::stageAssembly(const AssemblyPlan& plan, bool nineKey) {
  if (plan.readings.empty()) return std::nullopt;
  TemporarySession staging(bridge_);
  const auto id = staging.id();
  if (id == 0) return std::nullopt;
  std::string letters;
  for (const auto& reading : plan.readings) letters += (letters.empty() ? "" : "'") + reading;
  if (!bridge_.setNineKey(id, nineKey) || !bridge_.setPrivate(id, composition_.privacyMode) || !bridge_.setAsciiMode(id, false))
    return std::nullopt;
  if (!(nineKey ? bridge_.stageNineInput(id, letters) : bridge_.stagePinyinInput(id, letters))) return std::nullopt;

  auto remainingText = charactersOf(plan.text);
  std::vector<std::string> remainingReadings = plan.readings;
  const auto passes = std::min(plan.readings.size(), mostPasses);
  for (std::size_t pass = 0; pass < passes; ++pass) {
    // The longest candidate that spells the front of what is left, one
    // syllable per character; the earlier one of equal length.
    std::optional<StagedPiece> best;
    for (std::int64_t offset = 0;; offset += stagingPage) {
      const auto loaded = bridge_.loadCandidateBatch(id, offset, stagingPage);
      for (std::int64_t row = 0; row < loaded; ++row) {
        const auto text = bridge_.batchCandidateText(id, row);
        auto characters = charactersOf(text);
        if (characters.empty() || characters.size() > remainingText.size() ||
            !std::equal(characters.begin(), characters.end(), remainingText.begin()))
          continue;
        const auto syllables = composition_text::readingParts(bridge_.batchCandidateComment(id, row));
        if (syllables.size() != characters.size() || syllables.size() > remainingReadings.size() ||
            !std::equal(syllables.begin(), syllables.end(), remainingReadings.begin()))
          continue;
        if (!best || characters.size() > best->characters.size())
          best = StagedPiece{bridge_.batchCandidateIndex(id, row), std::move(characters)};
      }
      if (best && best->characters.size() == remainingText.size()) break;
      if (loaded < stagingPage || offset > lastStagingOffset) break;
    }
    if (!best || !bridge_.selectCandidateAbsolute(id, best->index)) return std::nullopt;
    const auto taken = static_cast<std::ptrdiff_t>(best->characters.size());
    remainingText.erase(remainingText.begin(), remainingText.begin() + taken);
    remainingReadings.erase(remainingReadings.begin(), remainingReadings.begin() + taken);
    const auto commit = bridge_.takeCommit(id);
    if (!remainingText.empty()) {
      if (!commit.empty()) return std::nullopt;
      continue;
    }
    if (commit != plan.text) return std::nullopt;
    return staging.release();
  }
  return std::nullopt;
}

}  // namespace quillix
