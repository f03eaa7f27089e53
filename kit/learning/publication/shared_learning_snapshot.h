#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "platform/bytes.h"

namespace quillix {

// The learning file through which the system's processes publish learning to
// one another: a learning archive under "expanded-10000" in a folder its
// owner gives, fenced by the epoch of that folder as captured when the value
// was made. Every publication merges into what the file holds, so no writer
// loses another's learning.
class SharedLearningSnapshot {
 public:
  static constexpr std::string_view fileName = "learning-v1.json";
  static constexpr std::string_view lockFileName = "learning-publication.lock";
  static constexpr std::size_t byteLimit = 2'097'152;
  // Where publication moves a file it cannot read as a learning archive.
  static constexpr std::string_view invalidFileName = "learning-v1.invalid.json";

  // Never fails. `afterEncode`, when given, runs between the encoding of a
  // publication and its second epoch check: the place where a test changes
  // the epoch under a publication.
  explicit SharedLearningSnapshot(const std::filesystem::path& directory,
                                  std::function<void()> afterEncode = nullptr);

  const std::filesystem::path& file() const { return file_; }
  const PersonalDataEpoch& epoch() const { return epoch_; }

  // The file's bytes once they merge into an empty model, or nothing when
  // there is no file. Throws Failure<InputDataError>(oversized) beyond the
  // limit, the merge's error for an invalid archive, and Failure<FileError>
  // when the file cannot be read. Checks no epoch.
  std::optional<Bytes> read() const;

  // Merges `data` with the file, in that order, and replaces the file
  // atomically when its bytes change. A damaged file is set aside as
  // `invalidFileName` and a link in its place as the file's name + ".link",
  // each logged once, and the file written afresh from `data`: left there,
  // either would refuse every publication for good. Throws
  // Failure<InputDataError> (invalidRecord) when the epoch changed,
  // Failure<SnapshotStoreError> (fullAccessRequired, busy), the merge's error
  // for invalid `data` or a file of a format this build does not know, and
  // Failure<FileError> when the folder or file cannot be written. Never waits
  // for the publication lock.
  void publish(ByteView data, const SnapshotPublisher& by) const;

 private:
  // Under the publication lock: the file as read, or nothing once it was
  // missing or has been set aside.
  std::optional<Bytes> readOrSetAside() const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  PersonalDataEpoch epoch_;
  std::function<void()> afterEncode_;
};

}  // namespace quillix
