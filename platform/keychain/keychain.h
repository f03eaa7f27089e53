#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillix::keychain {

// Generic-password items in the desktop's Secret Service when one answers
// with an unlocked default collection, else one file (0600) per item in the
// keychain folder (0700). Either way operations are serialised across
// processes by a lock file in that folder, and never prompt. Once items live
// in the Secret Service (a marker in the folder says so), a service that is
// locked or gone gives a status, never "not found". The place is chosen at
// the first call and again, over a new connection, after the service refused
// one, so a keyring unlocked, started or restarted later serves the next call. The outcomes carry the
// status numbers of a keychain.
enum class Status : std::int32_t {
  success = 0,
  ioFailure = -36,
  notAvailable = -25291,
  duplicateItem = -25299,
  itemNotFound = -25300,
  interactionNotAllowed = -25308,
  decodeFailure = -26275,
};

// The attributes that address one item. An item added with an access group
// is found only under that group.
struct ItemAddress {
  std::string service;
  std::string account;
  std::optional<std::string> accessGroup;
};

struct ReadOutcome {
  Status status;
  std::optional<Bytes> data;  // present exactly when status is success
};

// Adds a new item; `duplicateItem` when one exists at the address.
Status add(const ItemAddress& address, ByteView data);
// The item's data; `itemNotFound` when there is none.
ReadOutcome read(const ItemAddress& address);
// Replaces the data of an existing item; `itemNotFound` when there is none.
Status update(const ItemAddress& address, ByteView data);
// Deletes the item; `itemNotFound` when there is none.
Status remove(const ItemAddress& address);
// Deletes every item of `service`, whatever its account and access group;
// `itemNotFound` when there was none.
Status removeAll(const std::string& service);

// Forgets the process's backend choice, its Secret Service connection and
// that it told the log of the file store, so the next call chooses again on
// the session bus of that moment; for tests that give each case a home and
// bus of its own in one process.
void resetForTesting();

}  // namespace quillix::keychain
