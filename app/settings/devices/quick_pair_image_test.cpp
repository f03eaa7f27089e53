#include "app/settings/devices/quick_pair_image.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/app/offscreen_application.h"
#include "testing/app/qr_fixtures.h"

namespace quillix {
namespace {

using testing::quickPairLink;
using testing::writeQrFixture;

std::string outcome(const QuickPairImageRead& read) {
  if (const auto* link = std::get_if<Url>(&read)) return "link " + link->text();
  return std::get<std::string>(read);
}

class QuickPairImage : public ::testing::Test {
 protected:
  QApplication& application = testing::offscreenApplication();
};

TEST_F(QuickPairImage, OnlyAFirstPayloadThatIsAQuickPairLinkCounts) {
  const std::string pair = quickPairLink();
  const std::string joinLink = quickPairLink("quillix", "join");
  const struct {
    const char* fixture;
    std::vector<std::string> payloads;
    std::string expected;
  } cases[] = {
      {"quick-pair-link", {pair}, "link " + pair},
      {"join-link", {joinLink}, kNoQuickPairCodeText},
      {"capital-scheme", {quickPairLink("QUILLIX")}, kNoQuickPairCodeText},
      {"capital-host", {quickPairLink("quillix", "PAIR")}, kNoQuickPairCodeText},
      {"not-a-url", {"quillix pair 123456"}, kNoQuickPairCodeText},
      {"no-code", {}, kNoQuickPairCodeText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto file = writeQrFixture(c.fixture, c.payloads);
    EXPECT_EQ(outcome(readQuickPairImage(QString::fromStdString(file.string()))), c.expected);
  }
}

TEST_F(QuickPairImage, OfTwoCodesOnlyTheOneTheScannerReportsFirstCounts) {
  const std::string pair = quickPairLink();
  const std::string joinLink = quickPairLink("quillix", "join");
  // The scanner reports codes side by side from the right.
  const struct {
    const char* fixture;
    std::vector<std::string> leftToRight;
    std::string expected;
  } cases[] = {
      {"pair-left-join-right", {pair, joinLink}, kNoQuickPairCodeText},
      {"join-left-pair-right", {joinLink, pair}, "link " + pair},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto file = writeQrFixture(c.fixture, c.leftToRight);
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_EQ(qrPayloads(image), (std::vector<std::string>{c.leftToRight[1], c.leftToRight[0]}));
    EXPECT_EQ(outcome(readQuickPairImage(QString::fromStdString(file.string()))), c.expected);
  }
}

TEST_F(QuickPairImage, FilesThatAreNoImageCannotBeRead) {
  const std::filesystem::path folder = std::filesystem::path(QUILLIX_TEST_BINARY_DIR) / "qr-fixtures";
  std::filesystem::create_directories(folder);
  const std::filesystem::path text = folder / "not-an-image.png";
  std::ofstream(text) << "quillix://pair?data=AAAA\n";
  for (const auto& file : {text, folder / "missing.png"}) {
    EXPECT_EQ(outcome(readQuickPairImage(QString::fromStdString(file.string()))), kUnreadableImageText) << file;
  }
}

}  // namespace
}  // namespace quillix
