#include "runtime/compiled_schema.h"

#include <array>
#include <fstream>
#include <string_view>

#include "session/schema_names.h"

namespace quillix::bridge {
namespace {

// A file whose first bytes are `tag` (empty: any file that opens).
bool startsWith(const std::string& path, std::string_view tag) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string head(tag.size(), '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  return file.gcount() == static_cast<std::streamsize>(tag.size()) && head == tag;
}

bool holdsCompiledSchema(const std::string& folder) {
  // The pinyin schemas all read the dictionary of the default one's name.
  const std::string base = folder + "/" + schemas::pinyin;
  return startsWith(base + ".schema.yaml", "") && startsWith(base + ".table.bin", "Rime::Table/") &&
         startsWith(base + ".prism.bin", "Rime::Prism/");
}

}  // namespace

bool compiledSchemaPresent(const std::string& shared, const std::string& user, bool fullDeploy) {
  // librime looks in its staging folder first, then in the prebuilt one.
  const std::array<std::string, 2> folders{user + (fullDeploy ? "/build" : "/ManagedPrebuilt-v1"), shared + "/build"};
  for (const std::string& folder : folders) {
    if (holdsCompiledSchema(folder)) return true;
  }
  return false;
}

}  // namespace quillix::bridge
