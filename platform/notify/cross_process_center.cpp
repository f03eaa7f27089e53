#include "platform/notify/cross_process_center.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/crypto/random.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/unique_fd.h"
#include "platform/files/folders.h"
#include "platform/notify/notification_name.h"
#include "platform/notify/notification_watcher.h"
#include "platform/paths/paths.h"

namespace quillix::notify {
namespace {

std::filesystem::path preparedFolder() {
  files::createPrivateFolder(paths::runtimeFolder());
  std::filesystem::path folder = notificationFolder();
  files::createPrivateFolder(folder);
  return folder;
}

// Writes a small file under a temporary name and renames it into place, so
// the watcher sees one finished post. The temporary name is short, so any
// valid notification name fits the file system's limit. Nothing is synced:
// a notification need not outlive the machine's uptime.
void replaceFile(const std::filesystem::path& folder, const std::string& name, std::string_view content) {
  std::string token = encoding::hex(crypto::randomBytes(8));
  std::filesystem::path temporary = folder / (".post-" + token);
  files::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) fail(files::FileError::ioFailure);
  bool written = ::write(fd.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size());
  if (::close(fd.release()) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), (folder / name).c_str()) != 0) {
    ::unlink(temporary.c_str());
    fail(files::FileError::ioFailure);
  }
}

}  // namespace

CrossProcessCenter& CrossProcessCenter::shared() {
  static CrossProcessCenter center;
  return center;
}

CrossProcessCenter::~CrossProcessCenter() {
  // A forked child inherits the parent's watcher object but not its thread;
  // stopping it would stop the parent's.
  if (watcher_ && watcherProcess_ != ::getpid()) (void)watcher_.release();
}

void CrossProcessCenter::post(std::string_view name) {
  requireCrossProcessName(name);
  // Every post changes the file's content, which tells a reader that looks.
  replaceFile(preparedFolder(), std::string(name), encoding::hex(crypto::randomBytes(8)));
}

ObserverToken CrossProcessCenter::addObserver(std::string name, Handler handler) {
  requireCrossProcessName(name);
  {
    std::lock_guard lock(mutex_);
    if (watcher_ && watcherProcess_ != ::getpid()) (void)watcher_.release();
    if (!watcher_) {
      watcher_ = std::make_unique<NotificationWatcher>(preparedFolder(), registry_);
      watcherProcess_ = ::getpid();
    }
  }
  return registry_.add(std::move(name), std::move(handler), nullptr);
}

void CrossProcessCenter::removeObserver(ObserverToken token) { registry_.remove(token); }

void CrossProcessCenter::rewatchForTesting() {
  std::lock_guard lock(mutex_);
  if (!watcher_) return;
  if (watcherProcess_ != ::getpid()) (void)watcher_.release();
  watcher_.reset();
  // Without observers the next one starts the watcher, as in a new process.
  if (registry_.names().empty()) return;
  watcher_ = std::make_unique<NotificationWatcher>(preparedFolder(), registry_);
  watcherProcess_ = ::getpid();
}

}  // namespace quillix::notify
