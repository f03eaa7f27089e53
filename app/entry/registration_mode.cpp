#include "app/entry/registration_mode.h"

#include "app/entry/bundle_identity.h"
#include "platform/bundle/info_plist.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"

namespace quillix::entry {

std::string currentHash(tis::InputSources& sources) {
  const std::string identifier = sources.currentKeyboardSource().value_or("unknown");
  return encoding::hex(crypto::sha256(viewOf(identifier)));
}

int runRegistration(const std::optional<std::filesystem::path>& found, tis::InputSources& sources, std::ostream& out) {
  if (!found) return 2;
  if (bundle::InfoPlist::ofBundle(*found).string("CFBundleIdentifier") != std::string(bundleIdentifier)) return 2;
  // Compared as text: a bundle reached through another path is not the installed one.
  if (found->string() != (paths::inputMethodsFolder() / "Quillix.app").string()) return 2;

  const std::string before = currentHash(sources);
  const std::int32_t registerStatus = sources.registerBundle(*found);
  json::Value listed = json::Value::array();
  for (const auto& source : sources.sourcesOf(std::string(bundleIdentifier))) {
    const std::int32_t enableStatus = sources.enable(source);
    listed.push_back({{"id", source.identifier.value_or("unknown")}, {"enableStatus", enableStatus}});
  }
  const json::Value report{
      {"registerStatus", registerStatus}, {"sources", listed}, {"defaultPreserved", currentHash(sources) == before}};
  out << json::write(report) << '\n' << std::flush;
  return registerStatus == 0 ? 0 : 1;
}

}  // namespace quillix::entry
