#pragma once

#include <cstdint>

#include "platform/failure.h"

namespace quillix {

enum class IdentityStoreError {
  osStatus,       // a keychain status the operation does not expect
  absent,         // no record stored
  alreadyExists,  // a record is there already
  corrupt,        // a record or a store address that cannot be right
  busy,           // the lock file cannot be opened or another process holds it
  exhausted,      // the sequence counter is at its largest value
};

// `osStatus` together with the keychain status that caused it.
class IdentityStoreStatusFailure : public Failure<IdentityStoreError> {
 public:
  explicit IdentityStoreStatusFailure(std::int32_t status) noexcept
      : Failure(IdentityStoreError::osStatus), status_(status) {}
  std::int32_t status() const noexcept { return status_; }

 private:
  std::int32_t status_;
};

}  // namespace quillix
