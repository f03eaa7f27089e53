#pragma once

#include <ostream>

#include "app/sync/device_sync_session.h"

namespace quillix::entry {

// Switches cloud learning on and runs one synchronisation: prints the
// report and gives 0, or prints the one failure message and gives 3 when
// any step fails or the cloud pass did not run to its end.
int runMigration(const DeviceSyncSessionFactory& makeSession, std::ostream& out, std::ostream& err);

}  // namespace quillix::entry
