// The caller's side of an archive capture on the input controller's thread:
// a commit draft offered to a permitted context is copied, stamped with its
// extensions and handed to the serial queue, whose work is not measured.

#include <benchmark/benchmark.h>

#include "app/archivecapture/activity_archive_location.h"
#include "app/archivecapture/live_activity_archive_capture.h"
#include "platform/dispatch/scheduled_work_state.h"
#include "testing/archive_connection_fixture.h"
#include "testing/archive_queue_fixture.h"
#include "testing/manual_clock.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

// Runs work at once while `running`, else drops it unrun.
class GateQueue final : public dispatch::DispatchQueue {
 public:
  bool running = true;
  void async(dispatch::Work work) override {
    if (running) work();
  }
  dispatch::ScheduledWork after(dispatch::Duration, dispatch::Work) override { return idle(); }
  dispatch::ScheduledWork every(dispatch::Duration, dispatch::Work) override { return idle(); }
  bool isCurrent() const override { return true; }

 private:
  static dispatch::ScheduledWork idle() {
    return dispatch::ScheduledWork(std::make_shared<dispatch::ScheduledWork::State>());
  }
};

void captureCommit(benchmark::State& state) {
  testing::TemporaryHome home;
  testing::ManualClock clock;
  GateQueue main, io, uploads;
  uploads.running = false;
  const testing::ArchiveConnectionGroup group;
  ActivityArchiveLocation::publish(group.connection());
  ActivityArchiveLocation::queue(group.connection())->configure(testing::collectingSettings());
  const auto capture = LiveActivityArchiveCapture::make(
      {&clock, &main, &io, &uploads, [] { return false; }, [](std::string_view) { return std::nullopt; }, "1.0", "1"});
  capture->refresh(true, true);
  if (!capture->collects("ime.commit.v1")) state.SkipWithError("no archive context");
  io.running = false;
  const ActivityEventDraft draft = testing::archiveDraft("今天下午三点开会，请把报告发给我。");
  for (auto _ : state) capture->capture(draft, ActivityFieldSafety::safe);
}
BENCHMARK(captureCommit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillix

BENCHMARK_MAIN();
