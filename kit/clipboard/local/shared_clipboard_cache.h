#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "kit/identity/replica/received_clipboard.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// A device group's unexpired received clips in "clipboard-cache-v1.json",
// sealed under the caller's key and bound to the group and the latest expiry,
// for readers in other processes. No lock: readers rely on the file being
// replaced whole.
class SharedClipboardCache {
 public:
  static constexpr std::size_t maximumItems = 32;
  static constexpr std::uint64_t lifetime = 600;
  static constexpr std::size_t maximumTexts = 1'048'576;
  static constexpr std::size_t maximumPlaintext = 2'097'152;
  static constexpr std::size_t maximumFile = 3'145'728;

  // Keeps `directory` + "clipboard-cache-v1.json"; touches nothing on disk.
  explicit SharedClipboardCache(const std::filesystem::path& directory);

  const std::filesystem::path& file() const { return file_; }

  // Writes the items unexpired at `now`, or removes the file when none is left.
  void publish(const std::vector<ReceivedClipboard>& items, const encoding::Uuid& group,
               const crypto::SymmetricKey& key, std::uint64_t now) const;
  // The group's items unexpired at `now`, in stored order. `key` is asked at
  // most once, and only for a file that passed every check needing no key.
  std::vector<ReceivedClipboard> read(const encoding::Uuid& group, bool fullAccess, bool sharingEnabled,
                                      std::uint64_t now, const std::function<crypto::SymmetricKey()>& key) const;
  void clear() const;

 private:
  std::filesystem::path file_;
};

}  // namespace quillix
