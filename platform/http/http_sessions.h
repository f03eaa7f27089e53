#pragma once

#include "platform/http/http_session.h"

namespace quillix::http {

// The process-wide session of each lane, made on first use (also when
// threads race for it) and never replaced.
namespace QuillixHTTPSessions {

const HttpSession& clipboard();
const HttpSession& relay();
const HttpSession& activity();
const HttpSession& recency();
const HttpSession& cloudLearning();

}  // namespace QuillixHTTPSessions

}  // namespace quillix::http
