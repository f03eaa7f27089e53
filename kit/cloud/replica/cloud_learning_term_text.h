#pragma once

#include "kit/cloud/rpc/cloud_learning_delta.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_text.h"

namespace quillix::cloudwire {

// A term exactly as the JSON layer writes its `toJson` form (keys sorted),
// streamed: the model hash and the stored replica hold up to 10,000 of them.
void writeTerm(json::TextSink& out, const CloudLearningTerm& term);

// A term at the reader's position, failing as `CloudLearningTerm::fromJson`
// does on the same text.
CloudLearningTerm readTerm(json::Reader& reader);

}  // namespace quillix::cloudwire
