#pragma once

#include <rime_api.h>

namespace quillix::bridge {

using RimeApiSource = RimeApi* (*)();

// Where qx_initialize takes librime's API table from: librime's own unless a
// test puts a recording table in between to see what librime is handed.
void setRimeApiSource(RimeApiSource source);
RimeApi* acquireRimeApi();

// Runs the table's setup unless it ran already: librime's own starts its
// logging, which may start only once per process. Another set-up, that of a
// table put in by a test, runs afresh each time a table is put in.
void setUpOnce(RimeApi& api, RimeTraits* traits);

}  // namespace quillix::bridge
