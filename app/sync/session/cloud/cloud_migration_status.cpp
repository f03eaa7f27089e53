#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "app/sync/session/device_sync_session.h"
#include "platform/bundle/info_plist.h"
#include "platform/files/file_io.h"
#include "platform/http/network_metrics.h"

namespace quillix::sync {
namespace {

// Its members in the order a reader of the diagnostic expects them.
using OrderedValue = nlohmann::ordered_json;

constexpr std::size_t kStatusLimit = 16'384;

std::string buildOf(const std::optional<std::filesystem::path>& bundle) {
  if (!bundle) return "unknown";
  return bundle::InfoPlist::ofBundle(*bundle).string("CFBundleVersion").value_or("unknown");
}

}  // namespace

void DeviceSyncSession::writeCloudMigrationStatus() {
  try {
    std::int64_t accepted = 0;
    std::int64_t represented = 0;
    if (cloudMigration_) {
      for (const auto& [id, producer] : cloudMigration_->producers()) {
        accepted += static_cast<std::int64_t>(producer.accepted.size());
        represented += static_cast<std::int64_t>(producer.represented.size());
      }
    }
    OrderedValue status;
    status["version"] = 1;
    status["build"] = buildOf(services_.bundle);
    status["recordedAt"] = now();
    status["enabled"] = configuration_.cloudMigrationRequested == true;
    status["modelAndWatermarksVerified"] = cloudMigration_ && cloudMigration_->ready();
    status["phase"] = cloudPhase_;
    status["modelVersion"] = cloudMigration_ ? cloudMigration_->model().modelVersion() : 0;
    status["producerCount"] = cloudMigration_ ? cloudMigration_->producers().size() : 0;
    status["acceptedComponents"] = accepted;
    status["representedComponents"] = represented;
    if (const auto& at = configuration_.lastRecencyCompatibilitySuccessAt) {
      status["lastLegacyCompatibilitySuccessAt"] = *at;
    }
    OrderedValue network = OrderedValue::array();
    for (const http::InputNetworkUsage& row : http::InputNetworkMetrics::snapshot()) network.push_back(OrderedValue(row.toJson()));
    status["network"] = std::move(network);

    const std::string encoded = status.dump();
    if (encoded.size() >= kStatusLimit) return;
    files::writeAtomically(base_ / "cloud-migration-status-v1.json", viewOf(encoded));
  } catch (const std::exception&) {
    // A diagnostic only: the previous file stays.
  }
}

}  // namespace quillix::sync
