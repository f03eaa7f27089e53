#include "kit/archive/transport/activity_upload_body.h"

#include <zlib.h>

#include "kit/archive/activity_error.h"

namespace quillix {
namespace {

// One deflate call into a buffer of deflateBound: the output never has to grow.
Bytes gzipped(ByteView body) {
  z_stream stream{};
  // Window bits 31: a 32 KiB window with the gzip header and trailer.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    fail(ActivityError::storageFailure);
  }
  Bytes out(deflateBound(&stream, static_cast<uLong>(body.size())));
  stream.next_in = const_cast<Bytef*>(body.data());
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) fail(ActivityError::storageFailure);
  return out;
}

}  // namespace

ActivityUploadBody ActivityUploadBody::prepare(ByteView body, bool negotiated) {
  if (body.size() > maxBodyBytes) fail(ActivityError::eventTooLarge);
  const Bytes plain(body.begin(), body.end());
  if (!negotiated || body.size() < minCompressedBytes) return {plain, std::nullopt};
  Bytes compressed = gzipped(body);
  if (compressed.size() + minSaving < body.size()) return {std::move(compressed), "gzip"};
  return {plain, std::nullopt};
}

}  // namespace quillix
