#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/learningsync/recent_learning_envelope.h"
#include "kit/learningsync/recent_learning_server_status.h"
#include "kit/learningsync/recent_learning_transport.h"
#include "platform/clock/clock.h"
#include "platform/http/http_exchange.h"
#include "platform/json/json.h"

namespace quillix {

class DeviceIdentity;
class GroupSetup;

// The three signed operations of the recency service. Each checks its
// arguments before anything is sent, signs the request for the setup's
// group, times the exchange on the uptime clock and returns only an answer
// that passed every rule. Blocking calls on the caller's thread; the caller
// holds no lock across them. Nothing is retried, cached or stored.
class RecentLearningClient {
 public:
  using KnownSnapshots = std::map<std::string, std::string>;

  explicit RecentLearningClient(std::shared_ptr<const RecentLearningTransport> transport,
                                const Clock& clock = Clock::system());

  // `roles`: one to four different roles of "app", "keyboard", "desktop"
  // and "ime", with "keyboard" or "ime" among them.
  TimedRecentLearningStatus hello(const GroupSetup& setup, const DeviceIdentity& identity,
                                  const std::vector<std::string>& roles, std::uint64_t now,
                                  const std::optional<std::string>& knownEvent = std::nullopt,
                                  const http::CancellationToken* cancellation = nullptr) const;
  // `expectedEvent`: the event the service is believed to hold for this
  // device, empty for none.
  TimedRecentLearningStatus push(const RecentLearningEnvelope& envelope, const std::string& expectedEvent,
                                 const GroupSetup& setup, const DeviceIdentity& identity, std::uint64_t now,
                                 const http::CancellationToken* cancellation = nullptr) const;
  // `after`: empty for the first page, then the previous answer's `next`.
  TimedRecentLearningStatus pull(const std::string& after, const GroupSetup& setup, const DeviceIdentity& identity,
                                 std::uint64_t now, const std::optional<KnownSnapshots>& knownSnapshots = std::nullopt,
                                 const http::CancellationToken* cancellation = nullptr) const;

 private:
  // Sends one operation and returns its answer once it passed the common rules.
  TimedRecentLearningStatus exchange(std::uint8_t operation, json::Value body, const GroupSetup& setup,
                                     const DeviceIdentity& identity, std::uint64_t now,
                                     const http::CancellationToken* cancellation) const;

  std::shared_ptr<const RecentLearningTransport> transport_;
  const Clock* clock_;
};

}  // namespace quillix
