#include "app/sync/sync_configuration_file.h"

namespace quillix::sync {
namespace {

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

}  // namespace quillix::sync
