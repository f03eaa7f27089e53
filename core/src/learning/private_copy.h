#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillix::bridge {

// Bytes written to a fresh file of their own (mode 0600, a new unique name in
// the given folder), removed again when the copy goes away. librime reads
// files by path; handing it a private copy makes it read exactly the bytes
// the bridge checked, whatever happens to the original meanwhile.
class PrivateCopy {
 public:
  // Nothing when the file cannot be made or written; nothing is left behind.
  static std::optional<PrivateCopy> write(const std::string& folder, std::string_view content);

  PrivateCopy(PrivateCopy&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  PrivateCopy& operator=(PrivateCopy&&) = delete;
  ~PrivateCopy();

  const std::string& path() const { return path_; }

 private:
  explicit PrivateCopy(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace quillix::bridge
