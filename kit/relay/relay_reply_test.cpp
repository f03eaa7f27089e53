#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/identity/pairing/quick_pair_ticket.h"
#include "kit/relay/device_group_status.h"
#include "kit/relay/relay_client.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/json_shapes.h"

namespace quillix {
namespace {

// Relay answers are read for the members their record names; the rest of
// the text is still refused as the whole text would be, and otherwise
// ignored.
TEST(RelayReplies, RefuseWhatTheWholeTextRefusesAndIgnoreTheRest) {
  struct Reader {
    const char* name;
    std::string valid;
    std::function<void(const std::string&)> read;
  };
  const std::vector<Reader> readers = {
      {"acceptance", R"("accepted":true)",
       [](const std::string& text) { RelayClient::accepted(viewOf(text), std::nullopt); }},
      {"device status", R"("departed":false,"devices":[])",
       [](const std::string& text) { DeviceGroupStatus::decode(viewOf(text)); }},
      {"ticket", R"("ticket":"00000000-0000-4000-8000-000000000007","code":"123456","expiresAt":5)",
       [](const std::string& text) { QuickPairTicket::decode(viewOf(text)); }},
  };
  struct Case {
    std::string text;
    std::optional<json::JsonError> error;
  };
  for (const Reader& reader : readers) {
    const std::string valid = reader.valid;
    const std::vector<Case> cases = {
        {"{" + valid + "}", std::nullopt},
        {"{" + valid + R"(,"x":[[{"y":{}}]],"z":")" + std::string(1 << 20, 'z') + "\"}", std::nullopt},
        {"{" + valid, json::JsonError::malformed},
        {"{" + valid + R"(,"x":[1,]})", json::JsonError::malformed},
        {"{" + valid + R"(,"x":{"a":1,"a":2}})", json::JsonError::malformed},
        {"{" + valid + ",\"x\":" + testing::tinyValues(1 << 20) + "}", json::JsonError::malformed},
        {testing::tinyValues(1 << 20), json::JsonError::malformed},
        {testing::tinyValues(1 << 10), json::JsonError::wrongType},
        {"\"" + std::string(1 << 20, 'x') + "\"", json::JsonError::wrongType},
        {"null", json::JsonError::nullValue},
        {"{}", json::JsonError::missingKey},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.text.substr(0, 60));
      if (c.error) {
        EXPECT_FAILURE(reader.read(c.text), json::JsonError{*c.error});
      } else {
        EXPECT_NO_THROW(reader.read(c.text));
      }
    }
  }
}

}  // namespace
}  // namespace quillix
