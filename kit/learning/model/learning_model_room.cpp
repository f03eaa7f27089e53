// Room in a full model: which entries give way when a change would pass the
// term rows or the archive bytes of the profile, by the rank every replica
// applies alike (capacity_room.h). A pin never gives way.
#include <algorithm>
#include <limits>

#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/capacity/capacity_room.h"
#include "kit/learning/model/learning_model.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

template <typename Iterator>
RoomRank rankAt(const Iterator& at) {
  return roomRankOf(at->first, at->second);
}

std::size_t encodedSize(const LearningEntry& entry) {
  json::CountingSink sink(unbounded, [] {});
  writeEntry(sink, entry);
  return sink.size();
}

}  // namespace

void LearningModel::storeMakingRoom(Slot&& slot, bool contested, InputDataError error) {
  if (slot.isNew && entries_.size() >= static_cast<std::size_t>(capacityProfile_->termRows())) {
    auto victim = entries_.end();
    for (auto at = entries_.begin(); at != entries_.end(); ++at) {
      if (!at->second.pinned && (victim == entries_.end() || givesWayBefore(rankAt(at), rankAt(victim)))) victim = at;
    }
    const bool newcomerGoes =
        contested && (victim == entries_.end() ||
                      givesWayBefore(roomRankOf(slot.key, slot.entry), rankAt(victim)));
    if (newcomerGoes) return;
    if (victim == entries_.end()) fail(error);
    entries_.erase(victim);
  }
  entries_.insert_or_assign(std::move(slot.key), std::move(slot.entry));
}

std::vector<LearningModel::Entries::iterator> LearningModel::overflow() {
  const auto& profile = *capacityProfile_;
  const auto termRows = static_cast<std::size_t>(profile.termRows());
  const auto byteLimit = static_cast<std::size_t>(profile.learningArchiveBytes());
  // The archive is its frame, the entries and a comma between each two.
  json::CountingSink frame(unbounded, [] {});
  quillix::writeArchive(frame, {profile == LearningCapacityProfiles::legacy5000() ? 1 : 2, LearningArchive::schema,
                                std::nullopt},
                        [](auto) {}, personalLexicon_, profile);
  std::size_t bytes = frame.size() + (entries_.empty() ? 0 : entries_.size() - 1);
  for (const auto& [key, entry] : entries_) bytes += encodedSize(entry);
  std::size_t rows = entries_.size();
  if (rows <= termRows && bytes <= byteLimit) return {};

  std::vector<Entries::iterator> ranked;
  ranked.reserve(entries_.size());
  for (auto at = entries_.begin(); at != entries_.end(); ++at) {
    if (!at->second.pinned) ranked.push_back(at);
  }
  const std::size_t candidates = ranked.size();
  ranked = firstToGiveWay(std::move(ranked), candidates, rankAt<Entries::iterator>);
  auto next = ranked.begin();
  while (rows > termRows || bytes > byteLimit) {
    if (next == ranked.end()) fail(InputDataError::oversized);
    bytes -= encodedSize((*next)->second) + (rows > 1 ? 1 : 0);
    --rows;
    ++next;
  }
  ranked.erase(next, ranked.end());
  return ranked;
}

void LearningModel::makeRoom() {
  for (auto at : overflow()) entries_.erase(at);
}

}  // namespace quillix
