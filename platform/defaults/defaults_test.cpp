#include "platform/defaults/defaults.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/defaults/defaults_error.h"
#include "platform/files/file_io.h"
#include "testing/child_process.h"
#include "testing/expect_failure.h"
#include "testing/temporary_home.h"

namespace quillix::defaults {
namespace {

namespace fs = std::filesystem;
using List = DefaultsValue::List;
using Dictionary = DefaultsValue::Dictionary;

class DefaultsSuite : public ::testing::Test {
 protected:
  std::string contentOf(const fs::path& path) { return textOf(files::read(path, SIZE_MAX)); }
  void place(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  testing::TemporaryHome home;
  Defaults suite = Defaults::standard();
};

TEST_F(DefaultsSuite, LivesInTheConfigFolder) {
  fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "quillix";
  EXPECT_EQ(Defaults::standard().file(), folder / "standard.json");
  EXPECT_EQ(Defaults::appGroup().file(), folder / (QUILLIX_APP_GROUP_ID ".json"));
  EXPECT_EQ(std::string(QUILLIX_APP_GROUP_ID), "group." QUILLIX_APP_ID_PREFIX);
}

TEST_F(DefaultsSuite, ValuesReadBackWithTheirKindAndOnlyAsThatKind) {
  struct Case {
    std::string key;
    DefaultsValue value;
  };
  const Case cases[] = {
      {"truth", true},
      {"falsehood", false},
      {"smallest", std::numeric_limits<std::int64_t>::min()},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"zero", 0},
      {"fraction", 0.1},
      {"whole double", 2.0},
      {"huge", 1e300},
      {"text", "墨舟 text"},
      {"empty text", ""},
      {"bytes", Bytes{0x00, 0xFF, 0x10}},
      {"texts", List{"a", "", "abcde"}},
      {"nested", Dictionary{{"inner", List{1, 2.5, Bytes{}}}, {"键", Dictionary{}}}},
  };
  for (const Case& c : cases) suite.set(c.key, c.value);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(suite.object(c.key), c.value);
    const DefaultsValue::Storage& stored = c.value.storage();
    EXPECT_EQ(suite.boolean(c.key).has_value(), std::holds_alternative<bool>(stored));
    EXPECT_EQ(suite.integer(c.key).has_value(), std::holds_alternative<std::int64_t>(stored));
    EXPECT_EQ(suite.number(c.key).has_value(), std::holds_alternative<double>(stored));
    EXPECT_EQ(suite.text(c.key).has_value(), std::holds_alternative<std::string>(stored));
    EXPECT_EQ(suite.bytes(c.key).has_value(), std::holds_alternative<Bytes>(stored));
    EXPECT_EQ(suite.list(c.key).has_value(), std::holds_alternative<List>(stored));
    EXPECT_EQ(suite.dictionary(c.key).has_value(), std::holds_alternative<Dictionary>(stored));
  }
  EXPECT_EQ(suite.boolean("truth"), true);
  EXPECT_EQ(suite.integer("smallest"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(suite.number("fraction"), 0.1);
  EXPECT_EQ(suite.text("text"), "墨舟 text");
  EXPECT_EQ(suite.list("texts"), (List{"a", "", "abcde"}));
  EXPECT_EQ(suite.object("never set"), std::nullopt);
}

TEST_F(DefaultsSuite, IsWrittenCompactWithSortedKeysAndKeptPrivate) {
  suite.set("b", true);
  suite.set("a", List{1, "x"});
  suite.set("c", Bytes{0xFB, 0xFF});
  suite.set("d", -0.5);
  EXPECT_EQ(contentOf(suite.file()),
            R"({"a":{"list":[{"int":1},{"text":"x"}]},"b":{"bool":true},"c":{"bytes":"+/8="},"d":{"double":-0.5}})");
  EXPECT_EQ(modeOf(suite.file()), 0600u);
  EXPECT_EQ(modeOf(suite.file().parent_path()), 0700u);
  suite.remove("b");
  suite.remove("absent");
  EXPECT_EQ(suite.object("b"), std::nullopt);
  EXPECT_EQ(suite.integer("d"), std::nullopt);
  EXPECT_EQ(suite.number("d"), -0.5);
}

TEST_F(DefaultsSuite, ADamagedFileReadsEmptyAndIsKeptAsideByTheNextWrite) {
  const std::string oversized = "{\"k\":{\"text\":\"" + std::string(4 * 1024 * 1024, 'x') + "\"}}";
  const std::string damaged[] = {
      "{",
      "[]",
      "",
      R"({"k":true})",
      R"({"k":{"bool":1}})",
      R"({"k":{"int":1.5}})",
      R"({"k":{"int":9223372036854775808}})",
      R"({"k":{"int":1,"text":"x"}})",
      R"({"k":{}})",
      R"({"k":{"bytes":"not base64"}})",
      R"({"k":{"colour":"red"}})",
      R"({"k":{"list":[true]}})",
      R"({"good":{"bool":true},"k":{"dict":{"x":1}}})",
      oversized,
  };
  for (const std::string& content : damaged) {
    SCOPED_TRACE(content.substr(0, 60));
    place(suite.file(), content);
    EXPECT_EQ(suite.object("k"), std::nullopt);
    EXPECT_EQ(suite.object("good"), std::nullopt);
    suite.set("fresh", 1);
    EXPECT_EQ(contentOf(suite.file()), R"({"fresh":{"int":1}})");
    // Kept aside, replacing what an earlier damaged file left there.
    EXPECT_EQ(contentOf(fs::path(suite.file().string() + ".damaged")), content);
  }
}

// A link in place of the suite is never read through; the next change
// sets the link itself aside and writes the suite afresh.
TEST_F(DefaultsSuite, ALinkInPlaceOfTheSuiteIsSetAsideByTheNextWrite) {
  const fs::path elsewhere = home.root() / "elsewhere.json";
  place(elsewhere, R"({"theirs":{"int":7}})");
  fs::create_directories(suite.file().parent_path());
  fs::create_symlink(elsewhere, suite.file());
  EXPECT_EQ(suite.object("theirs"), std::nullopt);
  suite.set("fresh", 1);
  EXPECT_EQ(contentOf(suite.file()), R"({"fresh":{"int":1}})");
  EXPECT_EQ(fs::read_symlink(suite.file().string() + ".link"), elsewhere);
  EXPECT_EQ(contentOf(elsewhere), R"({"theirs":{"int":7}})");
  suite.set("again", 2);
  EXPECT_EQ(suite.object("fresh"), DefaultsValue(1));
}

TEST_F(DefaultsSuite, WhatCannotBeStoredIsRefusedAndNothingIsWritten) {
  const std::string invalid = "\xC3\x28";
  EXPECT_FAILURE(suite.set(invalid, true), DefaultsError::invalidKey);
  EXPECT_FAILURE(suite.remove(invalid), DefaultsError::invalidKey);
  DefaultsValue deep = List{};
  for (int i = 0; i < 65; ++i) deep = List{deep};
  const DefaultsValue refused[] = {
      invalid,
      List{"fine", invalid},
      Dictionary{{invalid, 1}},
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      List{-std::numeric_limits<double>::infinity()},
      deep,
  };
  for (const DefaultsValue& value : refused) EXPECT_FAILURE(suite.set("key", value), DefaultsError::invalidValue);
  EXPECT_FALSE(fs::exists(suite.file()));
}

TEST_F(DefaultsSuite, AChangeThatWouldOutgrowTheReadersCapIsRefused) {
  suite.set("kept", true);
  // Base64 makes 3 MiB of bytes 4 MiB of text, past the cap with its tags.
  EXPECT_FAILURE(suite.set("large", Bytes(3 * 1024 * 1024)), DefaultsError::oversized);
  EXPECT_EQ(suite.boolean("kept"), true);
  EXPECT_EQ(suite.object("large"), std::nullopt);
  suite.set("large", Bytes(2 * 1024 * 1024));
  EXPECT_EQ(suite.bytes("large")->size(), 2u * 1024 * 1024);
}

TEST_F(DefaultsSuite, AValueSetInAnotherProcessIsReadAtOnce) {
  suite.set("parent", "first");
  testing::ChildProcess child([&](testing::Channel& channel) {
    Defaults mine = Defaults::standard();
    mine.set("child", 7);
    channel.write("s");
    if (channel.read(1) != "g") return 2;
    return mine.text("parent") == "second" && mine.integer("child") == 7 ? 0 : 3;
  });
  ASSERT_EQ(child.channel().read(1), "s");
  EXPECT_EQ(suite.integer("child"), 7);
  EXPECT_EQ(suite.text("parent"), "first");
  suite.set("parent", "second");
  child.channel().write("g");
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(DefaultsSuite, WritersInSeveralProcessesNeverLoseEachOthersKeys) {
  constexpr int kWrites = 60;
  auto writer = [](const std::string& prefix) {
    return [prefix](testing::Channel& channel) {
      if (channel.read(1) != "g") return 2;
      Defaults mine = Defaults::standard();
      for (int i = 0; i < kWrites; ++i) mine.set(prefix + std::to_string(i), i);
      return 0;
    };
  };
  testing::ChildProcess first(writer("first-"));
  testing::ChildProcess second(writer("second-"));
  first.channel().write("g");
  second.channel().write("g");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  for (const std::string prefix : {"first-", "second-"}) {
    for (int i = 0; i < kWrites; ++i) EXPECT_EQ(suite.integer(prefix + std::to_string(i)), i) << prefix << i;
  }
}

}  // namespace
}  // namespace quillix::defaults
