#include "kit/archive/transport/activity_upload_negotiation.h"

#include <exception>

#include "platform/json/json_members.h"

namespace quillix {
namespace {

bool offersGzip(ByteView reply) {
  try {
    const json::Value status = json::parseMembers(reply, {"transport"});
    if (!status.is_object()) return false;
    const auto transport = status.find("transport");
    if (transport == status.end() || !transport->is_object()) return false;
    const auto encodings = transport->find("request_content_encodings");
    if (encodings == transport->end() || !encodings->is_array()) return false;
    bool gzip = false;
    for (const json::Value& encoding : *encodings) {
      if (!encoding.is_string()) return false;
      if (encoding.get_ref<const std::string&>() == "gzip") gzip = true;
    }
    return gzip;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void ActivityUploadNegotiation::observeStatus(ByteView reply) {
  const bool offered = offersGzip(reply);
  std::lock_guard guard(lock_);
  gzip_ = offered;
}

bool ActivityUploadNegotiation::gzip() const {
  std::lock_guard guard(lock_);
  return gzip_;
}

}  // namespace quillix
