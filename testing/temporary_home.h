#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quillix::testing {

// Points HOME and the XDG folders at a fresh temporary folder for the
// lifetime of the object, so no test ever touches the real home, and
// removes the folder afterwards. The process forgets what it kept of the
// home before (its keychain backend, its watched notification folder), so a
// test sees the same process whatever ran in it earlier.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace quillix::testing
