#include <gtest/gtest.h>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "testing/recency_service_fixture.h"

namespace quillix {
namespace {

// Moves the test clock's uptime by a quarter second while each answer travels.
class TravellingTransport final : public RecentLearningTransport {
 public:
  TravellingTransport(std::shared_ptr<const RecentLearningTransport> inner, testing::ManualClock& clock)
      : inner_(std::move(inner)), clock_(clock) {}
  Bytes send(const SignedRecencyRequest& request, const http::CancellationToken* cancellation) const override {
    Bytes answer = inner_->send(request, cancellation);
    clock_.setUptime(clock_.uptime() + 0.25);
    return answer;
  }

 private:
  std::shared_ptr<const RecentLearningTransport> inner_;
  testing::ManualClock& clock_;
};

using RecencyExchange = testing::RecencyServiceFixture;

TEST_F(RecencyExchange, OneDevicesRecentWordsReachAnother) {
  const RecentLearningClient travelling(std::make_shared<TravellingTransport>(transport, clock), clock);
  const std::vector<std::string> roles = {"desktop", "ime"};
  auto expectArrival = [&](const TimedRecentLearningStatus& answer) { EXPECT_EQ(answer.responseUptime, clock.uptime()); };

  service.setMissing({b.device()});
  const auto waiting = travelling.hello(setup, a, roles, kNow);
  expectArrival(waiting);
  EXPECT_FALSE(waiting.status.ready);
  EXPECT_EQ(waiting.status.missing, std::vector<encoding::Uuid>{b.device()});

  service.setMissing({});
  const auto ready = travelling.hello(setup, a, roles, kNow + 1);
  expectArrival(ready);
  ASSERT_TRUE(ready.status.ready);
  const RecentLearningPolicy serverPolicy = ready.status.policy();
  const Bytes archiveOfA = testing::smallRecencyArchive(serverPolicy.referenceDay(), 5);
  const RecentLearningEnvelope envelope = RecentLearningEnvelope::seal(archiveOfA, setup, a, kNow + 2, serverPolicy);
  const auto pushed = travelling.push(envelope, ready.status.publishedEvent, setup, a, kNow + 2);
  expectArrival(pushed);

  const auto helloOfB = travelling.hello(setup, b, roles, kNow + 3);
  expectArrival(helloOfB);
  RecentLearningModel modelOfB(LearningCapacityProfiles::expanded10000());
  std::string cursor;
  std::size_t pages = 0;
  for (; pages < 64; ++pages) {
    const auto page = travelling.pull(cursor, setup, b, kNow + 4);
    expectArrival(page);
    if (!page.status.envelope) break;
    modelOfB.merge(page.status.envelope->open(setup, kNow + 4, helloOfB.status.policy()), helloOfB.status.policy());
    cursor = *page.status.next;
  }
  EXPECT_EQ(pages, 1u);
  EXPECT_EQ(modelOfB, RecentLearningModel(archiveOfA, serverPolicy));
  EXPECT_EQ(modelOfB.entries().size(), 5u);
}

}  // namespace
}  // namespace quillix
