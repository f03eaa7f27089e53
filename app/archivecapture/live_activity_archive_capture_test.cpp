#include "app/archivecapture/live_activity_archive_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/archivecapture/activity_archive_delegate_keys.h"
#include "app/archivecapture/activity_archive_location.h"
#include "app/coordination/personal_lexicon_location.h"
#include "kit/archive/records/record_keys.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "platform/imk/secure_event_input.h"
#include "platform/pasteboard/in_memory_pasteboard.h"
#include "testing/archive_connection_fixture.h"
#include "testing/archive_server_fixture.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/manual_queue.h"

namespace quillix {
namespace {

using testing::FakeArchiveServer;

class ArchiveCapture : public testing::ArchiveServerFixture {
 protected:
  testing::ManualClock clock;
  testing::ManualQueue main, io, uploads;
  testing::LogCapture logs;
  SlowOperationLog slowOperations{clock, logging::Logger(QUILLIX_APP_ID_PREFIX ".keyboard", "slow-operation")};
  std::map<std::string, std::string> names{{"org.example.Editor", "编辑器"}};
  int nameLookups = 0;
  std::shared_ptr<pasteboard::InMemoryPasteboard> board = std::make_shared<pasteboard::InMemoryPasteboard>();
  std::shared_ptr<LiveActivityArchiveCapture> capture = LiveActivityArchiveCapture::make(
      {&clock, &main, &io, &uploads, imk::secureEventInput,
       [this](std::string_view id) -> std::optional<std::string> {
         ++nameLookups;
         const auto found = names.find(std::string(id));
         if (found == names.end()) return std::nullopt;
         return found->second;
       },
       "1.2", "120", &slowOperations});
  testing::ArchiveConnectionGroup g;
  ActivityArchiveConnection connection = g.connection();
  std::shared_ptr<ActivityLocalEventQueue> queue;

  void SetUp() override {
    ArchiveServerFixture::SetUp();
    pasteboard::install(board);
    clock.setUptime(1'000);
    clock.setWallTime(static_cast<double>(kNow));
    ActivityArchiveLocation::publish(connection);
    queue = ActivityArchiveLocation::queue(connection);
    queue->configure(settings({"ime.commit.v1", "ime.diagnostic.v1", "clipboard.observed.v1"}));
  }
  void TearDown() override {
    pasteboard::install(std::make_shared<pasteboard::InMemoryPasteboard>());
    imk::setSecureEventInput(false);
  }

  ActivityConfiguration settings(std::set<std::string> providers) const {
    ActivityConfiguration configured;
    configured.enabled = true;
    configured.endpoint = endpoint;
    configured.providers = std::move(providers);
    configured.consentVersion = 3;
    return configured;
  }
  void load() {
    capture->refresh(true, true);
    io.drain();
  }
  // Captures `draft` and runs the queue's work; the stored identifier, if any.
  std::optional<encoding::Uuid> offer(ActivityEventDraft draft) {
    std::optional<std::optional<encoding::Uuid>> result;
    capture->capture(std::move(draft), ActivityFieldSafety::safe, std::nullopt,
                     [&](std::optional<encoding::Uuid> id) { result = id; });
    io.drain();
    main.drain();
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
  }
  std::vector<std::string> storedProviders() {
    testing::RawQueueFile raw(*PersonalLexiconLocation::directory() / "ActivityArchive" / g.group.text() /
                              g.self.device().text() / "events.sqlite");
    return raw.rows("SELECT provider FROM activity_events ORDER BY seq");
  }
  json::Value storedPayload(std::size_t index) {
    testing::RawQueueFile raw(*PersonalLexiconLocation::directory() / "ActivityArchive" / g.group.text() /
                              g.self.device().text() / "events.sqlite");
    return json::parse(raw.rows("SELECT payload FROM activity_events ORDER BY seq").at(index));
  }
};

TEST_F(ArchiveCapture, DropsAtOnceWithoutAContext) {
  bool called = false;
  std::optional<encoding::Uuid> id = encoding::Uuid::random();
  capture->capture(testing::archiveDraft("早"), ActivityFieldSafety::safe, std::nullopt, [&](auto got) {
    called = true;
    id = got;
  });
  EXPECT_TRUE(called) << "on the caller's thread, before capture returns";
  EXPECT_FALSE(id);
  load();
  EXPECT_TRUE(offer(testing::archiveDraft("在")));
  capture->stop();
  EXPECT_FALSE(capture->collects("ime.commit.v1"));
  called = false;
  capture->capture(testing::archiveDraft("晚"), ActivityFieldSafety::safe, std::nullopt, [&](auto) { called = true; });
  EXPECT_TRUE(called);
  EXPECT_EQ(storedProviders().size(), 1u);
}

TEST_F(ArchiveCapture, ProvidersFollowTheReloadedSettings) {
  load();
  EXPECT_FALSE(capture->collects("ime.paste.v1"));
  const auto paste = [] { return testing::archiveDraft("粘贴", std::nullopt, "ime.paste.v1"); };
  EXPECT_FALSE(offer(paste()));
  queue->configure(settings({"ime.commit.v1", "ime.paste.v1"}));
  load();
  EXPECT_TRUE(capture->collects("ime.paste.v1"));
  EXPECT_TRUE(offer(paste()));
}

TEST_F(ArchiveCapture, WorkOfAnEarlierGenerationOrEpochIsDropped) {
  load();
  for (const bool reset : {false, true}) {
    std::optional<std::optional<encoding::Uuid>> result;
    capture->capture(testing::archiveDraft("字"), ActivityFieldSafety::safe, std::nullopt,
                     [&](auto id) { result = id; });
    if (reset) {
      std::ofstream(*PersonalLexiconLocation::directory() / PersonalDataEpoch::fileName)
          << "5B0C1F8E-6A4D-4C1E-9F2A-0E6D7C8B9A01";
    } else {
      capture->stop();
    }
    io.drain();
    EXPECT_FALSE(result) << "the completion runs on the main queue";
    main.drain();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << reset;
    capture->refresh(true, true);
    io.drain();
  }
  EXPECT_TRUE(storedProviders().empty());
}

TEST_F(ArchiveCapture, ReloadsAndUploadsAreThrottled) {
  capture->refresh(true, false);
  capture->refresh(true, false);
  EXPECT_EQ(io.pendingReady(), 1u);
  capture->refresh(true, true);
  capture->refresh(true, true);
  EXPECT_EQ(io.pendingReady(), 3u);
  io.drain();
  clock.setUptime(1'002);
  capture->refresh(true, false);
  EXPECT_EQ(io.pendingReady(), 0u) << "2 s or less since the last reload";
  clock.setUptime(1'002.5);
  capture->refresh(true, false);
  EXPECT_EQ(io.pendingReady(), 1u);
  io.drain();

  EXPECT_TRUE(offer(testing::archiveDraft("一")));
  EXPECT_EQ(uploads.pendingReady(), 1u);
  EXPECT_TRUE(capture->uploading());
  EXPECT_TRUE(offer(testing::archiveDraft("二")));
  EXPECT_EQ(uploads.pendingReady(), 1u) << "one upload at a time";
  uploads.drain();  // no delegate key: the pass ends at once
  EXPECT_FALSE(capture->uploading());
  clock.setUptime(1'004.4);
  EXPECT_TRUE(offer(testing::archiveDraft("三")));
  EXPECT_EQ(uploads.pendingReady(), 0u) << "less than 2 s after the last start";
  clock.setUptime(1'004.5);
  EXPECT_TRUE(offer(testing::archiveDraft("四")));
  EXPECT_EQ(uploads.pendingReady(), 1u);
  uploads.drain();
  EXPECT_EQ(queue->status().pending, 4);
  EXPECT_TRUE(server.log().empty());
}

TEST_F(ArchiveCapture, RecordClassesAndReplacedExtensions) {
  queue->configure(settings({"ime.commit.v1", "ime.paste.v1", "ime.diagnostic.v1", "clipboard.observed.v1", "org.example.v1"}));
  load();
  struct Case {
    const char* provider;
    const char* recordClass;
  };
  const std::vector<Case> cases = {{"ime.commit.v1", "output"}, {"ime.paste.v1", "output"},
                                   {"ime.diagnostic.v1", "diagnostic"}, {"clipboard.observed.v1", "clipboard"},
                                   {"org.example.v1", "system"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto draft = testing::archiveDraft("文" + std::to_string(i), std::nullopt, cases[i].provider);
    draft.extensions = ActivityJSONValue::Object{{std::string(recordClassRecordKey), "stale"},
                                                 {std::string(deviceRecordKey), "stale"}};
    ASSERT_TRUE(offer(std::move(draft))) << cases[i].provider;
    const json::Value extensions = storedPayload(i)["extensions"];
    EXPECT_EQ(extensions[std::string(recordClassRecordKey)], json::Value({{"record_class", cases[i].recordClass}, {"version", 1}}))
        << cases[i].provider;
    EXPECT_TRUE(extensions[std::string(deviceRecordKey)].is_object());
  }
}

TEST_F(ArchiveCapture, ClipboardObservation) {
  load();
  capture->observeClipboardIfPermitted(true);
  io.drain();
  EXPECT_TRUE(storedProviders().empty()) << "an empty pasteboard";

  board->copyText("复制的");
  capture->observeClipboardIfPermitted(false);
  io.drain();
  EXPECT_TRUE(storedProviders().empty()) << "inactive";
  // The flag the input method host sets for a password field.
  imk::setSecureEventInput(true);
  capture->observeClipboardIfPermitted(true);
  io.drain();
  EXPECT_TRUE(storedProviders().empty()) << "secure input";
  imk::setSecureEventInput(false);
  capture->observeClipboardIfPermitted(true);
  capture->observeClipboardIfPermitted(true);
  io.drain();
  ASSERT_EQ(storedProviders().size(), 1u) << "once per change count";
  EXPECT_EQ(storedPayload(0)["content"]["text"], "复制的");
  EXPECT_EQ(storedPayload(0)["links"], json::Value::array());

  board->copy({{"image/png", "png"}});
  capture->observeClipboardIfPermitted(true);
  board->copy({{"image/png", "png"}});  // the test's own change, then the same count offered again after a reset
  capture->clearClipboardAttemptedVersion();
  board->copyText("hunter2", true);
  capture->observeClipboardIfPermitted(true);
  capture->clearClipboardAttemptedVersion();
  capture->observeClipboardIfPermitted(true);
  io.drain();
  EXPECT_EQ(storedProviders().size(), 1u) << "concealed content is never recorded";

  board->copyText("来自另一台");
  const encoding::Uuid event = encoding::Uuid::random();
  capture->setSyncClipboard({board->changeCount(), event, g.peer.device()});
  capture->observeClipboardIfPermitted(true);
  board->copyText("本机复制");
  capture->observeClipboardIfPermitted(true);
  io.drain();
  ASSERT_EQ(storedProviders().size(), 3u);
  const json::Value synced = storedPayload(1);
  EXPECT_EQ(synced["links"], json::Value::array({{{"device_id", g.peer.device().text()}, {"event_id", event.text()},
                                                  {"relation", "sync_received"}}}));
  EXPECT_EQ(synced["extensions"][std::string(clipboardRecordKey)], json::Value({{"origin", "sync_received"}}));
  const json::Value local = storedPayload(2);
  EXPECT_EQ(local["links"], json::Value::array());
  EXPECT_FALSE(local["extensions"].contains(std::string(clipboardRecordKey)));
}

// The pasteboard of another application that is slow to hand over its
// content: each read of it takes 40 ms of the test's clock.
class SlowPasteboard final : public pasteboard::Pasteboard {
 public:
  SlowPasteboard(testing::ManualClock& clock, std::shared_ptr<pasteboard::InMemoryPasteboard> content)
      : clock_(clock), content_(std::move(content)) {}

  std::int64_t changeCount() const override { return content_->changeCount(); }
  std::vector<std::string> types() const override {
    took();
    return content_->types();
  }
  std::optional<std::string> plainText() const override {
    took();
    return content_->plainText();
  }
  bool clearAndSet(const std::string& text) override { return content_->clearAndSet(text); }
  bool concealed() const override {
    took();
    return content_->concealed();
  }

  mutable int reads = 0;

 private:
  void took() const {
    ++reads;
    clock_.setUptime(clock_.uptime() + 0.04);
  }
  testing::ManualClock& clock_;
  std::shared_ptr<pasteboard::InMemoryPasteboard> content_;
};

TEST_F(ArchiveCapture, SlowPasteboardReadsAreLoggedAndEachChangeIsReadOnce) {
  load();
  const auto slow = std::make_shared<SlowPasteboard>(clock, board);
  pasteboard::install(slow);
  struct Case {
    const char* name;
    std::function<void()> copy;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"text", [&] { board->copyText("慢慢来"); }, true},
      {"an image", [&] { board->copy({{"image/png", "png"}}); }, false},
      {"a password", [&] { board->copyText("hunter2", true); }, false},
  };
  std::size_t stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.setUptime(clock.uptime() + 10);  // past the log's quiet period
    const std::size_t logged = logs.entries().size();
    c.copy();
    capture->observeClipboardIfPermitted(true);
    io.drain();
    if (c.stored) ++stored;
    EXPECT_EQ(storedProviders().size(), stored);
    const auto entries = logs.entries();
    ASSERT_EQ(entries.size(), logged + 1);
    EXPECT_TRUE(entries.back().text.starts_with("operation=clipboardReadSlow elapsed_ms=")) << entries.back().text;

    const int reads = slow->reads;
    capture->observeClipboardIfPermitted(true);
    EXPECT_EQ(slow->reads, reads) << "the same change count is not read again";
    // The archive page clears the attempt: content that gave no text is
    // read once more, text already observed is not.
    capture->clearClipboardAttemptedVersion();
    capture->observeClipboardIfPermitted(true);
    io.drain();
    EXPECT_EQ(slow->reads > reads, !c.stored);
    EXPECT_EQ(storedProviders().size(), stored);
  }
}

TEST_F(ArchiveCapture, AReloadStartsAnUploadOnlyWhenRowsArePending) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    if (pending) queue->capture(testing::archiveDraft("待传"), ActivityFieldSafety::safe, queue->authorizationLease(true));
    load();
    EXPECT_EQ(uploads.pendingReady(), pending ? 1u : 0u);
    EXPECT_EQ(capture->uploading(), pending);
    uploads.drain();
  }
}

TEST_F(ArchiveCapture, CoverageGapsAndSourceNames) {
  load();
  capture->recordHostPassthroughGap("org.example.Editor", "session-1");
  io.drain();
  const json::Value gap = storedPayload(0);
  EXPECT_EQ(gap["event_type"], "coverage_gap");
  EXPECT_EQ(gap["content"]["text"], "");
  EXPECT_EQ(gap["source_kind"], "ime");
  EXPECT_EQ(gap["commit_confirmation"], "not_applicable");
  EXPECT_EQ(gap["extensions"][std::string(coverageRecordKey)], json::Value({{"reason", "host_passthrough_unobservable"}}));
  EXPECT_EQ(gap["extensions"][std::string(contextRecordKey)]["source_app_name"], "编辑器");

  const int before = nameLookups;
  capture->sourceContextExtensions("org.example.Editor", std::optional<ActivitySourceContext>());
  EXPECT_EQ(nameLookups, before) << "cached";
  capture->sourceContextExtensions("org.example.Unknown", std::optional<ActivitySourceContext>());
  capture->sourceContextExtensions("org.example.Unknown", std::optional<ActivitySourceContext>());
  EXPECT_EQ(nameLookups, before + 2) << "nothing found, nothing cached";
  for (int i = 0; i < 63; ++i) names["org.example.App" + std::to_string(i)] = "App";
  for (int i = 0; i < 63; ++i) capture->sourceContextExtensions("org.example.App" + std::to_string(i), std::optional<ActivitySourceContext>());
  names["org.example.New"] = "New";
  capture->sourceContextExtensions("org.example.New", std::optional<ActivitySourceContext>());
  const int afterNew = nameLookups;
  capture->sourceContextExtensions("org.example.Editor", std::optional<ActivitySourceContext>());
  EXPECT_EQ(nameLookups, afterNew + 1) << "the full cache was emptied for the new name";
}

TEST_F(ArchiveCapture, ACommitReachesTheServerSignedByTheDelegateKey) {
  // Set up through the client, as the archive page does: a consent, the
  // queue switched on under its version, then the delegate key registered.
  const std::set<std::string> providers = {"clipboard.observed.v1", "ime.commit.v1", "ime.diagnostic.v1"};
  const auto consent = client.setDeviceConsent(group, g.self, 0, true, providers, {g.self.device()}, kNow);
  ActivityConfiguration configured = settings(providers);
  configured.consentVersion = consent.consentVersion;
  queue->configure(configured);
  const ActivityRequestSigner delegate = ActivityArchiveDelegateKeys::load(connection, true);
  client.registerDelegate(group, g.self, consent.consentVersion, delegate.signingKey.publicKey().raw(), kNow);
  // The fixture's group is the connection's group.
  ASSERT_EQ(group, g.group);
  server.clearLog();

  load();
  // The draft as the input controller makes it after inserting the text.
  ActivityEventDraft committed = testing::archiveDraft("你好");
  committed.extensions = capture->sourceContextExtensions("org.example.Editor", std::optional<ActivitySourceContext>());
  ASSERT_TRUE(offer(std::move(committed)));
  uploads.drain();
  EXPECT_FALSE(capture->uploading());
  const auto held = archive.group(group).events;
  ASSERT_EQ(held.size(), 1u);
  const json::Value stored = json::parse(held.begin()->second.encoded);
  EXPECT_EQ(stored["content"]["text"], "你好");
  for (const auto key : {deviceRecordKey, recordClassRecordKey}) {
    EXPECT_TRUE(stored["extensions"].contains(std::string(key))) << key;
  }
  EXPECT_EQ(stored["extensions"][std::string(contextRecordKey)]["source_app_name"], "编辑器");
  EXPECT_EQ(queue->status().acknowledged, 1);
  EXPECT_TRUE(archive.refusals().empty());
  const auto requests = signedRequests();
  ASSERT_EQ(requests.size(), 2u) << "the status and one ingest";
  for (const SignedActivityRequest& request : requests) {
    EXPECT_TRUE(delegate.signingKey.publicKey().isValidSignature(request.signature, request.canonical()));
    EXPECT_FALSE(g.self.signingKey().publicKey().isValidSignature(request.signature, request.canonical()))
        << "never the device identity";
  }
}

}  // namespace
}  // namespace quillix
