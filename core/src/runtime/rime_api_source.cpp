#include "runtime/rime_api_source.h"

namespace quillix::bridge {
namespace {

RimeApiSource currentSource = rime_get_api;
bool librimeSetUp = false;
bool substituteSetUp = false;

}  // namespace

void setRimeApiSource(RimeApiSource source) {
  currentSource = source != nullptr ? source : rime_get_api;
  substituteSetUp = false;
}

RimeApi* acquireRimeApi() { return currentSource(); }

void setUpOnce(RimeApi& api, RimeTraits* traits) {
  // A test's table may pass librime's own set-up through.
  bool& done = api.setup == rime_get_api()->setup ? librimeSetUp : substituteSetUp;
  if (done) return;
  api.setup(traits);
  done = true;
}

}  // namespace quillix::bridge
