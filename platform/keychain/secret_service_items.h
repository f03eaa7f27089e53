#pragma once

#include <string>

#include "platform/keychain/keychain.h"

namespace quillix::keychain {

// Items in the Secret Service of the session bus, under one schema named
// after the application identifier prefix with the attributes service,
// account and access group. Nothing here ever asks to unlock: a locked item
// or collection gives `interactionNotAllowed`, a service that does not answer
// `notAvailable`.
class SecretServiceItems {
 public:
  enum class State { ready, locked, unavailable };

  // Ready when the service answers and its default collection exists and is
  // unlocked.
  static State probe();
  // Drops the process's connection to the service; the next call makes a
  // new one, with a new session of a restarted service.
  static void disconnect();

  // The number of items at the address, or the status that hides them.
  struct Count {
    Status status;
    std::size_t items = 0;
  };
  static Count count(const ItemAddress& address);
  // Stores a new item in the default collection; the caller checked that none exists.
  static Status create(const ItemAddress& address, ByteView data);
  // `decodeFailure` for more than one match.
  static ReadOutcome read(const ItemAddress& address);
  static Status update(const ItemAddress& address, ByteView data);
  // `itemNotFound` when nothing was deleted.
  static Status remove(const ItemAddress& address);
  // Every item of the service, whatever its account and access group.
  static Status removeAll(const std::string& service);
};

}  // namespace quillix::keychain
