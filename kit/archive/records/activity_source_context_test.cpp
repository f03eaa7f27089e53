#include "kit/archive/records/activity_source_context.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

using Fields = std::map<std::string, std::string>;
using Text = std::optional<std::string>;

// Every technical value absent.
ActivitySourceContext context(const std::string& platform, const Text& id = std::nullopt,
                              const Text& name = std::nullopt) {
  return ActivitySourceContext(platform, id, name, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, "input_method");
}

TEST(ActivitySourceContext, WithEveryOptionalAbsentEightEntriesRemain) {
  const Fields expected = {
      {"platform", "macos"},
      {"app_identity_status", "unavailable"},
      {"capture_component", "input_method"},
      {"input_method_version", "unavailable"},
      {"input_method_build", "unavailable"},
      {"field_type", "unavailable"},
      {"return_key", "unavailable"},
      {"layout", "unavailable"},
  };
  EXPECT_EQ(context("macos").fields(), expected);
}

TEST(ActivitySourceContext, ThePlatformIsTrimmedAndBounded) {
  struct Case {
    std::string platform;
    const char* expected;
  };
  const Case cases[] = {
      {"  macos\n", "macos"},
      {"\u3000\u2028macos\u0085\t\r", "macos"},
      {"", "unknown"},
      {" \n ", "unknown"},
      {std::string(24, 'p'), "pppppppppppppppppppppppp"},
      {std::string(25, 'p'), "unknown"},
      {"  " + std::string(24, 'p') + "  ", "pppppppppppppppppppppppp"},
      {"ma\tcos", "unknown"},
      {"mac\u200Dos", "unknown"},
      {"mac\u00ADos", "unknown"},
      {"mac os", "mac os"},
      {"\xff", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(context(c.platform).fields().at("platform"), c.expected) << c.platform;
}

TEST(ActivitySourceContext, TheNameIsKeptOnlyBesideAUsableIdentifier) {
  struct Case {
    const char* name;
    Text id;
    Text appName;
    const char* status;
    Text keptID;
    Text keptName;
  };
  const std::string id256(256, 'i');
  const Case cases[] = {
      {"both", "com.apple.TextEdit", "文本编辑", "available", "com.apple.TextEdit", "文本编辑"},
      {"slash", "com/apple", "TextEdit", "unavailable", std::nullopt, std::nullopt},
      {"backslash", "com\\apple", "TextEdit", "unavailable", std::nullopt, std::nullopt},
      {"no identifier", std::nullopt, "TextEdit", "unavailable", std::nullopt, std::nullopt},
      {"identifier only", "org.gnu.emacs", std::nullopt, "identifier_only", "org.gnu.emacs", std::nullopt},
      {"name of spaces", "org.gnu.emacs", "   ", "identifier_only", "org.gnu.emacs", std::nullopt},
      {"line feed inside the name", "org.gnu.emacs", "Em\nacs", "identifier_only", "org.gnu.emacs", std::nullopt},
      {"line feed after the name", "org.gnu.emacs", "Emacs\n", "available", "org.gnu.emacs", "Emacs"},
      {"identifier of 256 bytes", id256, "N", "available", id256, "N"},
      {"identifier of 257 bytes", id256 + "i", "N", "unavailable", std::nullopt, std::nullopt},
      {"trimmed identifier", "  org.x\t", "N", "available", "org.x", "N"},
      {"name of 257 bytes", "org.x", std::string(257, 'n'), "identifier_only", "org.x", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto fields = context("macos", c.id, c.appName).fields();
    EXPECT_EQ(fields.at("app_identity_status"), c.status) << c.name;
    EXPECT_EQ(fields.contains("source_app_id") ? Text(fields.at("source_app_id")) : std::nullopt, c.keptID) << c.name;
    EXPECT_EQ(fields.contains("source_app_name") ? Text(fields.at("source_app_name")) : std::nullopt, c.keptName)
        << c.name;
  }
}

TEST(ActivitySourceContext, TechnicalValuesAreUnavailableUnlessUsable) {
  const ActivitySourceContext source("macos", std::nullopt, std::nullopt, std::string(64, 'v'), std::string(65, 'b'),
                                     " text ", "", "zwj\u200D", std::string(49, 'c'));
  const auto& fields = source.fields();
  EXPECT_EQ(fields.at("input_method_version"), std::string(64, 'v'));
  EXPECT_EQ(fields.at("input_method_build"), "unavailable");
  EXPECT_EQ(fields.at("field_type"), "text");
  EXPECT_EQ(fields.at("return_key"), "unavailable");
  EXPECT_EQ(fields.at("layout"), "unavailable");
  EXPECT_EQ(fields.at("capture_component"), "unknown");
  EXPECT_EQ(fields.size(), 8u);
}

}  // namespace
}  // namespace quillix
