#include "app/coordination/reset/personal_reset_steps.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "app/coordination/personal_lexicon_location.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "quillix/bridge.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

// Until the composition engine sets its own: shut the bridge down and apply
// the local deletion of the storage folder.
void defaultEngineClearing() {
  qx_finalize();
  std::optional<fs::path> base = PersonalLexiconLocation::directory();
  if (!base) fail(InputDataError::invalidRecord);
  PersonalDataReset::applyLocal(*base, std::nullopt, *base, defaults::Defaults::appGroup(),
                                defaults::Defaults::standard());
}

// Until the archive sets its own: nothing in the system writes the archive's
// folder yet, so whatever is found there is not claimed to be purged.
void defaultArchivePurge(const fs::path& root) {
  struct stat status {};
  if (::lstat((root / "ActivityArchive").c_str(), &status) == 0) fail(InputDataError::invalidRecord);
  if (errno != ENOENT) fail(files::FileError::ioFailure);
}

struct Steps {
  std::mutex mutex;
  PersonalDataReset::EngineClearing engineClearing = defaultEngineClearing;
  PersonalDataReset::ArchivePurge archivePurge = defaultArchivePurge;
};

Steps& steps() {
  static Steps shared;
  return shared;
}

}  // namespace

void PersonalDataReset::setEngineClearing(EngineClearing clearing) {
  std::lock_guard lock(steps().mutex);
  steps().engineClearing = clearing ? std::move(clearing) : EngineClearing(defaultEngineClearing);
}

void PersonalDataReset::setArchivePurge(ArchivePurge purge) {
  std::lock_guard lock(steps().mutex);
  steps().archivePurge = purge ? std::move(purge) : ArchivePurge(defaultArchivePurge);
}

namespace personal_data {

void clearEngine() {
  PersonalDataReset::EngineClearing clearing;
  {
    std::lock_guard lock(steps().mutex);
    clearing = steps().engineClearing;
  }
  clearing();
}

void purgeArchive(const fs::path& root) {
  PersonalDataReset::ArchivePurge purge;
  {
    std::lock_guard lock(steps().mutex);
    purge = steps().archivePurge;
  }
  purge(root);
}

}  // namespace personal_data
}  // namespace quillix
