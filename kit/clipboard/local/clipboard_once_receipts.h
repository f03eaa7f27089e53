#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillix {

// The ledger's own failures; thrown as Failure<ClipboardOnceError>.
enum class ClipboardOnceError {
  invalid,      // the texts break the input limits
  unavailable,  // the receipts folder or database cannot be used, or SQLite failed
};

// A durable ledger that answers, per clipboard text and kind, whether a claim
// is the first ever, across threads, processes and crashes. It stores only
// salted HMAC fingerprints in "receipts-v1.sqlite", never a text.
class ClipboardOnceReceipts {
 public:
  enum class Kind : std::int32_t { delivery = 1, candidate = 2 };
  // The kind stored as `raw`, or nothing for any other value.
  static std::optional<Kind> kindOf(std::int32_t raw);

  static constexpr std::size_t maximumTexts = 32;

  // Keeps `base` + "ClipboardOnce"; touches nothing on disk.
  explicit ClipboardOnceReceipts(const std::filesystem::path& base);

  const std::filesystem::path& directory() const { return directory_; }

  // One answer per text, in order: true when this call recorded the text
  // under `kind`. `validating` is asked before any disk work and again just
  // before the commit; a false answer records nothing and answers all false.
  // Opens and closes its own connection; a write lock held elsewhere fails
  // at once with `unavailable`. Folder creation and permission failures come
  // as the file layer's errors.
  std::vector<bool> claim(Kind kind, const std::vector<std::string>& texts,
                          const std::function<bool()>& validating) const;

 private:
  std::filesystem::path directory_;
};

}  // namespace quillix
