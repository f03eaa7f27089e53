#ifndef QUILLIX_BRIDGE_H
#define QUILLIX_BRIDGE_H

/* The engine bridge: the flat C interface through which the composition
 * engine drives librime. Every function is serialised on one process-wide
 * recursive lock unless its comment says otherwise. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets up the process's librime runtime with the bundle's shared data folder
 * and the user's data folder. With full_deploy 0 librime uses the prebuilt
 * data in shared_dir/build and never compiles schemas. Returns 1, or 0 for a
 * null or empty folder or a second set-up with other folders. */
bool qx_initialize(const char* shared_dir, const char* user_dir, int full_deploy);

/* Puts a learning capacity profile in force: 1 done, 0 unknown profile or
 * null name, -2 refused because sessions are open and the profile would
 * change. */
int qx_set_learning_capacity_profile(const char* name, int version);

/* Shuts librime down and forgets every piece of bridge state. */
void qx_finalize(void);

/* ---- Mainland character filter ----
 * Pure tests that take no lock and touch no session: any thread may call
 * them at any time. */

/* 1 when every Chinese character of the text is a General Standard
 * character; 0 for a null pointer, an empty text or malformed UTF-8. */
int qx_candidate_text_allowed(const char* text);

/* As qx_candidate_text_allowed, and each character must also carry its
 * syllable of a plain pinyin reading among its modern readings; 0 when either
 * pointer is null. */
int qx_candidate_reading_allowed(const char* text, const char* reading);

/* ---- Language scoring and memory probes ----
 * The language functions share a lock of their own and never take the
 * bridge's lock; the memory probes take no lock. */

/* Loads the n-gram model "quillix_zh_hans_compact.gram" of the shared
 * resource folder; true when it is loaded. Another folder unloads the model
 * loaded before. */
bool qx_language_initialize(const char* shared_dir);

/* Mean score of each character of text (with the rest of the text) after
 * everything before it; a quiet NaN without a model, for a context over 128
 * bytes, a text of 0 or over 1024 bytes, invalid UTF-8, or nothing scored. */
double qx_language_score(const char* context, const char* text);

/* Unloads the model. */
void qx_language_release(void);

/* The process's resident footprint and its peak, in bytes; 0 when unknown. */
uint64_t qx_process_memory_footprint(void);
uint64_t qx_process_peak_memory_footprint(void);

/* Always 0: no measurement stands behind it. */
uint64_t qx_available_memory(void);

#ifdef __cplusplus
}
#endif

#endif
