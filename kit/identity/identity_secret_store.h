#pragma once

#include <optional>

#include "platform/bytes.h"

namespace quillix {

// Where the one secret identity record lives. Shared by reference; every
// operation may throw.
class IdentitySecretStore {
 public:
  virtual ~IdentitySecretStore() = default;
  // The record's bytes, or nothing when none is stored.
  virtual std::optional<Bytes> read() = 0;
  // Stores bytes as a new record.
  virtual void insert(ByteView record) = 0;
  // Overwrites the existing record's bytes.
  virtual void replace(ByteView record) = 0;
};

}  // namespace quillix
