#include "kit/lexicon/personal/personal_lexicon_store.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "kit/lexicon/personal/personal_lexicon_json.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/encoding_error.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"

namespace fs = std::filesystem;

namespace quillix {
namespace {

constexpr std::size_t maximumBytes = PersonalLexicon::maximumBytes;
// A replica file longer than this cannot hold a UUID.
constexpr std::size_t replicaByteLimit = 64;

// A link in a file's place counts as no file: read through, it would make
// this device take another file's words for its own. The locked operations
// set it aside before they write.
bool isPresent(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return fs::exists(status) && !fs::is_symlink(status);
}

void setPrivate(const fs::path& file) {
  std::error_code error;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  if (error) fail(files::FileError::ioFailure);
}

// The file's bytes, refused by its reported size before any is read.
Bytes readCapped(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (!error && size > maximumBytes) fail(InputDataError::oversized);
  try {
    return files::read(file, maximumBytes);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::oversized) fail(InputDataError::oversized);
    // A link put in place after the look.
    if (failure.error() == files::FileError::symbolicLink) fail(InputDataError::invalidRecord);
    throw;
  }
}

void writePrivately(const fs::path& file, ByteView bytes) {
  files::writeAtomically(file, bytes);
  setPrivate(file);
}

}  // namespace

PersonalLexiconStore::PersonalLexiconStore(fs::path directory)
    : directory_(std::move(directory)), epoch_(directory_) {}

PersonalLexicon PersonalLexiconStore::decode(ByteView bytes) {
  if (bytes.size() > maximumBytes) fail(InputDataError::oversized);
  PersonalLexicon lexicon = decodedLexicon(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  lexicon.validate();
  return lexicon;
}

PersonalLexicon PersonalLexiconStore::load() const {
  if (!isPresent(url())) return PersonalLexicon();
  return decode(readCapped(url()));
}

std::optional<PersonalLexiconSnapshot> PersonalLexiconStore::loadSnapshot() const {
  if (!isPresent(url())) return std::nullopt;
  const Bytes bytes = readCapped(url());
  return PersonalLexiconSnapshot{decode(bytes), encoding::hex(crypto::sha256(bytes)), bytes.size()};
}

template <typename Body>
auto PersonalLexiconStore::locked(Body body) const {
  files::createPrivateFolder(directory_);
  std::optional<files::FileLock> lock;
  try {
    lock.emplace(files::FileLock::acquire(directory_ / lockName));
  } catch (const Failure<files::FileError>&) {
    fail(SnapshotStoreError::busy);
  }
  // Never read through, a link would otherwise refuse every change for good.
  files::setAsideLink(url());
  files::setAsideLink(directory_ / replicaName);
  return body();
}

void PersonalLexiconStore::write(const PersonalLexicon& lexicon) const {
  epoch_.requireCurrent();
  lexicon.validate();
  const std::string encoded = encodedLexicon(lexicon);
  if (encoded.size() > maximumBytes) fail(InputDataError::oversized);
  files::createPrivateFolder(directory_);
  writePrivately(url(), viewOf(encoded));
}

encoding::Uuid PersonalLexiconStore::replica() const {
  const fs::path file = directory_ / replicaName;
  if (isPresent(file)) {
    Bytes text;
    try {
      text = files::read(file, replicaByteLimit);
    } catch (const Failure<files::FileError>& failure) {
      if (failure.error() == files::FileError::oversized) fail(InputDataError::invalidRecord);
      throw;
    }
    try {
      return encoding::Uuid::parse(textOf(text));
    } catch (const Failure<encoding::EncodingError>&) {
      fail(InputDataError::invalidRecord);
    }
  }
  const encoding::Uuid made = encoding::Uuid::random();
  writePrivately(file, viewOf(made.text()));
  return made;
}

PersonalLexiconSync PersonalLexiconStore::recordsOf(const PersonalLexicon& current,
                                                   const encoding::Uuid& replica) const {
  if (current.synchronization) return *current.synchronization;
  PersonalLexiconSync seeded;
  seeded.seed(current, replica);
  return seeded;
}

namespace {

PersonalLexicon materializedWith(PersonalLexiconSync records) {
  PersonalLexicon result = records.materialized();
  result.synchronization = std::move(records);
  return result;
}

}  // namespace

PersonalLexicon PersonalLexiconStore::applying(const PersonalLexicon& observed, const PersonalLexicon& edited) const {
  observed.validate();
  edited.validate();
  return locked([&] {
    const PersonalLexicon current = load();
    const encoding::Uuid self = replica();
    PersonalLexiconSync records = recordsOf(current, self);
    for (const auto& gone : observed.entries) {
      const bool kept = std::any_of(edited.entries.begin(), edited.entries.end(),
                                    [&](const PersonalLexicon::Entry& e) { return e.id == gone.id; });
      if (!kept) records.change(gone, true, self);
    }
    for (const auto& entry : edited.entries) {
      const bool unchanged = std::any_of(observed.entries.begin(), observed.entries.end(),
                                         [&](const PersonalLexicon::Entry& e) { return e == entry; });
      if (!unchanged) records.change(entry, false, self);
    }
    PersonalLexicon result = materializedWith(std::move(records));
    write(result);
    return result;
  });
}

void PersonalLexiconStore::save(const PersonalLexicon& lexicon) const {
  const PersonalLexicon observed = load();
  applying(observed, lexicon);
}

PersonalLexiconSync PersonalLexiconStore::syncSnapshot() const {
  return locked([&] {
    const PersonalLexicon current = load();
    const encoding::Uuid self = replica();
    if (current.synchronization) return *current.synchronization;
    PersonalLexicon result = materializedWith(recordsOf(current, self));
    write(result);
    return *result.synchronization;
  });
}

PersonalLexicon PersonalLexiconStore::mergeSynchronized(const PersonalLexiconSync& received) const {
  received.validate();
  return locked([&] {
    const PersonalLexicon current = load();
    PersonalLexiconSync records = recordsOf(current, replica());
    records.merge(received);
    PersonalLexicon result = materializedWith(std::move(records));
    const bool unchanged = result.version == current.version && result.entries == current.entries &&
                           current.synchronization == result.synchronization;
    if (!unchanged) write(result);
    return result;
  });
}

}  // namespace quillix
