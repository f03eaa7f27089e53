#pragma once

#include <filesystem>

#include "platform/keychain/keychain.h"

namespace quillix::keychain {

// The file store: one 0600 file per item in the keychain folder, named by a
// digest of the item's address. The caller holds the keychain lock; file
// system failures become statuses.
class ItemFiles {
 public:
  explicit ItemFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Status add(const ItemAddress& address, ByteView data) const;
  ReadOutcome read(const ItemAddress& address) const;
  Status update(const ItemAddress& address, ByteView data) const;
  Status remove(const ItemAddress& address) const;
  // Every item added with an address of `service`; an item stored before
  // addresses were kept beside items belongs to no service here.
  Status removeAll(const std::string& service) const;

 private:
  std::filesystem::path fileOf(const ItemAddress& address) const;
  std::filesystem::path folder_;
};

}  // namespace quillix::keychain
