#include "platform/bundle/info_plist.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temporary_home.h"

namespace quillix::bundle {
namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

std::string plist(const std::string& body) { return std::string(kHeader) + "<plist version=\"1.0\">\n" + body + "</plist>\n"; }

TEST(InfoPlist, ReadsTopLevelStringsOnly) {
  const auto read = InfoPlist::parse(plist(
      "<dict>\n"
      "  <!-- the connection -->\n"
      "  <key>InputMethodConnectionName</key>\n  <string>Quillix_1_Connection</string>\n"
      "  <key>Count</key><integer>3</integer>\n"
      "  <key>Flag</key><true/>\n"
      "  <key>Nested</key><dict><key>Inner</key><string>x</string><key>A</key><array><string>y</string></array></dict>\n"
      "  <key>Empty</key><string/>\n"
      "  <key>Escaped</key><string>a &amp; b &lt;c&gt; &quot;&apos; &#x58;&#20320;</string>\n"
      "  <key>Name</key><string>墨舟输入法</string>\n"
      "</dict>\n"));
  EXPECT_EQ(read.string("InputMethodConnectionName"), "Quillix_1_Connection");
  EXPECT_EQ(read.string("Empty"), "");
  EXPECT_EQ(read.string("Escaped"), "a & b <c> \"' X你");
  EXPECT_EQ(read.string("Name"), "墨舟输入法");
  for (const char* notString : {"Count", "Flag", "Nested", "Inner", "A", "Missing"}) {
    EXPECT_EQ(read.string(notString), std::nullopt) << notString;
  }
}

TEST(InfoPlist, ALaterValueOfAKeyWins) {
  const auto read = InfoPlist::parse(plist(
      "<dict><key>A</key><string>first</string><key>A</key><integer>1</integer>"
      "<key>B</key><integer>1</integer><key>B</key><string>second</string></dict>"));
  EXPECT_EQ(read.string("A"), std::nullopt);
  EXPECT_EQ(read.string("B"), "second");
}

TEST(InfoPlist, MalformedDocumentsReadAsEmpty) {
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"not a plist", "<dict><key>A</key><string>x</string></dict>"},
      {"array at the top", plist("<array><string>x</string></array>")},
      {"value without key", plist("<dict><string>x</string></dict>")},
      {"unclosed string", plist("<dict><key>A</key><string>x</dict>")},
      {"unknown entity", plist("<dict><key>A</key><string>&nbsp;</string></dict>")},
      {"surrogate reference", plist("<dict><key>A</key><string>&#xD800;</string></dict>")},
      {"truncated", plist("<dict><key>A</key><string>x</string>").substr(0, 150)},
      {"key without value", plist("<dict><key>A</key></dict>")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InfoPlist::parse(c.xml).string("A"), std::nullopt) << c.name;
  }
}

TEST(InfoPlist, FilesOverTheLimitOrMissingReadAsEmpty) {
  testing::TemporaryHome home;
  const auto bundle = home.root() / "Quillix.app";
  std::filesystem::create_directories(bundle / "Contents");
  EXPECT_EQ(InfoPlist::ofBundle(bundle).string("A"), std::nullopt);

  const auto body = plist("<dict><key>A</key><string>x</string></dict>");
  std::ofstream(bundle / "Contents" / "Info.plist") << body;
  EXPECT_EQ(InfoPlist::ofBundle(bundle).string("A"), "x");

  std::ofstream(bundle / "Contents" / "Info.plist")
      << body << std::string(InfoPlist::sizeLimit + 1 - body.size(), ' ');
  EXPECT_EQ(InfoPlist::ofBundle(bundle).string("A"), std::nullopt);
}

}  // namespace
}  // namespace quillix::bundle
