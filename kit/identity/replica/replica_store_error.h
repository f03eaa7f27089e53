#pragma once

#include <cstdint>

#include "platform/failure.h"

namespace quillix {

// The replica store's error.
enum class ReplicaStoreError {
  database,         // an SQLite call failed (ReplicaDatabaseFailure carries the code)
  missingGroup,     // no record for the group
  corrupt,          // stored state is unusable, or a value cannot be stored
  sharingDisabled,  // the sharing switch the operation needs is off
  quota,            // a size or count limit would be exceeded
  pairingConsumed,  // a pairing session was already used
  changedState,     // the stored state changed while a synchronisation ran
};

// `database` with SQLite's (primary) result code.
class ReplicaDatabaseFailure : public Failure<ReplicaStoreError> {
 public:
  explicit ReplicaDatabaseFailure(std::int32_t code) noexcept : Failure(ReplicaStoreError::database), code_(code) {}
  std::int32_t code() const noexcept { return code_; }

 private:
  std::int32_t code_;
};

}  // namespace quillix
