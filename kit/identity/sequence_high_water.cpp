#include "kit/identity/sequence_high_water.h"

#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"

namespace quillix {

std::uint64_t SequenceHighWater::read(const encoding::Uuid& device) const {
  try {
    const json::Value value = json::parse(files::read(file_, kFileCap));
    if (json::read<encoding::Uuid>(value, "device") != device) return 0;
    return json::read<std::uint64_t>(value, "sequence");
  } catch (const std::exception&) {
    // Any failure to read the mark only loses this one defence; the record's
    // own counter and the caller's floor still hold.
    return 0;
  }
}

void SequenceHighWater::write(const encoding::Uuid& device, std::uint64_t sequence) const {
  const json::Value value{{"device", device.text()}, {"sequence", sequence}};
  files::writeAtomically(file_, bytesOf(json::write(value)));
}

}  // namespace quillix
