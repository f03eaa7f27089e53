#include "kit/clipboard/local/shared_clipboard_cache.h"

#include <algorithm>
#include <set>

#include "kit/clipboard/local/clipboard_cache_error.h"
#include "kit/clipboard/local/clipboard_cache_file.h"
#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/clipboard_text.h"
#include "platform/crypto/aead.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

using Items = std::vector<ReceivedClipboard>;

constexpr std::string_view kLabel = "Quillix/shared-text-cache/v1";
constexpr std::size_t kMinimumBox = 28;

[[noreturn]] void invalidCache() { fail(ClipboardCacheError::invalidCache); }

Bytes additionalData(const encoding::Uuid& group, std::uint64_t expiresAt) {
  Bytes data(kLabel.begin(), kLabel.end());
  data.push_back(0);
  clipboardLive::append(data, group.raw());
  encoding::appendBigEndian(data, expiresAt);
  return data;
}

bool distinctIds(const Items& items) {
  std::set<encoding::Uuid> ids;
  for (const ReceivedClipboard& item : items) {
    if (!ids.insert(item.id).second) return false;
  }
  return true;
}

void validate(const Items& items, std::uint64_t now) {
  if (items.size() > SharedClipboardCache::maximumItems || !distinctIds(items)) invalidCache();
  std::size_t texts = 0;
  for (const ReceivedClipboard& item : items) {
    if (!isClipboardText(item.text) || item.expiresAt <= now || item.expiresAt - now > SharedClipboardCache::lifetime) {
      invalidCache();
    }
    texts += item.text.size();
  }
  if (texts > SharedClipboardCache::maximumTexts) fail(ClipboardCacheError::oversized);
}

Items unexpired(Items items, std::uint64_t now) {
  std::erase_if(items, [now](const ReceivedClipboard& item) { return item.expiresAt <= now; });
  return items;
}

std::uint64_t latestExpiry(const Items& items) {
  std::uint64_t latest = 0;
  for (const ReceivedClipboard& item : items) latest = std::max(latest, item.expiresAt);
  return latest;
}

}  // namespace

SharedClipboardCache::SharedClipboardCache(const std::filesystem::path& directory)
    : file_(directory / "clipboard-cache-v1.json") {}

void SharedClipboardCache::publish(const Items& items, const encoding::Uuid& group, const crypto::SymmetricKey& key,
                                   std::uint64_t now) const {
  if (key.bitCount() != 256) invalidCache();
  const Items kept = unexpired(items, now);
  validate(kept, now);
  if (kept.empty()) {
    clear();
    return;
  }
  const std::uint64_t expiresAt = latestExpiry(kept);
  json::Value list = json::Value::array();
  for (const ReceivedClipboard& item : kept) list.push_back(item.toJson());
  const std::string plaintext = json::write(list);
  if (plaintext.size() > maximumPlaintext) fail(ClipboardCacheError::oversized);
  const Bytes sealed = crypto::chaChaPoly::seal(key, viewOf(plaintext), additionalData(group, expiresAt));
  const json::Value wire{
      {"version", 1}, {"group", group.text()}, {"expiresAt", expiresAt}, {"sealed", encoding::base64(sealed)}};
  const std::string bytes = json::write(wire);
  if (bytes.size() > maximumFile) fail(ClipboardCacheError::oversized);
  writeCacheFile(file_, viewOf(bytes));
}

Items SharedClipboardCache::read(const encoding::Uuid& group, bool fullAccess, bool sharingEnabled, std::uint64_t now,
                                 const std::function<crypto::SymmetricKey()>& key) const {
  if (!fullAccess || !sharingEnabled) fail(ClipboardCacheError::permissionRequired);
  const std::optional<Bytes> bytes = readCacheFile(file_, maximumFile, ClipboardCacheError::oversized);
  if (!bytes) return {};

  const json::Value wire = json::parse(*bytes);
  const auto version = json::read<std::uint8_t>(wire, "version");
  const auto stored = json::read<encoding::Uuid>(wire, "group");
  const auto expiresAt = json::read<std::uint64_t>(wire, "expiresAt");
  const auto sealed = json::read<Bytes>(wire, "sealed");
  if (version != 1 || stored != group || sealed.size() < kMinimumBox) invalidCache();
  if (expiresAt <= now) return {};
  if (expiresAt - now > lifetime) invalidCache();

  const crypto::SymmetricKey secret = key();
  if (secret.bitCount() != 256) invalidCache();
  const Bytes plaintext = crypto::chaChaPoly::open(secret, sealed, additionalData(group, expiresAt));
  if (plaintext.size() > maximumPlaintext) fail(ClipboardCacheError::oversized);
  const json::Value list = json::parse(plaintext);
  Items items;
  for (const json::Value& element : json::asArray(list)) {
    items.push_back(ReceivedClipboard::fromJson(element));
  }
  if (items.size() > maximumItems || !distinctIds(items) || items.empty() || latestExpiry(items) != expiresAt) {
    invalidCache();
  }
  items = unexpired(std::move(items), now);
  validate(items, now);
  return items;
}

void SharedClipboardCache::clear() const { clearCacheFile(file_); }

}  // namespace quillix
