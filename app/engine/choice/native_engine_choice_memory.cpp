#include <array>
#include <set>

#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/failure.h"
#include "platform/files/file_io.h"

namespace quillix {
namespace {

constexpr std::int32_t keyBackSpace = 0xFF08;
// Seconds from 1 January 1970 to 1 January 2001, the epoch of replacement times.
constexpr double referenceDateOffset = 978307200;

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

double NativeEngine::now() const {
  return (services_.clock ? *services_.clock : Clock::system()).wallTime() - referenceDateOffset;
}

double NativeEngine::uptime() const { return (services_.clock ? *services_.clock : Clock::system()).uptime(); }

void NativeEngine::loadChoiceMemory(const std::filesystem::path& storage) {
  for (const auto& file : memoryFiles) {
    const auto path = storage / file.name;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    // A file that cannot be taken as it is stays as it is: nothing is
    // recorded or saved over it until the personal epoch changes.
    try {
      const auto bytes = files::read(path, NineKeyChoiceMemory::maximumBytes);
      const auto memory = NineKeyChoiceMemory::decoded(std::string(bytes.begin(), bytes.end()));
      if (file.requiredVersion != 0 && memory.version() != file.requiredVersion)
        fail(InputDataError::incompatibleSchema);
      choiceMemory_ = memory.migrated();
      if (file.requiredVersion != NineKeyChoiceMemory::currentVersion) saveChoiceMemory(choiceMemory_);
    } catch (const std::exception&) {
      choiceMemoryWritable_ = false;
    }
    return;
  }
}

void NativeEngine::rememberChoice(const std::string& code, const InputCandidate& candidate,
                                  const std::string& context, bool corrected) {
  const auto replacement = context_.takeReplacement();
  if (composition_.privacyMode || !choiceMemoryWritable_) return;
  const auto readingCode = NineKeySpelling::encode(candidate.comment);
  if (!readingCode) return;

  std::set<std::string> codes{code};
  const bool current = replacement && replacement->isCurrentAt(now()) && replacement->context == context;
  const bool related = current && NineKeySpelling::isRelated(replacement->code, *readingCode);
  if (related) codes.insert(replacement->code);
  const bool correction = related && replacement->rejectedText && candidate.text != *replacement->rejectedText;
  if (corrected || codes.size() >= 2 || correction) codes.insert(*readingCode);
  const int strength = codes.size() >= 2 || corrected ? 2 : 1;

  auto changed = choiceMemory_;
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
  if (!baseURL_) return;
  choiceMemory_ = changed;
  queueChoicePersistence(std::move(changed));
}

void NativeEngine::noteFullyDeletedOwnCommit(const std::string& code, const std::string& context,
                                             const std::optional<std::string>& rejectedText,
                                             const std::optional<std::string>& reading) {
  if (!preedit().empty() || !NineKeySpelling::isCode(code)) return;
  key(keyBackSpace, 0);
  context_.awaitReplacement(PendingReplacement{code, context, now(), rejectedText, reading});
}

}  // namespace quillix
