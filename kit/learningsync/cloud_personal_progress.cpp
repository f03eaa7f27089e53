#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learningsync/cloud_personal_records.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/encoding_error.h"
#include "platform/encoding/uuid.h"

namespace quillix {

std::string CloudPersonalProgress::digest(const PersonalLexiconSync::Record& record) {
  const std::string text = json::write(toJson(record), json::WriteOptions{.escapeSlashes = true});
  return encoding::base64(crypto::sha256(viewOf(text)));
}

std::vector<CloudPersonalRecord> CloudPersonalProgress::pending(const PersonalLexiconSync& set) const {
  // The set's map is ordered by key already, in byte order.
  std::vector<CloudPersonalRecord> records;
  for (const auto& [key, record] : set.records) {
    const auto acknowledged = acked.find(key);
    if (acknowledged != acked.end() && acknowledged->second == digest(record)) continue;
    records.emplace_back(key, record);
  }
  return records;
}

PersonalLexiconSync CloudPersonalProgress::incoming(const std::vector<CloudPersonalRecord>& records) {
  PersonalLexiconSync set;
  for (const CloudPersonalRecord& record : records) {
    encoding::Uuid id;
    try {
      id = encoding::Uuid::parse(record.id);
    } catch (const Failure<encoding::EncodingError>&) {
      fail(CloudLearningError::invalid);
    }
    if (id != record.entry.id) fail(CloudLearningError::invalid);
    set.records.insert_or_assign(id.text(), record.record());
  }
  set.validate();
  return set;
}

}  // namespace quillix
