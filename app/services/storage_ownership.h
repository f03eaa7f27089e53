#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_lock.h"

namespace quillix {

// The one process that works on a storage folder. librime lets one process
// at a time open its user dictionary; a second process would type while
// dropping every word it should learn, so it does not start instead.
class StorageOwnership {
 public:
  static constexpr std::string_view lockFileName = "quillix-owner-v1.lock";
  static constexpr std::string_view holderFileName = "quillix-owner-v1.txt";

  // The folder for as long as the result lives, with this process's id and
  // `role` recorded for whoever is refused; nothing while another process
  // (or another claim of this one) holds it.
  static std::optional<StorageOwnership> claim(const std::filesystem::path& storage, std::string_view role);
  // What the holder recorded: its process id and role, or nothing readable.
  static std::optional<std::string> holder(const std::filesystem::path& storage);
  // The refusal a second process prints, naming the holder when known.
  static std::string refusal(const std::filesystem::path& storage);

 private:
  explicit StorageOwnership(files::FileLock lock) : lock_(std::move(lock)) {}
  files::FileLock lock_;
};

}  // namespace quillix
