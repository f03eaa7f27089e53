#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quillix {

// The session's snapshot, as far as the process entry reads it.
struct DeviceSyncInfo {
  bool cloudLearning = false;
  std::string cloudPhase;
};

// The device sync session: each operation runs to its end and throws on
// failure.
class DeviceSyncSession {
 public:
  virtual ~DeviceSyncSession() = default;
  virtual void enableCloudLearningMigration() = 0;
  // Runs one full synchronisation round.
  virtual void synchronize() = 0;
  virtual DeviceSyncInfo info() = 0;
  // Whether the last cloud learning pass ran to its end.
  virtual bool cloudPassCompleted() = 0;
};

// Makes a session from the stored configuration; throws when it cannot.
using DeviceSyncSessionFactory = std::function<std::unique_ptr<DeviceSyncSession>()>;

}  // namespace quillix
