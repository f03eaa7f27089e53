#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/rime_api_source.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

// librime's own table with a few calls that a test can make fail or distort,
// to see how the snapshot and the batch stream take librime's refusals.
struct Tampering {
  bool refuseSession = false;
  bool refuseSchema = false;
  std::string refusedSchema;
  // The schema librime reports for every session, when set.
  std::string reportedSchema;
  bool ignoreAsciiMode = false;
  // The selection start moves by this much while librime's input is this.
  std::string shiftedInput;
  int shiftForInput = 0;
  // A digit librime types itself right after a selection.
  char digitAfterSelection = 0;
  // Deletions as librime got them: by absolute index (true) or page position.
  std::vector<std::pair<bool, std::size_t>> deletions;
  bool refuseContext = false;
  bool refuseListFromIndex = false;
  int selectionStartShift = 0;
  bool selectionStartNegative = false;
  int negativeIndexAt = -1;
  RimeSessionId lastCreated = 0;
};
Tampering tampering;

RimeApi& librime() { return *rime_get_api(); }

RimeApi* tamperingApi() {
  static RimeApi table = [] {
    RimeApi t = librime();
    t.create_session = []() -> RimeSessionId {
      return tampering.refuseSession ? 0 : tampering.lastCreated = librime().create_session();
    };
    t.select_schema = [](RimeSessionId session, const char* schema) -> Bool {
      if (tampering.refuseSchema || tampering.refusedSchema == schema) return False;
      return librime().select_schema(session, schema);
    };
    t.get_current_schema = [](RimeSessionId session, char* schema, size_t size) -> Bool {
      if (tampering.reportedSchema.empty()) return librime().get_current_schema(session, schema, size);
      if (size <= tampering.reportedSchema.size()) return False;
      std::strcpy(schema, tampering.reportedSchema.c_str());
      return True;
    };
    t.set_option = [](RimeSessionId session, const char* option, Bool value) {
      if (!tampering.ignoreAsciiMode || std::strcmp(option, "ascii_mode") != 0) librime().set_option(session, option, value);
    };
    t.get_context = [](RimeSessionId session, RimeContext* context) -> Bool {
      if (tampering.refuseContext || !librime().get_context(session, context)) return False;
      if (tampering.selectionStartNegative) context->composition.sel_start = -4;
      context->composition.sel_start += tampering.selectionStartShift;
      const char* input = librime().get_input(session);
      if (input != nullptr && tampering.shiftedInput == input) context->composition.sel_start += tampering.shiftForInput;
      return True;
    };
    t.select_candidate_on_current_page = [](RimeSessionId session, size_t index) -> Bool {
      if (!librime().select_candidate_on_current_page(session, index)) return False;
      if (tampering.digitAfterSelection != 0) librime().process_key(session, tampering.digitAfterSelection, 0);
      return True;
    };
    t.delete_candidate = [](RimeSessionId session, size_t index) -> Bool {
      tampering.deletions.emplace_back(true, index);
      return librime().delete_candidate(session, index);
    };
    t.delete_candidate_on_current_page = [](RimeSessionId session, size_t index) -> Bool {
      tampering.deletions.emplace_back(false, index);
      return librime().delete_candidate_on_current_page(session, index);
    };
    t.candidate_list_from_index = [](RimeSessionId session, RimeCandidateListIterator* iterator, int index) -> Bool {
      return !tampering.refuseListFromIndex && librime().candidate_list_from_index(session, iterator, index);
    };
    t.candidate_list_next = [](RimeCandidateListIterator* iterator) -> Bool {
      if (!librime().candidate_list_next(iterator)) return False;
      if (iterator->index == tampering.negativeIndexAt) iterator->index = -1;
      return True;
    };
    return t;
  }();
  return &table;
}

class LibrimeRefusals : public testing::BridgeTest {
 protected:
  LibrimeRefusals() {
    tampering = {};
    setRimeApiSource(tamperingApi);
  }
  ~LibrimeRefusals() override { setRimeApiSource(nullptr); }
};

TEST_F(LibrimeRefusals, RefusedSchemaLeavesNoSessionBehind) {
  // A session librime opens on another schema must be switched to ours.
  tampering.reportedSchema = "quillix_nine";
  tampering.refuseSchema = true;
  for (const auto open : {+[] { return qx_create_session(); }, +[] { return qx_create_private_session(1); }}) {
    tampering.lastCreated = 0;
    EXPECT_EQ(open(), 0u);
    ASSERT_NE(tampering.lastCreated, 0u);
    EXPECT_FALSE(api().find_session(tampering.lastCreated));
    EXPECT_EQ(qx_active_session_count(), 1u);
    EXPECT_EQ(findSnapshot(tampering.lastCreated), nullptr);
  }
}

TEST_F(LibrimeRefusals, RefusedSessionOpensNothing) {
  tampering.refuseSession = true;
  EXPECT_EQ(qx_create_session(), 0u);
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_EQ(findSnapshot(0), nullptr);
}

TEST_F(LibrimeRefusals, RefusedContextShowsTheInputWithAnEmptyPage) {
  type("ni");
  ASSERT_FALSE(page().empty());
  tampering.refuseContext = true;
  type("h");
  const auto& s = snapshot();
  EXPECT_EQ(s.raw_input, "nih");
  EXPECT_EQ(s.preedit, "");
  EXPECT_EQ(s.pending_preedit, "");
  EXPECT_TRUE(page().empty());
  EXPECT_EQ(qx_page_number(session_), 0);
  EXPECT_FALSE(qx_has_next_page(session_));
}

TEST_F(LibrimeRefusals, SelectionStartPastThePreeditLeavesBothPartsEmpty) {
  tampering.selectionStartShift = 100;
  type("nihao");
  EXPECT_FALSE(snapshot().preedit.empty());
  EXPECT_EQ(snapshot().pending_preedit, "");
  EXPECT_EQ(snapshot().selected_prefix, "");
}

TEST_F(LibrimeRefusals, NegativeSelectionStartCountsFromTheStart) {
  tampering.selectionStartNegative = true;
  type("nihao");
  EXPECT_EQ(snapshot().pending_preedit, snapshot().preedit);
  EXPECT_EQ(snapshot().selected_prefix, "");
}

TEST_F(LibrimeRefusals, UnopenableListEndsEveryPhaseAsAnEmptyList) {
  state().pinned_words.insert({"shi", "噬"});
  type("shi");
  tampering.refuseListFromIndex = true;
  EXPECT_EQ(qx_load_candidate_batch_bounded(session_, 0, 10, 5), 0u);
  EXPECT_FALSE(qx_candidate_batch_pending(session_));
  EXPECT_TRUE(snapshot().stream_exhausted);
}

TEST_F(LibrimeRefusals, NegativeIndexEndsTheScanAsTheListsEnd) {
  type("shi");
  tampering.negativeIndexAt = 3;
  EXPECT_EQ(qx_load_candidate_batch(session_, 0, 10), 3u);
  EXPECT_FALSE(qx_candidate_batch_pending(session_));
  EXPECT_TRUE(snapshot().stream_exhausted);
}

TEST_F(LibrimeRefusals, NegativeIndexEndsTheRefill) {
  tampering.negativeIndexAt = 7;
  type("gan");
  // Only indices 5 and 6 are allowed before the list "ends" at 7.
  EXPECT_TRUE(snapshot().page_refilled);
  EXPECT_EQ(snapshot().page_indices, (std::vector<std::uint64_t>{5, 6}));
}

TEST_F(LibrimeRefusals, RefusedSchemaSwitchKeepsTheFlagsAndTheSchema) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  tampering.refusedSchema = "quillix_nine_private";
  EXPECT_EQ(qx_set_private(session_, 1), 0);
  EXPECT_FALSE(snapshot().private_mode);
  EXPECT_TRUE(snapshot().nine_key);

  tampering.refusedSchema = "quillix_pinyin";
  EXPECT_EQ(qx_set_nine_key(session_, 0), 0);
  EXPECT_TRUE(snapshot().nine_key);
  EXPECT_FALSE(snapshot().private_mode);
  RIME_STRUCT(RimeStatus, status);
  ASSERT_TRUE(api().get_status(session_, &status));
  EXPECT_STREQ(status.schema_id, "quillix_nine");
  api().free_status(&status);
}

TEST_F(LibrimeRefusals, SwitchingToTheSchemaASessionIsOnSelectsNothingAndResetsItsSwitch) {
  // Any selection of the session's own schema would be refused now.
  tampering.refusedSchema = "quillix_pinyin";
  ASSERT_TRUE(qx_set_ascii_mode(session_, 1));
  EXPECT_EQ(qx_set_private(session_, 0), 1);
  EXPECT_FALSE(api().get_option(session_, "ascii_mode"));
  ASSERT_TRUE(qx_set_ascii_mode(session_, 1));
  EXPECT_EQ(qx_set_nine_key(session_, 0), 1);
  EXPECT_FALSE(api().get_option(session_, "ascii_mode"));
  EXPECT_FALSE(snapshot().private_mode);
  EXPECT_FALSE(snapshot().nine_key);
}

TEST_F(LibrimeRefusals, AsciiModeThatDoesNotTakeIsReportedAsFailed) {
  tampering.ignoreAsciiMode = true;
  EXPECT_FALSE(qx_set_ascii_mode(session_, 1));
  tampering.ignoreAsciiMode = false;
  EXPECT_TRUE(qx_set_ascii_mode(session_, 1));
  EXPECT_TRUE(qx_set_ascii_mode(session_, 0));
}

TEST_F(LibrimeRefusals, ReplacementThatChangesTheSelectedPrefixIsPutBack) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64");
  ASSERT_STREQ(qx_selected_prefix(session_), "");
  tampering.shiftedInput = "64426";
  tampering.shiftForInput = 1;
  EXPECT_FALSE(qx_replace_pending_input(session_, "64", "64426"));
  EXPECT_STREQ(qx_raw_input(session_), "64");
  EXPECT_STREQ(qx_selected_prefix(session_), "");
}

TEST_F(LibrimeRefusals, SelectionWhoseRestIsNotTheTailOfThePendingDigitsClearsThePath) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64426");
  ASSERT_EQ(qx_nine_remember_visible_candidate_path(session_, "64426", "", "你好", "ni hao", nullptr), 1);
  tampering.digitAfterSelection = '2';
  ASSERT_TRUE(selectText("你"));
  // 你 took 64; what is left, 4262, is not the tail 426 of 64426.
  ASSERT_STREQ(qx_raw_input(session_), "644262");
  EXPECT_TRUE(snapshot().nine_path.reading.empty());
  EXPECT_FALSE(snapshot().nine_path_valid);
  EXPECT_TRUE(snapshot().path_undo.empty());
}

TEST_F(LibrimeRefusals, DeletionReachesLibrimeByPagePositionOrByAbsoluteIndex) {
  type("nihao");
  ASSERT_FALSE(snapshot().page_refilled);
  ASSERT_GE(page().size(), 2u);
  const auto position = snapshot().page_indices[1];
  EXPECT_EQ(qx_delete_candidate(session_, 1), 1);
  EXPECT_EQ(qx_delete_candidate(session_, page().size()), 0);
  qx_clear(session_);
  type("gan");
  ASSERT_TRUE(snapshot().page_refilled);
  const auto absolute = snapshot().page_indices[0];
  EXPECT_EQ(qx_delete_candidate(session_, 0), 1);
  EXPECT_EQ(tampering.deletions, (std::vector<std::pair<bool, std::size_t>>{{false, position}, {true, absolute}}));
}

}  // namespace
}  // namespace quillix::bridge
