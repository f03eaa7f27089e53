#include "platform/http/capped_exchange.h"

#include <algorithm>

namespace quillix::http {

CappedReply performCapped(const HttpSession& session, const HttpRequest& request, std::size_t cap) {
  CappedReply reply;
  const HttpReceiver receiver{
      [&](const HttpResponseHead& head) {
        reply.status = head.status;
        if (head.declaredLength && *head.declaredLength > cap) {
          reply.overCap = true;
          return false;
        }
        if (head.declaredLength) reply.body.reserve(*head.declaredLength);
        return true;
      },
      [&](ByteView bytes) {
        const std::size_t room = cap - reply.body.size();
        reply.body.insert(reply.body.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
        if (bytes.size() > room) {
          reply.overCap = true;
          return false;
        }
        return true;
      }};
  session.perform(request, receiver);
  return reply;
}

}  // namespace quillix::http
