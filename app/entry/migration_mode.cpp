#include "app/entry/migration_mode.h"

#include <stdexcept>
#include <string>

#include "platform/json/json.h"

namespace quillix::entry {

int runMigration(const DeviceSyncSessionFactory& makeSession, std::ostream& out, std::ostream& err) {
  std::string report;
  try {
    auto session = makeSession();
    session->enableCloudLearningMigration();
    session->synchronize();
    // A pass that failed, or never ran, migrated nothing: no report claims it did.
    if (!session->cloudPassCompleted()) throw std::runtime_error("cloud pass incomplete");
    const auto info = session->info();
    report = json::write(json::Value{{"enabled", info.cloudLearning}, {"phase", info.cloudPhase}});
  } catch (...) {
    // Whatever failed, no partial report is printed.
    err << "Cloud migration failed; existing learning remains available\n" << std::flush;
    return 3;
  }
  out << report << '\n' << std::flush;
  return 0;
}

}  // namespace quillix::entry
