#include "platform/pasteboard/pasteboard.h"

#include <gtest/gtest.h>

#include "platform/pasteboard/in_memory_pasteboard.h"

namespace quillix::pasteboard {
namespace {

TEST(InMemoryPasteboard, EveryWriteIsAChange) {
  InMemoryPasteboard board;
  EXPECT_EQ(board.changeCount(), 0);
  EXPECT_TRUE(board.types().empty());
  EXPECT_FALSE(board.hasPlainText());
  EXPECT_EQ(board.plainText(), std::nullopt);

  board.copyText("你好");
  EXPECT_EQ(board.changeCount(), 1);
  EXPECT_TRUE(board.hasPlainText());
  EXPECT_EQ(board.plainText(), "你好");
  EXPECT_TRUE(board.clearAndSet("again"));
  EXPECT_EQ(board.changeCount(), 2);
  EXPECT_EQ(board.types(), std::vector<std::string>{plainTextType});
  board.copy({{"image/png", "\x89PNG"}});
  EXPECT_EQ(board.changeCount(), 3);
  EXPECT_FALSE(board.hasPlainText());
  EXPECT_EQ(board.plainText(), std::nullopt);
  board.clear();
  EXPECT_EQ(board.changeCount(), 4);
  EXPECT_TRUE(board.types().empty());
}

TEST(InMemoryPasteboard, ConcealedContent) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> content;
    bool concealed;
  };
  const std::vector<Case> cases = {
      {"plain text", {{plainTextType, "hunter2"}}, false},
      {"password manager's hint", {{plainTextType, "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}, true},
      {"hint of another value", {{plainTextType, "hunter2"}, {"x-kde-passwordManagerHint", "public"}}, false},
      {"the Mac's concealed type", {{plainTextType, "hunter2"}, {"org.nspasteboard.ConcealedType", ""}}, true},
      {"empty", {}, false},
  };
  InMemoryPasteboard board;
  for (const Case& c : cases) {
    board.copy(c.content);
    EXPECT_EQ(board.concealed(), c.concealed) << c.name;
  }
  board.copyText("hunter2", true);
  EXPECT_TRUE(board.concealed());
}

TEST(GeneralPasteboard, TestsReplaceIt) {
  auto board = std::make_shared<InMemoryPasteboard>();
  install(board);
  board->copyText("from another application");
  EXPECT_EQ(general()->plainText(), "from another application");
  EXPECT_EQ(general()->changeCount(), 1);
  install(std::make_shared<InMemoryPasteboard>());
  EXPECT_EQ(general()->changeCount(), 0);
}

}  // namespace
}  // namespace quillix::pasteboard
