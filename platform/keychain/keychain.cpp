#include "platform/keychain/keychain.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_version.h"
#include "platform/files/folders.h"
#include "platform/keychain/item_files.h"
#include "platform/keychain/secret_service_items.h"
#include "platform/log/logger.h"
#include "platform/paths/paths.h"

namespace quillix::keychain {
namespace {

namespace fs = std::filesystem;

// Present once any item was stored in, or moved to, the Secret Service.
constexpr const char* kMarker = "secret-service-v1";

enum class Backend { secretService, files, refused };

struct Choice {
  Backend backend;
  Status refusal = Status::success;  // for `refused`
};

bool markerExists(const fs::path& folder) { return files::versionOf(folder / kMarker).exists; }

Choice chooseBackend(const fs::path& folder) {
  const auto state = SecretServiceItems::probe();
  if (state == SecretServiceItems::State::ready) return {Backend::secretService};
  // Items live in a keyring that cannot be read now: "not found" would make
  // the vault create a new identity over them.
  if (markerExists(folder)) {
    return {Backend::refused, state == SecretServiceItems::State::locked ? Status::interactionNotAllowed
                                                                         : Status::notAvailable};
  }
  return {Backend::files};
}

std::mutex& choiceGate() {
  static std::mutex gate;
  return gate;
}

std::optional<Choice>& chosenBackend() {
  static std::optional<Choice> chosen;
  return chosen;
}

// Kept while it works: a refusal is not kept, so that the call after the
// keyring was unlocked or started chooses again. Nor is the connection that
// saw the refusal: its session belongs to the daemon of that moment, and a
// daemon started since (a new login) answers only a new one.
Choice backendFor(const fs::path& folder) {
  std::lock_guard<std::mutex> hold(choiceGate());
  auto& chosen = chosenBackend();
  if (chosen) return *chosen;
  const Choice choice = chooseBackend(folder);
  if (choice.backend != Backend::refused) {
    chosen = choice;
  } else {
    SecretServiceItems::disconnect();
  }
  return choice;
}

// The Secret Service stopped serving (locked, stopped or restarted): the
// next call chooses again over a fresh connection.
void forgetSecretService() {
  std::lock_guard<std::mutex> hold(choiceGate());
  chosenBackend().reset();
  SecretServiceItems::disconnect();
}

Status statusOf(Status status) { return status; }
Status statusOf(const ReadOutcome& outcome) { return outcome.status; }

bool refusedByService(Status status) {
  return status == Status::notAvailable || status == Status::interactionNotAllowed;
}

// Once per process: the keys are only as safe as the files.
std::atomic<bool> toldOfFileStore{false};

void noteFileStoreHolds(Status status) {
  if (status != Status::success || toldOfFileStore.exchange(true)) return;
  logging::Logger(QUILLIX_APP_ID_PREFIX ".keychain", "keychain")
      .write(logging::LogLevel::defaultLevel,
             "no Secret Service answers: the device keys are kept in private files in the keychain folder");
}

void markItemsMoved(const fs::path& folder) {
  if (!markerExists(folder)) files::writeAtomically(folder / kMarker, bytesOf("1\n"));
}

// Moves an item found only in the file store into the Secret Service.
Status migrate(const ItemFiles& store, const fs::path& folder, const ItemAddress& address) {
  const auto held = SecretServiceItems::count(address);
  if (held.status != Status::success || held.items > 0) return held.status;
  ReadOutcome file = store.read(address);
  if (file.status == Status::itemNotFound) return Status::success;
  if (file.status != Status::success) return file.status;
  if (Status created = SecretServiceItems::create(address, *file.data); created != Status::success) return created;
  markItemsMoved(folder);
  // A file left behind is harmless: the Secret Service's copy is found first.
  store.remove(address);
  return Status::success;
}

// Runs one operation under the keychain's lock, on the process's backend;
// the item at `address`, if any, is first moved into the Secret Service.
template <typename Outcome, typename OnFiles, typename OnService>
Outcome run(const ItemAddress* address, OnFiles onFiles, OnService onService) {
  auto refused = [](Status status) {
    if constexpr (std::is_same_v<Outcome, Status>) {
      return status;
    } else {
      return Outcome{status, std::nullopt};
    }
  };
  try {
    fs::path folder = paths::keychainFolder();
    files::createPrivateFolder(folder);
    files::FileLock lock = files::FileLock::acquire(folder / "keychain.lock");
    const ItemFiles store(folder);
    const Choice choice = backendFor(folder);
    switch (choice.backend) {
      case Backend::files: return onFiles(store);
      case Backend::refused: return refused(choice.refusal);
      case Backend::secretService: break;
    }
    if (address != nullptr) {
      if (Status moved = migrate(store, folder, *address); moved != Status::success) {
        if (refusedByService(moved)) forgetSecretService();
        return refused(moved);
      }
    }
    Outcome outcome = onService(store, folder);
    if (refusedByService(statusOf(outcome))) forgetSecretService();
    return outcome;
  } catch (const Failure<files::FileError>&) {
    return refused(Status::ioFailure);
  }
}

}  // namespace

Status add(const ItemAddress& address, ByteView data) {
  return run<Status>(
      &address,
      [&](const ItemFiles& store) {
        const Status added = store.add(address, data);
        noteFileStoreHolds(added);
        return added;
      },
      [&](const ItemFiles&, const fs::path& folder) {
        const auto held = SecretServiceItems::count(address);
        if (held.status != Status::success) return held.status;
        if (held.items > 0) return Status::duplicateItem;
        Status created = SecretServiceItems::create(address, data);
        if (created == Status::success) markItemsMoved(folder);
        return created;
      });
}

ReadOutcome read(const ItemAddress& address) {
  return run<ReadOutcome>(
      &address,
      [&](const ItemFiles& store) {
        ReadOutcome outcome = store.read(address);
        noteFileStoreHolds(outcome.status);
        return outcome;
      },
      [&](const ItemFiles&, const fs::path&) { return SecretServiceItems::read(address); });
}

Status update(const ItemAddress& address, ByteView data) {
  return run<Status>(
      &address, [&](const ItemFiles& store) { return store.update(address, data); },
      [&](const ItemFiles&, const fs::path&) { return SecretServiceItems::update(address, data); });
}

Status remove(const ItemAddress& address) {
  return run<Status>(
      &address, [&](const ItemFiles& store) { return store.remove(address); },
      [&](const ItemFiles&, const fs::path&) { return SecretServiceItems::remove(address); });
}

Status removeAll(const std::string& service) {
  return run<Status>(
      nullptr, [&](const ItemFiles& store) { return store.removeAll(service); },
      [&](const ItemFiles& store, const fs::path&) {
        // Items of the service not yet moved out of the file store go too.
        const Status files = store.removeAll(service);
        const Status stored = SecretServiceItems::removeAll(service);
        if (stored != Status::success && stored != Status::itemNotFound) return stored;
        if (files != Status::success && files != Status::itemNotFound) return files;
        return stored == Status::success || files == Status::success ? Status::success : Status::itemNotFound;
      });
}

void resetForTesting() {
  forgetSecretService();
  toldOfFileStore = false;
}

}  // namespace quillix::keychain
