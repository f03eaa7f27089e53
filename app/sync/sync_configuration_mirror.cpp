#include "app/sync/sync_configuration_file.h"

namespace quillix::sync {
namespace {

constexpr const char* kMirroredKeys[] = {
    "learning-sharing-enabled",      "cloud-learning-enabled",
    "clipboard-sharing-enabled",     "automatic-clipboard-enabled",
    "automatic-clipboard-scope",     "automatic-clipboard-device",
    "automatic-clipboard-receive-ready", "automatic-clipboard-consent-generation",
    "automatic-clipboard-outgoing-pending", "clipboard-group-id",
};

// What the automatic exchange's other processes keep for one consent.
void forgetAutomaticScope(defaults::Defaults& appGroup) {
  appGroup.remove("automatic-clipboard-scope");
  appGroup.remove("automatic-clipboard-device");
  appGroup.set("automatic-clipboard-receive-ready", false);
}

}  // namespace

void mirrorSharing(const SyncConfiguration& c, defaults::Defaults& appGroup) {
  const bool automatic = c.clipboard && c.automaticClipboard.value_or(false);
  appGroup.set("learning-sharing-enabled", c.learning);
  appGroup.set("cloud-learning-enabled", c.learning && c.cloudMigrationRequested.value_or(false));
  appGroup.set("clipboard-sharing-enabled", c.clipboard);
  appGroup.set("automatic-clipboard-enabled", automatic);

  // A new consent generation voids what was set up under the old one.
  if (appGroup.text("automatic-clipboard-consent-generation") != c.automaticClipboardGeneration) {
    forgetAutomaticScope(appGroup);
  }
  if (c.automaticClipboardGeneration) {
    appGroup.set("automatic-clipboard-consent-generation", *c.automaticClipboardGeneration);
  } else {
    appGroup.remove("automatic-clipboard-consent-generation");
  }
  if (!automatic) {
    forgetAutomaticScope(appGroup);
    appGroup.set("automatic-clipboard-outgoing-pending", false);
  }

  if (c.clipboard && c.group) {
    appGroup.set("clipboard-group-id", c.group->text());
  } else {
    appGroup.remove("clipboard-group-id");
  }
}

MirroredValues mirroredValues(const defaults::Defaults& appGroup) {
  MirroredValues values;
  for (const char* key : kMirroredKeys) values.emplace_back(key, appGroup.object(key));
  return values;
}

void restoreMirrored(const MirroredValues& values, defaults::Defaults& appGroup) noexcept {
  for (const auto& [key, value] : values) {
    try {
      if (value) {
        appGroup.set(key, *value);
      } else {
        appGroup.remove(key);
      }
    } catch (const std::exception&) {
      // A suite that cannot be written took none of this change either.
    }
  }
}

}  // namespace quillix::sync
