#include "kit/clipboard/local/clipboard_preview_cache.h"

#include "kit/clipboard/local/clipboard_cache_error.h"
#include "kit/clipboard/local/clipboard_cache_file.h"
#include "kit/clipboard/clipboard_text.h"
#include "platform/crypto/aead.h"
#include "platform/failure.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {

namespace {

constexpr std::string_view kAdditionalData("Quillix/current-clipboard-preview/v1\0", 37);
constexpr std::size_t kMaximumScope = 512;
constexpr std::size_t kMaximumGeneration = 128;

std::string_view nameOf(ClipboardPreviewCache::Source source) {
  return source == ClipboardPreviewCache::Source::receivedWrite ? "receivedWrite" : "localRead";
}

ClipboardPreviewCache::Source sourceOf(const json::Value& object) {
  const auto name = json::readIfPresent<std::string>(object, "source");
  if (!name || *name == "localRead") return ClipboardPreviewCache::Source::localRead;
  if (*name == "receivedWrite") return ClipboardPreviewCache::Source::receivedWrite;
  fail(json::JsonError::invalidValue);
}

bool boundedText(std::string_view text, std::size_t maximum) { return !text.empty() && text.size() <= maximum; }

}  // namespace

struct ClipboardPreviewCache::Snapshot {
  std::string scope;
  std::string generation;
  std::string text;
  std::int64_t version = 0;
  std::uint64_t createdAt = 0;
  Source source = Source::localRead;

  bool fresh(std::uint64_t now) const { return now >= createdAt && now - createdAt <= lifetime; }
  bool belongsTo(const Selector& selector) const { return scope == selector.scope && generation == selector.generation; }

  // Whether this stored snapshot stands against a new one of `source` at `version`.
  bool stands(const Selector& selector, std::uint64_t now, Source incoming) const {
    if (!belongsTo(selector) || (now >= createdAt && now - createdAt > lifetime)) return false;
    if (selector.version != version) return selector.version < version;
    if (now >= createdAt) return source == Source::receivedWrite && incoming == Source::localRead;
    // The stored time lies ahead of the caller's clock: only a received
    // write may take a local read's place.
    return !(source == Source::localRead && incoming == Source::receivedWrite);
  }

  json::Value toJson() const {
    return {{"scope", scope},         {"generation", generation}, {"text", text},
            {"version", version},     {"createdAt", createdAt},   {"source", nameOf(source)}};
  }
  static Snapshot fromJson(const json::Value& object) {
    return {json::read<std::string>(object, "scope"),   json::read<std::string>(object, "generation"),
            json::read<std::string>(object, "text"),    json::read<std::int64_t>(object, "version"),
            json::read<std::uint64_t>(object, "createdAt"), sourceOf(object)};
  }
};

ClipboardPreviewCache::ClipboardPreviewCache(const std::filesystem::path& directory)
    : file_(directory / "clipboard-preview-v1.enc") {}

std::optional<ClipboardPreviewCache::Snapshot> ClipboardPreviewCache::snapshot(const crypto::SymmetricKey& key) const {
  std::optional<Bytes> box = readCacheFile(file_, maximumFile, ClipboardCacheError::invalidCache);
  if (!box) return std::nullopt;
  if (key.bitCount() != 256) fail(ClipboardCacheError::invalidCache);
  return Snapshot::fromJson(json::parse(crypto::chaChaPoly::open(key, *box, viewOf(kAdditionalData))));
}

bool ClipboardPreviewCache::publish(std::string_view text, const Selector& selector, std::uint64_t now,
                                    const crypto::SymmetricKey& key, Source source) const {
  if (key.bitCount() != 256 || selector.version < 0 || !boundedText(selector.scope, kMaximumScope) ||
      !boundedText(selector.generation, kMaximumGeneration) || !isClipboardText(text)) {
    fail(ClipboardCacheError::invalidCache);
  }
  std::optional<Snapshot> stored;
  try {
    stored = snapshot(key);
  } catch (...) {
    // A file that cannot be loaded is no snapshot to defend.
  }
  if (stored && stored->stands(selector, now, source)) return false;

  const Snapshot next{std::string(selector.scope), std::string(selector.generation), std::string(text),
                      selector.version, now, source};
  const Bytes box = crypto::chaChaPoly::seal(key, viewOf(json::write(next.toJson())), viewOf(kAdditionalData));
  if (box.size() > maximumFile) fail(ClipboardCacheError::oversized);
  writeCacheFile(file_, box);
  return true;
}

std::optional<ClipboardPreviewCache::Snapshot> ClipboardPreviewCache::fresh(const Selector& selector,
                                                                            std::uint64_t now,
                                                                            const crypto::SymmetricKey& key) const {
  std::optional<Snapshot> stored = snapshot(key);
  if (!stored || !stored->belongsTo(selector) || stored->version != selector.version || !stored->fresh(now) ||
      !isClipboardText(stored->text)) {
    return std::nullopt;
  }
  return stored;
}

std::optional<std::string> ClipboardPreviewCache::read(const Selector& selector, std::uint64_t now,
                                                       const crypto::SymmetricKey& key) const {
  std::optional<Snapshot> stored = fresh(selector, now, key);
  if (!stored) return std::nullopt;
  return std::move(stored->text);
}

std::optional<ClipboardPreviewCache::Preview> ClipboardPreviewCache::readPreview(const Selector& selector,
                                                                                 std::uint64_t now,
                                                                                 const crypto::SymmetricKey& key,
                                                                                 bool localReadAllowed) const {
  std::optional<Snapshot> stored = fresh(selector, now, key);
  if (!stored || (stored->source == Source::localRead && !localReadAllowed)) return std::nullopt;
  return Preview{std::move(stored->text), stored->source};
}

void ClipboardPreviewCache::clear() const { clearCacheFile(file_); }

}  // namespace quillix
