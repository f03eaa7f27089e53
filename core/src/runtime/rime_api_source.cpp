#include "runtime/rime_api_source.h"

namespace quillix::bridge {
namespace {

RimeApiSource currentSource = rime_get_api;

}  // namespace

void setRimeApiSource(RimeApiSource source) { currentSource = source != nullptr ? source : rime_get_api; }

RimeApi* acquireRimeApi() { return currentSource(); }

}  // namespace quillix::bridge
