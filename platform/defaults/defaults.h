#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/defaults_value.h"

namespace quillix::defaults {

// A defaults suite: keyed values in one JSON file, shared safely between
// processes. Every read takes no lock and reads and decodes the file again
// only when it changed (`files::readUnlessUnchanged`); every write
// takes the suite's lock, reads the file again, applies its one change and
// replaces the file atomically, so concurrent writers never lose each
// other's keys. A missing file is an empty suite. A file over 4 MiB, not JSON
// or not of the suite's form reads as empty, and the next write first moves
// it to "<name>.damaged" so it is never overwritten unseen.
class Defaults {
 public:
  // The application's standard suite: "standard.json" in the defaults folder.
  static Defaults standard();
  // The suite of the app group shared by the system's processes.
  static Defaults appGroup();

  explicit Defaults(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }

  // Any stored value. Reads never fail: an unreadable file is an empty suite.
  std::optional<DefaultsValue> object(std::string_view key) const;
  // The stored value only when it has the asked kind.
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<std::string> text(std::string_view key) const;
  std::optional<Bytes> bytes(std::string_view key) const;
  std::optional<DefaultsValue::List> list(std::string_view key) const;
  std::optional<DefaultsValue::Dictionary> dictionary(std::string_view key) const;

  // A key or text that is not UTF-8, a double that is not finite, or a
  // change that would take the file past 4 MiB fails with `DefaultsError`
  // and nothing is written; file system failures fail with `FileError`.
  void set(std::string_view key, const DefaultsValue& value);
  void remove(std::string_view key);

 private:
  template <typename T>
  std::optional<T> typed(std::string_view key) const;

  std::filesystem::path file_;
};

}  // namespace quillix::defaults
