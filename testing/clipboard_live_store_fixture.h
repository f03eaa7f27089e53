#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kit/clipboard/state/clipboard_live_snapshot.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/bytes.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/files/file_io.h"
#include "platform/files/file_version.h"
#include "platform/json/json.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

inline constexpr std::string_view liveStateAdditionalData("Quillix/clipboard-live-local-state/v1\0", 38);

// A file as it lies on disk: its bytes and what tells one write from another.
struct StoredFile {
  Bytes bytes;
  files::FileVersion version;

  friend bool operator==(const StoredFile&, const StoredFile&) = default;
};

inline StoredFile storedFile(const std::filesystem::path& path) {
  return {files::read(path, SIZE_MAX), files::versionOf(path)};
}

// The live state store of the sender of a clipboard group, in a folder of a
// temporary home that does not exist yet.
struct LiveStoreFixture {
  TemporaryHome home;
  std::filesystem::path folder = home.root() / "shared" / "state";
  crypto::SymmetricKey key = crypto::SymmetricKey::random();
  LiveClipboardGroup group;
  ClipboardLiveStore store{folder, key};

  std::filesystem::path stateFile() const { return folder / "clipboard-live-state-v1.enc"; }
  std::filesystem::path lockFile() const { return folder / "clipboard-live-state-v1.lock"; }

  // Writes `json` sealed as the store seals a state.
  void placeState(std::string_view json) const {
    std::filesystem::create_directories(folder);
    files::writeAtomically(stateFile(), crypto::chaChaPoly::seal(key, viewOf(json), viewOf(liveStateAdditionalData)));
  }
  void placeState(const ClipboardLiveSnapshot& state) const { placeState(json::write(state.toJson())); }

  // The plaintext of the state file.
  std::string storedJson() const {
    return textOf(crypto::chaChaPoly::open(key, files::read(stateFile(), SIZE_MAX), viewOf(liveStateAdditionalData)));
  }
};

}  // namespace quillix::testing
