#pragma once

#include <rime_api.h>

namespace quillix::bridge {

using RimeApiSource = RimeApi* (*)();

// Where qx_initialize takes librime's API table from: librime's own unless a
// test puts a recording table in between to see what librime is handed.
void setRimeApiSource(RimeApiSource source);
RimeApi* acquireRimeApi();

}  // namespace quillix::bridge
