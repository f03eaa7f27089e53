// The streaming readers of the learning records against readers of the whole
// parsed document, which were the readers before: on every text both must
// give the same record or the same refusal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/archive/record_json.h"
#include "kit/learning/capacity/learning_capacity_reference.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

// ---- The document readers, as they stood.
namespace reference {

LogicalVersion logicalVersion(const json::Value& value) {
  return {json::read<std::uint64_t>(value, "sequence"), json::read<std::string>(value, "device")};
}

template <typename Counts>
Counts counts(const json::Value& value) {
  Counts counts;
  for (const auto& [key, count] : json::asObject(value).items()) counts.emplace(key, json::read<std::uint64_t>(count));
  return counts;
}

LearningEntry entry(const json::Value& value) {
  LearningEntry entry;
  entry.reading = json::read<std::string>(value, "reading");
  entry.text = json::read<std::string>(value, "text");
  entry.generation = json::read<std::uint64_t>(value, "generation");
  entry.deleted = json::read<bool>(value, "deleted");
  entry.counts = counts<decltype(entry.counts)>(json::member(value, "counts"));
  entry.pinned = json::read<bool>(value, "pinned");
  entry.pinVersion = logicalVersion(json::member(value, "pinVersion"));
  return entry;
}

PersonalLexiconEntry lexiconEntry(const json::Value& value) {
  PersonalLexiconEntry entry;
  entry.id = json::read<encoding::Uuid>(value, "id");
  const auto kind = json::read<std::string>(value, "kind");
  if (kind == PersonalLexiconEntry::kindName(PersonalLexiconEntry::Kind::word)) {
    entry.kind = PersonalLexiconEntry::Kind::word;
  } else if (kind == PersonalLexiconEntry::kindName(PersonalLexiconEntry::Kind::phrase)) {
    entry.kind = PersonalLexiconEntry::Kind::phrase;
  } else {
    fail(json::JsonError::invalidValue);
  }
  entry.text = json::read<std::string>(value, "text");
  entry.trigger = json::read<std::string>(value, "trigger");
  return entry;
}

PersonalLexiconSync lexicon(const json::Value& value) {
  PersonalLexiconSync set;
  set.version = json::read<std::int64_t>(value, "version");
  for (const auto& [key, record] : json::asObject(json::member(value, "records")).items()) {
    set.records.emplace(key, PersonalLexiconSync::Record{lexiconEntry(json::member(record, "entry")),
                                                         json::read<bool>(record, "deleted"),
                                                         logicalVersion(json::member(record, "revision")),
                                                         logicalVersion(json::member(record, "created"))});
  }
  return set;
}

// The identifier first, then the version (the former reader left that order
// to the compiler).
const LearningCapacityProfile& profile(const json::Value& value) {
  auto id = json::read<std::string>(value, "profile_id");
  return LearningCapacityReference(std::move(id), json::read<std::int64_t>(value, "profile_version")).resolved();
}

LearningArchive archive(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  auto schemaID = json::read<std::string>(value, "schemaID");
  const LearningCapacityProfile* found = nullptr;
  if (version == 2) {
    found = &profile(json::member(value, "capacity_profile"));
    if (*found != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
  } else if (version == 1) {
    if (json::findMember(value, "capacity_profile") != nullptr) fail(InputDataError::incompatibleSchema);
    found = &LearningCapacityProfiles::legacy5000();
  } else {
    fail(InputDataError::incompatibleSchema);
  }
  std::vector<LearningEntry> entries;
  for (const auto& item : json::asArray(json::member(value, "entries"))) entries.push_back(entry(item));
  std::optional<PersonalLexiconSync> personalLexicon;
  if (const auto* set = json::findMember(value, "personalLexicon")) personalLexicon = lexicon(*set);
  LearningArchive archive(std::move(entries), std::move(personalLexicon), *found);
  archive.schemaID = std::move(schemaID);
  return archive;
}

// The stored model: read, then handed on in its canonical form, which the
// document readers read without a fault of their own.
json::Value storedModel(const json::Value& value) {
  const json::Value* body = &json::asObject(value);
  if (const auto* reference = json::findMember(value, "capacity_profile")) {
    if (profile(*reference) != LearningCapacityProfiles::expanded10000()) fail(InputDataError::incompatibleSchema);
    for (const char* key : {"entries", "learningEnabled", "personalLexicon"}) {
      if (json::findMember(value, key) != nullptr) fail(InputDataError::incompatibleSchema);
    }
    body = &json::member(value, "profiled_model");
  } else if (json::findMember(value, "profiled_model") != nullptr) {
    fail(InputDataError::incompatibleSchema);
  }
  std::map<std::string, bool> composed;
  json::Value entries = json::Value::object();
  for (const auto& [id, item] : json::asObject(json::member(*body, "entries")).items()) {
    entries[id] = toJson(entry(item));
    if (!composed.emplace(canonicalText(id), true).second) fail(InputDataError::duplicateEntry);
  }
  json::Value out{{"entries", entries}, {"learningEnabled", json::read<bool>(*body, "learningEnabled")}};
  if (const auto* records = json::findMember(*body, "personalLexicon")) out["personalLexicon"] = toJson(lexicon(*records));
  if (body == &value) return out;
  return {{"capacity_profile", value.at("capacity_profile")}, {"profiled_model", out}};
}

json::Value checkpoint(const json::Value& value) {
  json::Value out{{"model", storedModel(json::member(value, "model"))}};
  // The model's own check comes before the maps are read.
  LearningModel::fromStored(json::write(out["model"]));
  out["observedCounts"] = countsToJson(counts<std::map<std::string, std::uint64_t>>(json::member(value, "observedCounts")));
  if (const auto* applied = json::findMember(value, "appliedGenerations")) {
    out["appliedGenerations"] = countsToJson(counts<std::map<std::string, std::uint64_t>>(*applied));
  }
  return out;
}

json::Value journal(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  if (version != 1 && version != 2) fail(LearningImportJournal::JournalError::incompatibleVersion);
  json::Value out{{"version", version}, {"checkpoint", checkpoint(json::member(value, "checkpoint"))}};
  RimeLearningCheckpoint::restore(bytesOf(json::write(out["checkpoint"])));
  if (const auto* pending = json::findMember(value, "pending")) {
    out["pending"] = {{"id", json::read<encoding::Uuid>(*pending, "id").text()},
                      {"target", checkpoint(json::member(*pending, "target"))}};
  }
  return out;
}

}  // namespace reference

// ---- Outcomes: the record, or which error.

template <typename Read>
std::string outcomeOf(Read read) {
  try {
    return "ok " + read();
  } catch (const Failure<json::JsonError>& failure) {
    return "json " + std::to_string(static_cast<int>(failure.error()));
  } catch (const Failure<InputDataError>& failure) {
    return "data " + std::to_string(static_cast<int>(failure.error()));
  } catch (const Failure<LearningCapacityProfileError>& failure) {
    return "profile " + std::to_string(static_cast<int>(failure.error()));
  } catch (const Failure<LearningImportJournal::JournalError>& failure) {
    return "journal " + std::to_string(static_cast<int>(failure.error()));
  }
}

enum class Form { archive, storedModel, checkpoint, journal };

std::string streamed(Form form, const std::string& text) {
  return outcomeOf([&]() -> std::string {
    switch (form) {
      case Form::archive: return json::write(LearningArchive::decode(bytesOf(text)).toJson());
      case Form::storedModel: return json::write(LearningModel::fromStored(text).stored());
      case Form::checkpoint: return json::write(RimeLearningCheckpoint::restore(bytesOf(text)).toJson());
      case Form::journal: return textOf(LearningImportJournal::restore(bytesOf(text)).persistedData());
    }
    return "";
  });
}

std::string documented(Form form, const std::string& text) {
  return outcomeOf([&]() -> std::string {
    const json::Value value = json::parse(text);
    switch (form) {
      case Form::archive: return json::write(reference::archive(value).toJson());
      case Form::storedModel: return json::write(LearningModel::fromStored(json::write(reference::storedModel(value))).stored());
      case Form::checkpoint:
        return json::write(RimeLearningCheckpoint::restore(bytesOf(json::write(reference::checkpoint(value)))).toJson());
      case Form::journal:
        return textOf(LearningImportJournal::restore(bytesOf(json::write(reference::journal(value)))).persistedData());
    }
    return "";
  });
}

// ---- Texts: valid records, then records changed value by value and
// written with their members in random order.

LearningModel sampleModel(const LearningCapacityProfile& profile) {
  LearningModel model(profile);
  for (int i = 0; i < 6; ++i) model.record(testing::readingOf(i), testing::textOf(i), i % 2 ? "mac" : "phone");
  model.setPinned("ni hao", "你好", true, "mac");
  model.forget(testing::readingOf(2), testing::textOf(2), 0, "mac");
  model.setDeviceCount("mo", "墨\"\\/\x01", "pad", 1'000'000'000);
  PersonalLexiconSync records;
  PersonalLexiconSync::Record record;
  record.entry.id = encoding::Uuid::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
  record.entry.text = "墨舟";
  record.entry.trigger = "mz";
  record.revision = {3, "00000000-0000-4000-8000-00000000000A"};
  record.created = {1, "00000000-0000-4000-8000-00000000000A"};
  records.records.emplace(record.entry.id.text(), record);
  model.mergePersonalLexicon(records);
  return model;
}

std::vector<std::pair<Form, std::string>> validTexts() {
  std::vector<std::pair<Form, std::string>> texts;
  for (const auto* profile : {&LearningCapacityProfiles::legacy5000(), &LearningCapacityProfiles::expanded10000()}) {
    const LearningModel model = sampleModel(*profile);
    texts.emplace_back(Form::archive, textOf(model.exported()));
    texts.emplace_back(Form::storedModel, json::write(model.stored()));
    RimeLearningCheckpoint checkpoint(*profile);
    checkpoint.observeExport(bytesOf("好\thao\t2\n天\ttian\t3\n"), "mac");
    texts.emplace_back(Form::checkpoint, textOf(checkpoint.persistedData()));
    LearningImportJournal journal(checkpoint);
    journal.prepare(bytesOf("好\thao\t4\n"), model.exported(), "mac",
                    encoding::Uuid::parse("00000000-0000-4000-8000-000000000001"));
    texts.emplace_back(Form::journal, textOf(journal.persistedData()));
  }
  return texts;
}

// Members in a random order: the order a reader meets them must not change
// what it reports.
void writeShuffled(const json::Value& value, std::string& out, std::mt19937& random) {
  if (value.is_object()) {
    std::vector<std::pair<std::string, const json::Value*>> members;
    for (const auto& [key, item] : value.items()) members.emplace_back(key, &item);
    std::shuffle(members.begin(), members.end(), random);
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out += ',';
      out += json::write(json::Value(members[i].first)) + ':';
      writeShuffled(*members[i].second, out, random);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      writeShuffled(value[i], out, random);
    }
    out += ']';
  } else {
    out += json::write(value);
  }
}

// Replaces, removes or adds one value somewhere in the document.
void changeOneValue(json::Value& root, std::mt19937& random) {
  static const std::vector<json::Value> replacements = {
      nullptr, true, -1, 1.5, "x", json::Value::object(), json::Value::array(), 0, 3, 1'000'000'001,
      json::Value::parse("18446744073709551615"), "ni\x1F" "你", json::Value{{"a", 1}}, json::Value::array({1}), 2};
  std::vector<json::Value*> nodes;
  std::vector<json::Value*> pending{&root};
  while (!pending.empty()) {
    json::Value* node = pending.back();
    pending.pop_back();
    nodes.push_back(node);
    if (node->is_structured()) {
      for (auto& child : *node) pending.push_back(&child);
    }
  }
  json::Value& target = *nodes[random() % nodes.size()];
  switch (random() % 3) {
    case 0: target = replacements[random() % replacements.size()]; break;
    case 1:
      if (target.is_object() && !target.empty()) {
        auto member = target.begin();
        std::advance(member, random() % target.size());
        target.erase(member.key());
      }
      break;
    case 2:
      if (target.is_object()) target["extra"] = replacements[random() % replacements.size()];
      if (target.is_array() && !target.empty()) target.push_back(target.front());
      break;
  }
}

TEST(RecordReading, StreamingAndDocumentReadersAgreeOnChangedRecords) {
  std::mt19937 random(69);
  for (const auto& [form, text] : validTexts()) {
    ASSERT_EQ(streamed(form, text), documented(form, text));
    ASSERT_TRUE(streamed(form, text).starts_with("ok ")) << streamed(form, text);
    const json::Value parsed = json::parse(text);
    for (int round = 0; round < 400; ++round) {
      json::Value changed = parsed;
      for (int change = 0, changes = 1 + static_cast<int>(random() % 3); change < changes; ++change) {
        changeOneValue(changed, random);
      }
      std::string shuffled;
      writeShuffled(changed, shuffled, random);
      ASSERT_EQ(streamed(form, shuffled), documented(form, shuffled)) << shuffled;
    }
  }
}

TEST(RecordReading, StreamingAndDocumentReadersAgreeOnDamagedTexts) {
  std::mt19937 random(12);
  const std::string bytes = "{}[],:\"\\0-1e. \x80\xFF";
  for (const auto& [form, text] : validTexts()) {
    for (std::size_t cut = 0; cut < text.size(); cut += 1 + text.size() / 150) {
      ASSERT_EQ(streamed(form, text.substr(0, cut)), documented(form, text.substr(0, cut)));
    }
    for (int round = 0; round < 300; ++round) {
      std::string damaged = text;
      damaged[random() % damaged.size()] = bytes[random() % bytes.size()];
      ASSERT_EQ(streamed(form, damaged), documented(form, damaged)) << damaged;
    }
  }
}

}  // namespace
}  // namespace quillix
