#include "testing/rime_runtime.h"

#include <stdexcept>

namespace quillix::testing {

std::vector<std::filesystem::path> compiledIntoUserFolder(const std::filesystem::path& user) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"ManagedPrebuilt-v1", "build"}) {
    if (!std::filesystem::exists(user / folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user / folder)) files.push_back(entry.path());
  }
  return files;
}

RimeRuntime::RimeRuntime(const std::filesystem::path& shared, const std::filesystem::path& user)
    : api_(rime_get_api()),
      shared_(shared.string()),
      user_(user.string()),
      prebuilt_(shared_ + "/build"),
      staging_(user_ + "/ManagedPrebuilt-v1") {
  if (api_ == nullptr) throw std::runtime_error("librime has no API table");
  std::filesystem::create_directories(user);
  RIME_STRUCT(RimeTraits, traits);
  traits.shared_data_dir = shared_.c_str();
  traits.user_data_dir = user_.c_str();
  traits.distribution_name = "Quillix";
  traits.distribution_code_name = "quillix";
  traits.distribution_version = "0.2.0";
  traits.app_name = "rime.quillix";
  traits.min_log_level = 3;
  traits.log_dir = "";
  traits.prebuilt_data_dir = prebuilt_.c_str();
  traits.staging_dir = staging_.c_str();
  // Setting up twice in one process aborts (librime starts its logging
  // there); initialising again after finalize is fine.
  static const bool setUp = (api_->setup(&traits), true);
  (void)setUp;
  api_->initialize(&traits);
}

RimeRuntime::~RimeRuntime() { api_->finalize(); }

RimeSessionId RimeRuntime::open(const char* schema) const {
  RimeSessionId session = api_->create_session();
  if (session == 0) return 0;
  if (!api_->select_schema(session, schema)) {
    api_->destroy_session(session);
    return 0;
  }
  return session;
}

bool RimeRuntime::selects(const char* schema) const {
  RimeSessionId session = open(schema);
  if (session == 0) return false;
  char current[64] = {};
  bool on = api_->get_current_schema(session, current, sizeof current) && std::string(current) == schema;
  api_->destroy_session(session);
  return on;
}

void RimeRuntime::type(RimeSessionId session, std::string_view keys) const {
  for (char key : keys) api_->process_key(session, static_cast<unsigned char>(key), 0);
}

std::vector<RimeRow> RimeRuntime::candidates(RimeSessionId session, std::size_t limit) const {
  std::vector<RimeRow> rows;
  RimeCandidateListIterator iterator = {};
  if (!api_->candidate_list_begin(session, &iterator)) return rows;
  while (rows.size() < limit && api_->candidate_list_next(&iterator)) {
    rows.push_back({iterator.candidate.text ? iterator.candidate.text : "",
                    iterator.candidate.comment ? iterator.candidate.comment : ""});
  }
  api_->candidate_list_end(&iterator);
  return rows;
}

std::vector<RimeRow> RimeRuntime::listed(const char* schema, std::string_view keys, std::size_t limit) const {
  RimeSessionId session = open(schema);
  if (session == 0) return {};
  type(session, keys);
  std::vector<RimeRow> rows = candidates(session, limit);
  api_->destroy_session(session);
  return rows;
}

std::vector<std::string> RimeRuntime::listedTexts(const char* schema, std::string_view keys,
                                                  std::size_t limit) const {
  std::vector<std::string> texts;
  for (const RimeRow& row : listed(schema, keys, limit)) texts.push_back(row.text);
  return texts;
}

std::string RimeRuntime::takeCommit(RimeSessionId session) const {
  RIME_STRUCT(RimeCommit, commit);
  std::string text;
  if (api_->get_commit(session, &commit)) {
    if (commit.text != nullptr) text = commit.text;
    api_->free_commit(&commit);
  }
  return text;
}

}  // namespace quillix::testing
