#include "app/entry/registration_mode.h"

#include "app/entry/bundle_identity.h"
#include "platform/bundle/info_plist.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"

namespace quillix::entry {
namespace {

// Why a bundle may not register, or none when it may.
std::optional<std::string> refusal(const std::optional<std::filesystem::path>& found) {
  const std::string expected = installedBundle().string();
  if (!found) return "this program is not inside a Quillix.app bundle; register the bundle at " + expected + ".";
  if (bundle::InfoPlist::ofBundle(*found).string("CFBundleIdentifier") != std::string(bundleIdentifier)) {
    return "the bundle at " + found->string() + " is not Quillix's: its identifier is not " +
           std::string(bundleIdentifier) + ".";
  }
  // Compared as text: a bundle reached through another path is not the installed one.
  if (found->string() != expected) {
    return "only the bundle at " + expected + " registers, and this one is at " + found->string() +
           ". Copy the bundle there and run its Contents/MacOS/quillix --register-own-input-source.";
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path installedBundle() { return paths::inputMethodsFolder() / "Quillix.app"; }

std::string currentHash(tis::InputSources& sources) {
  const std::string identifier = sources.currentKeyboardSource().value_or("unknown");
  return encoding::hex(crypto::sha256(viewOf(identifier)));
}

int runRegistration(const std::optional<std::filesystem::path>& found, tis::InputSources& sources, std::ostream& out,
                    std::ostream& err) {
  if (const auto reason = refusal(found)) {
    err << "Quillix: " << *reason << '\n' << std::flush;
    return 2;
  }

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
  if (registerStatus != 0) return 1;
  if (listed.empty()) {
    // Installed, yet the restarted daemon does not offer the engine, so
    // choosing it would fail.
    err << "Quillix: IBus lists no engine of this bundle after registering, so it cannot be chosen. The IBus "
           "daemon takes its components from its registry cache and its own IBUS_COMPONENT_PATH: run `ibus "
           "write-cache` with the IBUS_COMPONENT_PATH of this registration (`ibus write-cache --system` as root "
           "when the component went into IBus's system folder), then register again.\n"
        << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace quillix::entry
