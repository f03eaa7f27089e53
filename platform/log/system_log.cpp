#include "platform/log/system_log.h"

#include <fcntl.h>
#include <paths.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/files/unique_fd.h"

namespace quillix::logging {
namespace {

int priorityOf(LogLevel level) {
  switch (level) {
    case LogLevel::defaultLevel:
      return LOG_NOTICE;
    case LogLevel::info:
      return LOG_INFO;
    case LogLevel::debug:
      return LOG_DEBUG;
    case LogLevel::error:
      return LOG_ERR;
    case LogLevel::fault:
      return LOG_CRIT;
  }
  return LOG_NOTICE;
}

const char* nameOf(LogLevel level) {
  switch (level) {
    case LogLevel::defaultLevel:
      return "default";
    case LogLevel::info:
      return "info";
    case LogLevel::debug:
      return "debug";
    case LogLevel::error:
      return "error";
    case LogLevel::fault:
      return "fault";
  }
  return "default";
}

std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

void appendToLogFile(const LogEntry& entry) {
  const char* file = std::getenv("QUILLIX_LOG_FILE");
  if (file == nullptr || file[0] == '\0') return;
  files::UniqueFd fd(::open(file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return;
  std::string line = logFileLine(entry);
  // One write per line, so lines of several processes never interleave.
  (void)!::write(fd.get(), line.data(), line.size());
}

std::mutex syslogMutex;

// Looked at for every entry, so a daemon that starts later is heard: with
// no socket to send to, syslog would try to connect again for each entry
// only to drop it.
bool syslogListening() {
  struct stat status {};
  return ::stat(_PATH_LOG, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::string logFileLine(const LogEntry& entry) {
  return escaped(entry.subsystem) + "\t" + escaped(entry.category) + "\t" + nameOf(entry.level) + "\t" +
         escaped(entry.text) + "\n";
}

bool SystemLog::isEnabled(LogLevel level) const {
  // A zero mask reads the process's mask without changing it.
  return (::setlogmask(0) & LOG_MASK(priorityOf(level))) != 0;
}

void SystemLog::write(const LogEntry& entry) {
  appendToLogFile(entry);
  if (!isEnabled(entry.level) || !syslogListening()) return;
  std::lock_guard lock(syslogMutex);
  // openlog keeps the identity's pointer, so each identity stays alive.
  static std::set<std::string> identities;
  static const std::string* opened = nullptr;
  const std::string& identity = *identities.insert(entry.subsystem).first;
  if (opened != &identity) {
    ::closelog();
    ::openlog(identity.c_str(), LOG_PID, LOG_USER);
    opened = &identity;
  }
  ::syslog(priorityOf(entry.level), "%s: %s", entry.category.c_str(), entry.text.c_str());
}

}  // namespace quillix::logging
