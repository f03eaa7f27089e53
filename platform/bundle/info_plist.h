#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillix::bundle {

// The top-level string values of a bundle's Info.plist (XML property list).
// Keys whose value is not a string are left out, so a reader sees them as
// missing or not a string alike.
class InfoPlist {
 public:
  static constexpr std::size_t sizeLimit = 1 << 20;

  // An unreadable, oversized or malformed file gives an empty plist.
  static InfoPlist read(const std::filesystem::path& file);
  // The plist of the bundle's Contents folder.
  static InfoPlist ofBundle(const std::filesystem::path& bundle);
  static InfoPlist parse(std::string_view xml);

  std::optional<std::string> string(const std::string& key) const;

 private:
  std::map<std::string, std::string> strings_;
};

}  // namespace quillix::bundle
