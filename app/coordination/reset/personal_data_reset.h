#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/defaults/defaults.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The owner of the personal epoch, the value that fences all learning, sync
// and archive work against the user's request to erase personal data: the
// current epoch, the reset itself, the local deletion that each storage
// folder runs once per epoch, and the observers of a reset in any process.
class PersonalDataReset {
 public:
  static constexpr std::string_view epochFileName = PersonalDataEpoch::fileName;
  static constexpr std::string_view markerFileName = "privacy-applied-v1.txt";
  // The epoch before any reset, and of an epoch file that cannot be used.
  static constexpr std::string_view initial = "initial";
  // Epoch and marker files beyond this are unusable.
  static constexpr std::size_t byteLimit = 4096;
  // Posted across processes after every reset: the application identifier
  // prefix + this suffix.
  static constexpr std::string_view notificationSuffix = ".personal-reset";

  using Token = encoding::Uuid;
  using Handler = std::function<void()>;
  // The composition engine's clearing of its own data after a confirmed reset.
  using EngineClearing = std::function<void()>;
  // The activity archive's purge of what it keeps under a folder.
  using ArchivePurge = std::function<void(const std::filesystem::path& root)>;

  PersonalDataReset() = delete;

  // The storage folder's epoch file when its whole text is a UUID (as read,
  // not re-formatted); "initial" otherwise. Never fails.
  static std::string generation();
  // The same for a storage folder resolved once by the caller.
  static std::string generation(const std::optional<std::filesystem::path>& storage);

  // Whether `base` has not yet applied the deletion of `epoch` (absent: the
  // current one). Never for "initial".
  static bool needsApply(const std::filesystem::path& base, std::optional<std::string> epoch = std::nullopt);

  // The reset: writes a new epoch into the storage folder and the shared
  // directory, clears the sharing settings, removes the shared personal data,
  // has the engine clear its own data on the main thread and tells every
  // process. Off the main thread the call waits for the main queue: its
  // caller must hold no lock that the main thread may wait for.
  static void request(std::string_view reason, std::optional<defaults::Defaults> preferences,
                      std::optional<defaults::Defaults> fallbackPreferences);

  // The local deletion of one storage folder, under its authority lock
  // (waiting for it), when the epoch (absent: the current one) is not
  // "initial" and the folder still needs it; then the epoch is written as the
  // folder's marker. A failed deletion leaves the marker where it was, so the
  // next call tries again.
  static void applyLocal(const std::filesystem::path& base, std::optional<std::string> epoch,
                         std::optional<std::filesystem::path> shared, std::optional<defaults::Defaults> preferences,
                         std::optional<defaults::Defaults> fallbackPreferences);

  // Registers a handler that runs on the main queue after any process made a
  // reset; the first registration of the process starts watching for the
  // notification. Returns the handler's token.
  static Token observe(Handler handler);
  // A handler removed before its scheduled run never runs.
  static void removeObserver(const Token& token);
  // Removes every handler; for tests whose handlers see their own variables.
  static void removeObserversForTesting();

  // The replaceable steps of a reset. An empty function restores the
  // default: for the engine clearing, shutting the bridge down and applying
  // the local deletion of the storage folder; for the archive purge, success
  // while nothing exists at "ActivityArchive", else
  // Failure<InputDataError>(invalidRecord), since nothing can purge it yet.
  static void setEngineClearing(EngineClearing clearing);
  static void setArchivePurge(ArchivePurge purge);

  // The cross-process notification's name.
  static std::string notificationName();
};

}  // namespace quillix
