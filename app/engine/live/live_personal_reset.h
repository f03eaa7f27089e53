#pragma once

#include "app/engine/personal_reset_access.h"

namespace quillix {

// The personal data reset of the process, with the app group's defaults and
// the standard defaults as the preferences its local step clears.
class LivePersonalReset final : public PersonalResetAccess {
 public:
  static LivePersonalReset& shared();

  std::string generation() override;
  bool needsApply(const std::filesystem::path& storageFolder, const std::string& epoch) override;
  void applyLocal(const std::filesystem::path& storageFolder, const std::string& epoch,
                  const std::optional<std::filesystem::path>& shared) override;
  encoding::Uuid observe(std::function<void()> handler) override;
  void removeObserver(const encoding::Uuid& token) override;
};

}  // namespace quillix
