#include <gtest/gtest.h>

#include "bridge_test_support.h"
#include "runtime/rime_api_source.h"

namespace quillix::bridge {
namespace {

// librime's own table with a few calls that a test can make fail or distort,
// to see how the snapshot and the batch stream take librime's refusals.
struct Tampering {
  bool refuseSession = false;
  bool refuseSchema = false;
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
      return tampering.refuseSchema ? False : librime().select_schema(session, schema);
    };
    t.get_context = [](RimeSessionId session, RimeContext* context) -> Bool {
      if (tampering.refuseContext || !librime().get_context(session, context)) return False;
      if (tampering.selectionStartNegative) context->composition.sel_start = -4;
      context->composition.sel_start += tampering.selectionStartShift;
      return True;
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
  tampering.refuseSchema = true;
  EXPECT_EQ(qx_create_session(), 0u);
  ASSERT_NE(tampering.lastCreated, 0u);
  EXPECT_FALSE(api().find_session(tampering.lastCreated));
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_EQ(findSnapshot(tampering.lastCreated), nullptr);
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

}  // namespace
}  // namespace quillix::bridge
