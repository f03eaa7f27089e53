#include "app/engine/choice/choice_memory_keeper.h"

#include <array>
#include <set>
#include <utility>

#include "app/coordination/local_learning_coordinator.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"
#include "platform/files/link_aside.h"

namespace quillix {
namespace {

struct MemoryFile {
  const char* name;
  // The version the file must hold; 0: the one it holds.
  int requiredVersion;
};
constexpr std::array<MemoryFile, 4> memoryFiles = {{
    {"nine-choice-memory-v4.json", 4},
    {"nine-choice-memory-v3.json", 0},
    {"nine-choice-memory-v2.json", 2},
    {"nine-choice-memory-v1.json", 0},
}};

}  // namespace

ChoiceMemoryKeeper::ChoiceMemoryKeeper(const CompositionState& composition,
                                       const std::optional<std::filesystem::path>& storage,
                                       const std::optional<std::filesystem::path>& isolatedStorage,
                                       PersonalResetAccess* reset)
    : composition_(composition), storage_(storage), isolatedStorage_(isolatedStorage), reset_(reset) {}

void ChoiceMemoryKeeper::load(const std::filesystem::path& folder) {
  for (const auto& file : memoryFiles) {
    const auto path = folder / file.name;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (!std::filesystem::exists(status)) continue;
    // A link is never read through: set aside under the lock writers hold,
    // the folder goes on as without the file.
    if (std::filesystem::is_symlink(status)) {
      try {
        LocalLearningCoordinator::withAuthorityLock(folder, false, [&] { files::setAsideLink(path); });
      } catch (const std::exception&) {
        writable_ = false;
        return;
      }
      continue;
    }
    // A file that cannot be taken as it is stays as it is: nothing is
    // recorded or saved over it until the personal epoch changes.
    try {
      const auto bytes = files::read(path, NineKeyChoiceMemory::maximumBytes);
      const auto memory = NineKeyChoiceMemory::decoded(std::string(bytes.begin(), bytes.end()));
      if (file.requiredVersion != 0 && memory.version() != file.requiredVersion)
        fail(InputDataError::incompatibleSchema);
      memory_ = memory.migrated();
      if (file.requiredVersion != NineKeyChoiceMemory::currentVersion) save(memory_);
    } catch (const std::exception&) {
      writable_ = false;
    }
    return;
  }
}

void ChoiceMemoryKeeper::discard() {
  memory_ = NineKeyChoiceMemory();
  writable_ = true;
}

void ChoiceMemoryKeeper::remember(const std::string& code, const InputCandidate& candidate, const std::string& context,
                                  bool corrected, const std::optional<PendingReplacement>& replacement, double now) {
  if (composition_.privacyMode || !writable_) return;
  const auto readingCode = NineKeySpelling::encode(candidate.comment);
  if (!readingCode) return;

  std::set<std::string> codes{code};
  const bool current = replacement && replacement->isCurrentAt(now) && replacement->context == context;
  const bool related = current && NineKeySpelling::isRelated(replacement->code, *readingCode);
  if (related) codes.insert(replacement->code);
  const bool correction = related && replacement->rejectedText && candidate.text != *replacement->rejectedText;
  if (corrected || codes.size() >= 2 || correction) codes.insert(*readingCode);
  const int strength = codes.size() >= 2 || corrected ? 2 : 1;

  auto changed = memory_;
  try {
    for (const auto& each : codes) {
      if (!NineKeySpelling::isRelated(each, *readingCode)) continue;
      if (correction)
        changed.recordCorrection(each, candidate.comment, candidate.text, context);
      else
        changed.record(each, candidate.comment, candidate.text, context, strength);
    }
  } catch (const std::exception&) {
    return;
  }
  // An engine without a storage folder remembers no choices.
  if (!storage_) return;
  memory_ = changed;
  queueWrite(std::move(changed));
}

void ChoiceMemoryKeeper::forget(const std::string& text, const std::string& reading) {
  auto memory = memory_;
  memory.reset(text, reading);
  save(memory);
  memory_ = std::move(memory);
}

}  // namespace quillix
