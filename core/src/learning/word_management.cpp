#include <leveldb/db.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "batch/candidate_list.h"
#include "learning/import_acceptance.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "session/snapshot_refresh.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t readingLimit = 128;
constexpr std::size_t textLimit = 1024;
constexpr std::uint64_t countLimit = 1'000'000'000;

bool wordTextAcceptable(const std::string& text) { return !text.empty() && text.size() <= textLimit; }

// The reading under which librime offers the word in a private session
// (the candidate's comment), an empty one when it does not offer it, and
// nothing when the probe could not run.
std::optional<std::string> offeredByLibrime(const std::string& keyReading, const std::string& text) {
  const std::uint64_t probe = qx_create_session();
  if (probe == 0) return std::nullopt;
  if (!qx_set_private(probe, 1)) {
    qx_destroy_session(probe);
    return std::nullopt;
  }
  for (char key : keyReading) qx_process_key(probe, static_cast<unsigned char>(key), 0);
  std::string offered;
  {
    auto list = CandidateList::fromStart(state().api, probe);
    StreamCandidate row;
    while (offered.empty() && list.next(row)) {
      if (row.text == text && normalized_reading(row.comment) == keyReading) offered = row.comment;
    }
  }
  qx_destroy_session(probe);
  return offered;
}

std::string storeKey(const std::string& syllables, const std::string& text) { return syllables + " \t" + text; }

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" int qx_set_word_pinned(const char* reading, const char* text, bool pinned) {
  auto lock = holdGate();
  auto& s = state();
  if (reading == nullptr || text == nullptr || s.api == nullptr) return 0;
  const std::string key = normalized_reading(reading);
  const std::string word(text);
  if (key.empty() || key.size() > readingLimit || !wordTextAcceptable(word)) return 0;
  if (pinned) {
    s.pinned_words.insert({key, word});
  } else {
    s.pinned_words.erase({key, word});
  }
  for (const auto& entry : s.sessions) refresh(entry.first);
  return 1;
}

extern "C" int qx_reset_word_frequency(const char* reading, const char* text, uint64_t count) {
  auto lock = holdGate();
  auto& s = state();
  if (!s.sessions.empty()) return -2;
  if (count > countLimit || reading == nullptr || text == nullptr || s.api == nullptr) return -1;
  const std::string given(reading);
  const std::string word(text);
  const std::string key = normalized_reading(given);
  // The entry lands in librime's dictionary and so in every later export.
  if (key.empty() || given.size() > readingLimit || !engineTextAcceptable(word)) return -1;

  // The entry must sit under librime's own key for the word, or the reset
  // lands beside the word and changes nothing: a reading not spelled in
  // whole syllables takes the spelling under which librime offers the word,
  // and one librime does not offer is refused.
  std::string syllables = syllable_reading(given);
  std::optional<std::string> offered;
  if (count == 0 || syllables.empty()) {
    offered = offeredByLibrime(key, word);
    if (!offered) return -1;
    if (syllables.empty()) syllables = syllable_reading(*offered);
    if (syllables.empty()) return -1;
  }
  const bool found = count == 0 && !offered->empty();

  // leveldb makes the store's folder, lock and log even when an open without
  // creation fails, so a store that is not there is never opened at all.
  const std::string storePath = s.user_path + "/quillix_pinyin.userdb";
  std::error_code missing;
  if (!std::filesystem::is_regular_file(storePath + "/CURRENT", missing)) return -1;
  leveldb::Options options;
  options.create_if_missing = false;
  leveldb::DB* opened = nullptr;
  if (!leveldb::DB::Open(options, storePath, &opened).ok()) return -1;
  const std::unique_ptr<leveldb::DB> store(opened);
  leveldb::WriteOptions synchronous;
  synchronous.sync = true;
  const std::string entry = storeKey(syllables, word);
  const leveldb::Status written =
      found ? store->Delete(synchronous, entry)
            : store->Put(synchronous, entry, "c=" + std::to_string(count < 1 ? 1 : count) + " d=0 t=0");
  if (!written.ok()) return -1;
  s.preferences.set({key, word}, count);
  return found ? 2 : 1;
}

extern "C" const char* qx_engine_version(void) {
  // Read without the lock: the pointer is published atomically, and
  // librime's version is a constant string.
  RimeApi* api = state().api.load();
  return api != nullptr ? api->get_version() : "not-initialized";
}
