#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/archivecapture/activity_archive_capture.h"

namespace quillix::testing {

// An archive capture that accepts the providers a test lists and keeps every
// draft it is given.
class RecordingArchiveCapture : public ActivityArchiveCapture {
 public:
  struct Captured {
    ActivityEventDraft draft;
    ActivityFieldSafety safety;
  };

  std::set<std::string, std::less<>> providers;
  std::vector<Captured> captured;
  struct PassthroughGap {
    std::optional<std::string> sourceApp;
    std::string session;
  };
  std::vector<PassthroughGap> passthroughGaps;
  struct Refresh {
    bool permitted;
    bool force;
    friend bool operator==(const Refresh&, const Refresh&) = default;
  };
  std::vector<Refresh> refreshes;

  void refresh(bool permitted, bool force) override { refreshes.push_back({permitted, force}); }

  bool acceptsProvider(std::string_view provider) override { return providers.find(provider) != providers.end(); }
  void capture(ActivityEventDraft draft, ActivityFieldSafety safety) override {
    captured.push_back({std::move(draft), safety});
  }
  void recordHostPassthroughGap(const std::optional<std::string>& sourceApp, const std::string& session) override {
    passthroughGaps.push_back({sourceApp, session});
  }
  std::map<std::string, ActivityJSONValue> sourceContextExtensions(
      const std::optional<std::string>& sourceApp,
      const std::optional<std::map<std::string, ActivityJSONValue>>& supplied) override {
    auto extensions = supplied.value_or(std::map<std::string, ActivityJSONValue>{});
    extensions["platform"] = "linux";
    if (sourceApp) extensions["source_app"] = *sourceApp;
    return extensions;
  }
};

}  // namespace quillix::testing
