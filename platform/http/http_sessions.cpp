#include "platform/http/http_sessions.h"

namespace quillix::http {
namespace {

using std::chrono::seconds;

// Each session lives until the process ends.
const HttpSession& shared(InputNetworkLane lane, seconds limit) {
  return *new HttpSession(lane, limit);
}

}  // namespace

const HttpSession& QuillixHTTPSessions::clipboard() {
  static const HttpSession& session = shared(InputNetworkLane::clipboardLive, seconds(12));
  return session;
}

const HttpSession& QuillixHTTPSessions::relay() {
  static const HttpSession& session = shared(InputNetworkLane::relay, seconds(30));
  return session;
}

const HttpSession& QuillixHTTPSessions::activity() {
  static const HttpSession& session = shared(InputNetworkLane::activityArchive, seconds(30));
  return session;
}

const HttpSession& QuillixHTTPSessions::recency() {
  static const HttpSession& session = shared(InputNetworkLane::recentLearning, seconds(10));
  return session;
}

const HttpSession& QuillixHTTPSessions::cloudLearning() {
  static const HttpSession& session = shared(InputNetworkLane::cloudLearning, seconds(20));
  return session;
}

}  // namespace quillix::http
