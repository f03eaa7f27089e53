#include "app/engine/native_engine.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

constexpr std::int32_t keyBackSpace = 0xFF08;
// Seconds from 1 January 1970 to 1 January 2001, the epoch of replacement times.
constexpr double referenceDateOffset = 978307200;

}  // namespace

double NativeEngine::now() const {
  return (services_.clock ? *services_.clock : Clock::system()).wallTime() - referenceDateOffset;
}

double NativeEngine::uptime() const { return (services_.clock ? *services_.clock : Clock::system()).uptime(); }

void NativeEngine::rememberChoice(const std::string& code, const InputCandidate& candidate,
                                  const std::string& context, bool corrected) {
  const auto replacement = context_.takeReplacement();
  choices_.remember(code, candidate, context, corrected, replacement, now());
}

void NativeEngine::noteFullyDeletedOwnCommit(const std::string& code, const std::string& context,
                                             const std::optional<std::string>& rejectedText,
                                             const std::optional<std::string>& reading) {
  if (!preedit().empty() || !NineKeySpelling::isCode(code)) return;
  key(keyBackSpace, 0);
  context_.awaitReplacement(PendingReplacement{code, context, now(), rejectedText, reading});
}

void NativeEngine::saveChoiceMemory(const NineKeyChoiceMemory& memory) { choices_.save(memory); }

void NativeEngine::persistChoices(const NineKeyChoiceMemory& memory, const std::filesystem::path& base,
                                  const std::string& epoch, const std::optional<std::filesystem::path>& storage,
                                  PersonalResetAccess& reset) {
  ChoiceMemoryKeeper::persist(memory, base, epoch, storage, reset);
}

void NativeEngine::waitForChoicePersistenceForTesting() { ChoiceMemoryKeeper::waitForQueuedWrites(); }

}  // namespace quillix
