#include "app/coordination/reset/personal_data_reset.h"

#include <utility>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_deletion.h"
#include "app/coordination/reset/personal_reset_steps.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/text/uuid_text.h"
#include "platform/dispatch/main_queue.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/files/unchanged_file_reads.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view autoPhraseAnnounced = "auto-phrase-announced";

// An epoch or marker file as UTF-8 text; nothing when it is missing,
// unreadable, larger than the limit or not UTF-8. Read again only when it
// changed: the epoch is asked for on every key.
std::optional<std::string> readText(const fs::path& file) {
  try {
    const auto content = files::readUnlessUnchanged(file, PersonalDataReset::byteLimit);
    if (!content) return std::nullopt;
    std::string text = textOf(*content);
    if (!text::isValidUtf8(text)) return std::nullopt;
    return text;
  } catch (const Failure<files::FileError>&) {
    return std::nullopt;
  }
}

void writeEpoch(const fs::path& folder, std::string_view epoch) {
  files::createPrivateFolder(folder);
  files::writeAtomically(folder / PersonalDataReset::epochFileName, viewOf(epoch));
}

void clearSharingSettings(std::optional<defaults::Defaults>& preferences,
                          std::optional<defaults::Defaults>& fallbackPreferences, std::string_view reason,
                          const std::string& epoch) {
  if (fallbackPreferences) fallbackPreferences->remove(autoPhraseAnnounced);
  if (!preferences) return;
  preferences->remove(autoPhraseAnnounced);
  preferences->set("clipboard-once-reset-generation", epoch);
  preferences->set("privacy-departed-reason", std::string(reason));
  preferences->set("learning-sharing-enabled", false);
  preferences->set("clipboard-sharing-enabled", false);
  preferences->remove("clipboard-group-id");
  preferences->remove("mobile-group-expiry");
}

void deleteLocal(const fs::path& base, std::string_view epoch, const std::optional<fs::path>& shared,
                 std::optional<defaults::Defaults>& preferences,
                 std::optional<defaults::Defaults>& fallbackPreferences) {
  if (preferences) preferences->remove(autoPhraseAnnounced);
  if (fallbackPreferences) fallbackPreferences->remove(autoPhraseAnnounced);
  personal_data::removeLocalEntries(base, epoch);
  if (fallbackPreferences) fallbackPreferences->remove("symbol-usage-v1");
  if (shared) personal_data::removeSharedData(*shared, personal_data::purgeArchive);
}

}  // namespace

std::string PersonalDataReset::generation() { return generation(PersonalLexiconLocation::directory()); }

std::string PersonalDataReset::generation(const std::optional<fs::path>& storage) {
  if (!storage) return std::string(initial);
  std::optional<std::string> text = readText(*storage / epochFileName);
  if (!text || !isUuidText(*text)) return std::string(initial);
  return *text;
}

bool PersonalDataReset::needsApply(const fs::path& base, std::optional<std::string> epoch) {
  const std::string current = epoch ? std::move(*epoch) : generation();
  if (current == initial) return false;
  std::optional<std::string> marker = readText(base / markerFileName);
  return !marker || *marker != current;
}

void PersonalDataReset::request(std::string_view reason, std::optional<defaults::Defaults> preferences,
                                std::optional<defaults::Defaults> fallbackPreferences) {
  std::optional<fs::path> storage = PersonalLexiconLocation::directory();
  if (!storage) fail(InputDataError::invalidRecord);

  // The epoch goes first, so that a reset cut short still fences every
  // guard; the shared directory gets the same text for the guards of its
  // files, which compare that folder's epoch file.
  const std::string epoch = encoding::Uuid::random().text();
  writeEpoch(*storage, epoch);
  if (std::optional<fs::path> shared = LocalLearningCoordinator::sharedDirectory()) writeEpoch(*shared, epoch);

  clearSharingSettings(preferences, fallbackPreferences, reason, epoch);
  personal_data::removeSharedData(*storage, personal_data::purgeArchive);
  dispatch::MainQueue::shared().sync([] { personal_data::clearEngine(); });
  personal_data::postReset();
}

void PersonalDataReset::applyLocal(const fs::path& base, std::optional<std::string> epoch,
                                   std::optional<fs::path> shared, std::optional<defaults::Defaults> preferences,
                                   std::optional<defaults::Defaults> fallbackPreferences) {
  const std::string current = epoch ? std::move(*epoch) : generation();
  if (current != initial && needsApply(base, current)) {
    LocalLearningCoordinator::withAuthorityLock(base, true, [&] {
      deleteLocal(base, current, shared, preferences, fallbackPreferences);
    });
  }
  files::createPrivateFolder(base);
  files::writeAtomically(base / markerFileName, viewOf(current));
}

}  // namespace quillix
