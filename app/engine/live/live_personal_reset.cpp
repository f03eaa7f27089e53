#include "app/engine/live/live_personal_reset.h"

#include "app/coordination/reset/personal_data_reset.h"
#include "platform/defaults/defaults.h"

namespace quillix {

LivePersonalReset& LivePersonalReset::shared() {
  static LivePersonalReset reset;
  return reset;
}

std::string LivePersonalReset::generation() { return PersonalDataReset::generation(); }

bool LivePersonalReset::needsApply(const std::filesystem::path& storageFolder, const std::string& epoch) {
  return PersonalDataReset::needsApply(storageFolder, epoch);
}

void LivePersonalReset::applyLocal(const std::filesystem::path& storageFolder, const std::string& epoch,
                                   const std::optional<std::filesystem::path>& shared) {
  PersonalDataReset::applyLocal(storageFolder, epoch, shared, defaults::Defaults::appGroup(),
                                defaults::Defaults::standard());
}

encoding::Uuid LivePersonalReset::observe(std::function<void()> handler) {
  return PersonalDataReset::observe(std::move(handler));
}

void LivePersonalReset::removeObserver(const encoding::Uuid& token) { PersonalDataReset::removeObserver(token); }

}  // namespace quillix
