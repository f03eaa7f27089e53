#include "kit/identity/replica/secure_replica_store.h"

#include <sys/stat.h>

#include <cerrno>

#include "kit/identity/replica/replica_store_error.h"
#include "platform/files/file_error.h"
#include "platform/files/folders.h"

namespace quillix {
namespace {

// The database path, after the folder is made; a link there, dangling or
// not, is refused. The open itself does not follow one either, so a link put
// in place after this check fails the open.
std::filesystem::path databasePath(const std::filesystem::path& directory) {
  files::createPrivateFolder(directory);
  std::filesystem::path file = directory / SecureReplicaStore::fileName;
  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode)) fail(ReplicaStoreError::corrupt);
  } else if (errno != ENOENT) {
    fail(files::FileError::ioFailure);
  }
  return file;
}

}  // namespace

SecureReplicaStore::SecureReplicaStore(const std::filesystem::path& directory, std::shared_ptr<DeviceIdentityVault> vault)
    : vault_(std::move(vault)),
      identity_(vault_->load()),
      file_(databasePath(directory)),
      database_(file_),
      records_(identity_.storageKey(), identity_.device()) {}

}  // namespace quillix
