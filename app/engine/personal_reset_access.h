#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/encoding/uuid.h"

namespace quillix {

// The personal data reset as the engine uses it: the current epoch, whether
// a storage folder still has to apply one, the local step that applies it,
// and the observers told when a reset is announced.
class PersonalResetAccess {
 public:
  virtual ~PersonalResetAccess() = default;

  // The epoch of the application's storage folder: its UUID, or "initial".
  virtual std::string generation() = 0;
  virtual bool needsApply(const std::filesystem::path& storageFolder, const std::string& epoch) = 0;
  // Throws what the reset's file work throws.
  virtual void applyLocal(const std::filesystem::path& storageFolder, const std::string& epoch,
                          const std::optional<std::filesystem::path>& shared) = 0;
  virtual encoding::Uuid observe(std::function<void()> handler) = 0;
  virtual void removeObserver(const encoding::Uuid& token) = 0;
};

}  // namespace quillix
