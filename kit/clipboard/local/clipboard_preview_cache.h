#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/symmetric_key.h"

namespace quillix {

// The one current clipboard preview, sealed in "clipboard-preview-v1.enc":
// a text with the scope, version and generation it belongs to, readable for
// 600 s after it was recorded. Between writers a newer version wins, and at
// equal versions a received write is not displaced by a local read. No lock:
// readers rely on the file being replaced whole.
class ClipboardPreviewCache {
 public:
  enum class Source { localRead, receivedWrite };

  struct Preview {
    std::string text;
    Source source = Source::localRead;
    friend bool operator==(const Preview&, const Preview&) = default;
  };

  // What a reader presents and a writer publishes under.
  struct Selector {
    std::string_view scope;
    std::int64_t version = 0;
    std::string_view generation;
  };

  static constexpr std::size_t maximumFile = 131'072;
  static constexpr std::uint64_t lifetime = 600;

  // Keeps `directory` + "clipboard-preview-v1.enc"; touches nothing on disk.
  explicit ClipboardPreviewCache(const std::filesystem::path& directory);

  const std::filesystem::path& file() const { return file_; }

  // True when the new preview was written, false when the stored one stands.
  // A stored file that cannot be loaded is overwritten.
  bool publish(std::string_view text, const Selector& selector, std::uint64_t now, const crypto::SymmetricKey& key,
               Source source) const;
  // The stored text when it matches `selector` and is fresh at `now`.
  std::optional<std::string> read(const Selector& selector, std::uint64_t now, const crypto::SymmetricKey& key) const;
  // As read; a local read is answered only when `localReadAllowed`.
  std::optional<Preview> readPreview(const Selector& selector, std::uint64_t now, const crypto::SymmetricKey& key,
                                     bool localReadAllowed) const;
  void clear() const;

 private:
  struct Snapshot;
  std::optional<Snapshot> snapshot(const crypto::SymmetricKey& key) const;
  std::optional<Snapshot> fresh(const Selector& selector, std::uint64_t now, const crypto::SymmetricKey& key) const;

  std::filesystem::path file_;
};

}  // namespace quillix
