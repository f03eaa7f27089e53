#include "platform/http/trust_store.h"

#include <mutex>

#include "platform/http/testing/trusted_authority.h"

namespace quillix::http {
namespace {

std::mutex& trustLock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::string>& trustedFile() {
  static std::optional<std::string> file;
  return file;
}

}  // namespace

std::optional<std::string> trustedAuthorityFile() {
  std::lock_guard guard(trustLock());
  return trustedFile();
}

void testing::trustOnlyAuthority(const std::string& caFile) {
  std::lock_guard guard(trustLock());
  trustedFile() = caFile;
}

}  // namespace quillix::http
