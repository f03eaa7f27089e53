#include "app/frontend/controller/imk_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frontend/controller/mac_archive_mutation_tracking_client.h"
#include "platform/encoding/uuid.h"
#include "testing/recording_archive_capture.h"
#include "testing/scripted_text_client.h"
#include "testing/sha256_hex.h"

namespace quillix {
namespace {

using testing::RecordingArchiveCapture;
using testing::ScriptedTextClient;

constexpr auto notFound = imk::Range::notFound;
const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

bool askedForEmptyRange(const ScriptedTextClient& client) {
  return std::any_of(client.substringRequests.begin(), client.substringRequests.end(),
                     [](imk::Range range) { return range.length == 0; });
}

TEST(IMKClientPair, CaretGoesInsideOnlyForABackStepWithinThePair) {
  struct Case {
    std::int64_t caretBack;
    std::int64_t caret;
  };
  for (const auto& [caretBack, caret] : {Case{1, 1}, Case{0, 2}, Case{2, 2}, Case{-1, 2}}) {
    ScriptedTextClient text;
    IMKClient(text, std::nullopt).insertPair("()", caretBack);
    EXPECT_EQ(text.text(), "()") << caretBack;
    EXPECT_EQ(text.selection(), (imk::Range{caret, 0})) << caretBack;
    EXPECT_EQ(text.marked().location, notFound) << caretBack;
  }
}

TEST(IMKClientPair, CaretStaysAfterThePairWhenTheClientDoesNotShowIt) {
  ScriptedTextClient selecting;
  selecting.selectionAfterInsert = imk::Range{1, 1};
  ScriptedTextClient replacing;
  replacing.insertsInstead = "[]";
  ScriptedTextClient wrongLength;
  wrongLength.reportedLengthError = 1;
  ScriptedTextClient lost;
  lost.selectionNotFound = true;
  for (auto* text : {&selecting, &replacing, &wrongLength, &lost}) {
    IMKClient(*text, std::nullopt).insertPair("()", 1);
    EXPECT_EQ(text->selection(), (imk::Range{2, 0}));
    EXPECT_EQ(std::count_if(text->calls.begin(), text->calls.end(),
                            [](const std::string& call) { return call.starts_with("setMarkedText"); }),
              0);
  }
}

TEST(IMKClientPair, PairAfterTextInTheMiddleOfADocument) {
  ScriptedTextClient text;
  text.setText("好的ab", 2);
  IMKClient(text, std::nullopt).insertPair("「」", 1);
  EXPECT_EQ(text.text(), "好的「」ab");
  EXPECT_EQ(text.selection(), (imk::Range{3, 0}));
}

TEST(IMKClientMark, CursorIsClampedToTheMarkedText) {
  struct Case {
    std::string text;
    std::int64_t cursor;
    imk::Range selection;
  };
  const Case cases[] = {
      {"nihao", 9, {5, 0}}, {"nihao", -1, {0, 0}}, {"ni hao", 2, {2, 0}}, {"你hao", 1, {1, 0}}, {"𠀀a", 5, {3, 0}}};
  for (const auto& c : cases) {
    ScriptedTextClient text;
    IMKClient(text, std::nullopt).mark(c.text, c.cursor);
    EXPECT_EQ(text.calls.back(), "setMarkedText(" + c.text + ",{" + std::to_string(c.selection.location) +
                                     ",0},{notFound,0})");
    EXPECT_EQ(text.markedText(), c.text);
  }
}

TEST(IMKClientMark, EmptyMarkedTextEndsTheMarking) {
  ScriptedTextClient text("ab");
  IMKClient client(text, std::nullopt);
  client.mark("ni", 2);
  client.mark("", 0);
  EXPECT_EQ(text.text(), "ab");
  EXPECT_EQ(text.marked().location, notFound);
  EXPECT_EQ(text.selection(), (imk::Range{2, 0}));
}

TEST(IMKClientAnchor, AnchorsTheExpectedTextBeforeTheCaret) {
  ScriptedTextClient text;
  text.setText("0123456abcXYZ", 10);
  const auto anchor = IMKClient(text, std::nullopt).correctionAnchor("abc");
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->document, text.identity());
  EXPECT_EQ(anchor->position, 7);
  EXPECT_EQ(anchor->prefix, testing::sha256Hex("0123456"));
  EXPECT_EQ(anchor->suffix, testing::sha256Hex("XYZ"));
  EXPECT_FALSE(anchor->marked);
}

TEST(IMKClientAnchor, MarkedTextAnchorsWhereTheMarkingBegins) {
  const std::string after(40, 'z');
  ScriptedTextClient text;
  text.setText("0123456" + after, 7);
  IMKClient client(text, std::nullopt);
  client.mark("xyz", 1);
  const auto anchor = client.correctionAnchor("");
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->position, 7);
  EXPECT_TRUE(anchor->marked);
  EXPECT_EQ(anchor->prefix, testing::sha256Hex("0123456"));
  EXPECT_EQ(anchor->suffix, testing::sha256Hex(std::string(32, 'z')));
  EXPECT_FALSE(client.correctionAnchor("6"));
}

TEST(IMKClientAnchor, PrefixDigestCoversAtMost32UnitsAndStartsEmpty) {
  ScriptedTextClient text;
  text.setText("abc", 3);
  const auto atStart = IMKClient(text, std::nullopt).correctionAnchor("abc");
  ASSERT_TRUE(atStart);
  EXPECT_EQ(atStart->position, 0);
  EXPECT_EQ(atStart->prefix, emptyDigest);
  EXPECT_EQ(atStart->suffix, emptyDigest);
  EXPECT_FALSE(askedForEmptyRange(text));

  const std::string before = std::string(8, 'a') + std::string(32, 'b');
  text.setText(before + "word", -1);
  const auto deep = IMKClient(text, std::nullopt).correctionAnchor("word");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->prefix, testing::sha256Hex(std::string(32, 'b')));
}

TEST(IMKClientAnchor, AbsentWhenNoProofCanBeHad) {
  struct Case {
    const char* name;
    std::string document;
    std::int64_t caret;
    std::string expected;
    void (*setUp)(ScriptedTextClient&);
  };
  const Case cases[] = {
      {"expected text of 129 units", std::string(200, 'a'), 200, std::string(129, 'a'), [](ScriptedTextClient&) {}},
      {"expected text that is not there", "hello", 5, "help", [](ScriptedTextClient&) {}},
      {"expected text longer than the text before", "ab", 2, "xab", [](ScriptedTextClient&) {}},
      {"a selection", "hello", 5, "", [](ScriptedTextClient& c) { c.select({1, 2}); }},
      {"no selection", "hello", 5, "", [](ScriptedTextClient& c) { c.selectionNotFound = true; }},
      {"secure input", "hello", 5, "lo", [](ScriptedTextClient& c) { c.secure = true; }},
      {"an answer of another length", "hello", 5, "lo", [](ScriptedTextClient& c) { c.reportedLengthError = 1; }},
      {"an answer short of text", "hello", 5, "lo", [](ScriptedTextClient& c) { c.droppedUnits = 1; }},
      {"no answer", "hello", 5, "lo", [](ScriptedTextClient& c) { c.answersSubstrings = false; }},
      {"marked text and an expectation", "hello", 5, "lo",
       [](ScriptedTextClient& c) { IMKClient(c, std::nullopt).mark("ni", 2); }},
  };
  for (const auto& c : cases) {
    ScriptedTextClient text;
    text.setText(c.document, c.caret);
    c.setUp(text);
    EXPECT_FALSE(IMKClient(text, std::nullopt).correctionAnchor(c.expected)) << c.name;
    EXPECT_FALSE(askedForEmptyRange(text)) << c.name;
  }
}

TEST(MacInputAnchorCapture, RefusesImpossibleClientStates) {
  const MacInputAnchor::ExactRead read = [](imk::Range range) { return std::string(range.length, 'a'); };
  EXPECT_FALSE(MacInputAnchor::capture("", {3, 0}, {notFound, 0}, 5, "", read));
  EXPECT_FALSE(MacInputAnchor::capture("doc", {6, 0}, {notFound, 0}, 5, "", read));
  EXPECT_FALSE(MacInputAnchor::capture("doc", {3, 0}, {notFound, 0}, -1, "", read));
  EXPECT_FALSE(MacInputAnchor::capture("doc", {3, 0}, {notFound, 0}, notFound, "", read));
  EXPECT_FALSE(MacInputAnchor::capture("doc", {3, 0}, {2, 9}, 5, "", read));
  EXPECT_FALSE(MacInputAnchor::capture("doc", {5, 0}, {1, 2}, 5, "", read));
  EXPECT_TRUE(MacInputAnchor::capture("doc", {3, 0}, {2, 3}, 5, "", read));
}

TEST(IMKClientSurroundings, ReadsAroundTheCaret) {
  ScriptedTextClient text;
  text.setText("你好世界", 2);
  EXPECT_EQ(IMKClient(text, std::nullopt).surroundingText(), SurroundingText("你好", "世界"));

  text.setText("hello", 0);
  EXPECT_EQ(IMKClient(text, std::nullopt).surroundingText(), SurroundingText("", "hello"));
  EXPECT_FALSE(askedForEmptyRange(text));
}

TEST(IMKClientSurroundings, LooseReadToleratesTwoUnitsMore) {
  ScriptedTextClient text;
  text.setText("abcd", 2);
  text.reportedLengthError = 2;
  EXPECT_EQ(IMKClient(text, std::nullopt).surroundingText(), SurroundingText("ab", "cd"));
  text.reportedLengthError = 3;
  EXPECT_FALSE(IMKClient(text, std::nullopt).surroundingText());
}

TEST(IMKClientSurroundings, AbsentWithoutAnAnswerOrUnderSecureInput) {
  for (auto setUp : {+[](ScriptedTextClient& c) { c.secure = true; },
                     +[](ScriptedTextClient& c) { c.selectionNotFound = true; },
                     +[](ScriptedTextClient& c) { c.answersSubstrings = false; }}) {
    ScriptedTextClient text("some text");
    setUp(text);
    EXPECT_FALSE(IMKClient(text, std::nullopt).surroundingText());
  }
}

class IMKClientArchive : public ::testing::Test {
 protected:
  ScriptedTextClient text;
  RecordingArchiveCapture archive;
};

TEST_F(IMKClientArchive, ReportsNothingForEmptyTextUnselectedProviderOrNoSession) {
  archive.providers = {"ime.commit.v1"};
  IMKClient(text, "session").insert("");
  IMKClient(text, std::nullopt, &archive).insert("a");
  archive.providers = {"ime.diagnostic.v1"};
  IMKClient(text, "session", &archive).insert("b");
  EXPECT_EQ(text.text(), "ab");
  EXPECT_TRUE(archive.captured.empty());
  EXPECT_EQ(std::count(text.calls.begin(), text.calls.end(), "insertText(,{notFound,0})"), 1);
}

TEST_F(IMKClientArchive, CommittedTextBecomesOneSafeDraft) {
  archive.providers = {"ime.commit.v1"};
  IMKClient(text, "session-1", &archive).insert("你好");
  EXPECT_EQ(text.text(), "你好");
  ASSERT_EQ(archive.captured.size(), 1u);
  const auto& [draft, safety] = archive.captured.front();
  EXPECT_EQ(safety, ActivityFieldSafety::safe);
  EXPECT_EQ(draft.providerID, "ime.commit.v1");
  EXPECT_EQ(draft.eventType, ActivityEventType::inputCommit);
  EXPECT_EQ(draft.text, "你好");
  EXPECT_EQ(draft.inputSession, "session-1");
  EXPECT_EQ(draft.editOperation, ActivityJSONValue(ActivityJSONValue::Object{{"kind", "unknown"}}));
  EXPECT_EQ(draft.sourceKind, "ime");
  EXPECT_EQ(draft.sourceApp, "org.example.editor");
  EXPECT_FALSE(draft.documentID);
  EXPECT_EQ(draft.commitConfirmation, ActivityCommitConfirmation::insertRequested);
  EXPECT_TRUE(draft.links.empty());
  ASSERT_TRUE(draft.extensions);
  EXPECT_EQ(draft.extensions->at("source_app"), "org.example.editor");
  EXPECT_FALSE(draft.observationID);
  EXPECT_FALSE(draft.timeZone.identifier().empty());
  ASSERT_TRUE(draft.editorEpoch && draft.spanID);
  EXPECT_NE(*draft.editorEpoch, *draft.spanID);
  for (const auto& id : {*draft.editorEpoch, *draft.spanID}) {
    EXPECT_EQ(encoding::Uuid::parse(id).text(), id);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
  }
}

TEST_F(IMKClientArchive, SecureInputInsertsButBuildsNoDraft) {
  archive.providers = {"ime.commit.v1"};
  text.secure = true;
  IMKClient(text, "session", &archive).insert("secret");
  EXPECT_EQ(text.text(), "secret");
  EXPECT_TRUE(archive.captured.empty());
  EXPECT_EQ(std::count(text.calls.begin(), text.calls.end(), "bundleIdentifier()"), 0);
}

TEST(MacArchiveMutationTrackingClient, NotesInsertionsAndMarkingOnly) {
  ScriptedTextClient text("ab");
  MacArchiveMutationTrackingClient reading(std::make_unique<IMKClient>(text, std::nullopt));
  reading.surroundingText();
  reading.correctionAnchor("b");
  EXPECT_FALSE(reading.inserted() || reading.marked());

  MacArchiveMutationTrackingClient marking(std::make_unique<IMKClient>(text, std::nullopt));
  marking.mark("ni", 2);
  EXPECT_TRUE(marking.marked());
  EXPECT_FALSE(marking.inserted());

  MacArchiveMutationTrackingClient pairing(std::make_unique<IMKClient>(text, std::nullopt));
  pairing.insertPair("()", 1);
  EXPECT_TRUE(pairing.inserted());
  EXPECT_EQ(text.text(), "ab()");
}

}  // namespace
}  // namespace quillix
