#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/imk/ibus/ibus_input_server.h"
#include "platform/imk/secure_event_input.h"
#include "platform/imk/server.h"
#include "testing/ibus/ibus_test_context.h"
#include "testing/ibus/private_ibus.h"
#include "testing/temporary_home.h"

namespace quillix::imk {
namespace {

using testing::IBusTestBus;
using testing::IBusTestContext;

constexpr const char* kEngine = "HostTestEngine";

// The host serves its engine from this process to a private daemon; the
// test's own input context plays the application's text field. The field
// only sends what IBus forwards without waiting for the engine, since both
// ends share this thread's main context.
class IBusHostTest : public ::testing::Test {
 protected:
  void TearDown() override { setSecureEventInput(false); }

  testing::TemporaryHome home;
  testing::PrivateIBus ibus{home.root(), testing::PrivateIBus::Configuration::inMemory};
  // No controller: the host's own bookkeeping is what is tested.
  Server server{kEngine, {"NoController", [](Server&, TextClient*) { return std::shared_ptr<Controller>(); }}};
  IBusInputServer host{{"org.example.HostTest", kEngine, "Host test", "1"}, nullptr};
};

TEST_F(IBusHostTest, SecureInputFollowsTheFocusedFieldsPurpose) {
  ASSERT_EQ(host.start(server, false), IBusInputServer::Start::serving);
  IBusTestBus bus;
  std::optional<IBusTestContext> field;
  field.emplace(bus, "test-client");
  field->focusIn();
  field->chooseEngine(kEngine);

  struct Step {
    const char* name;
    std::function<void()> act;
    bool secure;
  };
  const std::vector<Step> steps = {
      {"a text field", [] {}, false},
      {"its purpose becomes password", [&] { field->setContentType(IBUS_INPUT_PURPOSE_PASSWORD, 0); }, true},
      {"then e-mail", [&] { field->setContentType(IBUS_INPUT_PURPOSE_EMAIL, 0); }, false},
      {"then PIN", [&] { field->setContentType(IBUS_INPUT_PURPOSE_PIN, 0); }, true},
      {"the field loses focus", [&] { field->focusOut(); }, false},
      {"the PIN field is focused again", [&] { field->focusIn(); }, true},
      {"the field goes away", [&] { field.reset(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Each step changes the answer, so waiting for it is the daemon's round trip.
    EXPECT_TRUE(IBusTestBus::runUntil(
        [&] { return secureEventInput() == step.secure && host.focusedSecureInput() == step.secure; },
        std::chrono::seconds(30)));
  }
}

}  // namespace
}  // namespace quillix::imk
