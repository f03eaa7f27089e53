#include "testing/rime_runtime.h"

#include <stdexcept>

namespace quillix::testing {

RimeRuntime::RimeRuntime(const std::filesystem::path& shared, const std::filesystem::path& user)
    : api_(rime_get_api()),
      shared_(shared.string()),
      user_(user.string()),
      prebuilt_(shared_ + "/build"),
      staging_(user_ + "/ManagedPrebuilt-v1") {
  if (api_ == nullptr) throw std::runtime_error("librime has no API table");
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
