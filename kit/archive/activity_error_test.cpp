#include "kit/archive/activity_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "testing/activity_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;

TEST(ActivityError, PayloadFailuresCarryWhatTheServerSaid) {
  EXPECT_EQ(activityFailureOf([] { throw ActivityRemoteStatusFailure(409, "event_conflict"); }),
            "remoteStatus(409,event_conflict)");
  EXPECT_EQ(activityFailureOf([] { throw ActivityHttpStatusFailure(413); }), "httpStatus(413)");
  EXPECT_EQ(activityFailureOf([] { throw ActivityRemoteFailure("gone"); }), "remote(gone)");
  EXPECT_EQ(activityFailureOf([] { fail(ActivityError::consentMismatch); }), "consentMismatch");
  EXPECT_EQ(activityFailureOf([] {}), "none");
}

TEST(ActivityError, OnlyEventFaultsAndTheServersEventRefusalsArePermanent) {
  struct Case {
    std::function<void()> raise;
    bool permanent;
    const char* reason;
  };
  const auto code = [](int status, const char* text) {
    return [=] { throw ActivityRemoteStatusFailure(status, text); };
  };
  const auto plain = [](ActivityError error) { return [=] { fail(error); }; };
  const Case cases[] = {
      {code(409, "event_conflict"), true, "event_conflict"},
      {code(400, "event_type"), true, "event_type"},
      {code(403, "provider_not_allowed"), true, "provider_not_allowed"},
      {code(413, "request_size"), true, "request_size"},
      {code(422, "batch_event_duplicate"), true, "batch_event_duplicate"},
      {code(500, "event_conflict"), false, "event_conflict"},
      {code(401, "event_conflict"), false, "event_conflict"},
      {code(409, "conflict"), false, "conflict"},
      {code(409, "Event_Conflict"), false, "Event_Conflict"},
      {code(500, "x"), false, "x"},
      {[] { throw ActivityHttpStatusFailure(413); }, false, "local_invalid_event"},
      {[] { throw ActivityRemoteFailure("event_conflict"); }, false, "local_invalid_event"},
      {plain(ActivityError::invalidEvent), true, "local_invalid_event"},
      {plain(ActivityError::eventTooLarge), true, "local_event_size"},
      {plain(ActivityError::quotaExceeded), false, "local_invalid_event"},
      {plain(ActivityError::invalidResponse), false, "local_invalid_event"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const Failure<ActivityError>& failure) {
      const auto what = activityFailureOf([&] { throw; });
      EXPECT_EQ(isPermanentUploadFailure(failure), c.permanent) << what;
      EXPECT_EQ(uploadRejectionReason(failure), c.reason) << what;
    }
  }
}

}  // namespace
}  // namespace quillix
