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

/* Sessions. A session id is librime's, never 0. Returned strings point into
 * the session's record and stay valid until a later call on the same session
 * rewrites them or the session is destroyed; callers copy them at once. */

/* Opens a session on the pinyin schema; 0 on failure. */
uint64_t qx_create_session(void);
/* Opens a private session, nine-key when nine_key is non-zero, with a single
 * schema switch; 0 on failure. */
uint64_t qx_create_private_session(int nine_key);
void qx_destroy_session(uint64_t session);
uint64_t qx_active_session_count(void);

/* Key processing, schema switches and selection. */

/* Non-zero when the key was handled. Space and, in pinyin sessions, the
 * digits 1 to 9 select from the visible page while a composition is open. */
int qx_process_key(uint64_t session, int keycode, int mask);
void qx_clear(uint64_t session);
bool qx_set_ascii_mode(uint64_t session, int enabled);
int qx_set_private(uint64_t session, int enabled);
/* Refused (0) while input is pending. */
int qx_set_nine_key(uint64_t session, int enabled);
/* The text committed since the last call, "" when none. */
const char* qx_take_commit(uint64_t session);
int qx_select_candidate(uint64_t session, uint64_t row);
int qx_select_candidate_absolute(uint64_t session, uint64_t index);
int qx_delete_candidate(uint64_t session, uint64_t row);

/* Candidate batches: consecutive pieces of one filtered stream per
 * composition, pinned words and nine-key path rows first. limit 1 to 128,
 * offset at most 100000; max_scanned bounds the librime rows one call
 * examines. */
uint64_t qx_load_candidate_batch_bounded(uint64_t session, uint64_t offset, uint64_t limit, uint64_t max_scanned);
uint64_t qx_load_candidate_batch(uint64_t session, uint64_t offset, uint64_t limit);
bool qx_candidate_batch_pending(uint64_t session);
uint64_t qx_candidate_batch_scanned(uint64_t session);
const char* qx_batch_candidate_text(uint64_t session, uint64_t i);
const char* qx_batch_candidate_comment(uint64_t session, uint64_t i);
/* librime's index of the row, -1 when there is none. */
int64_t qx_batch_candidate_index(uint64_t session, uint64_t i);

/* The visible page. */
uint64_t qx_candidate_count(uint64_t session);
const char* qx_candidate_text(uint64_t session, uint64_t i);
int32_t qx_page_number(uint64_t session);
bool qx_has_next_page(uint64_t session);

/* Known phrases: -1 no readable phrase list, 0 not eligible, 1 eligible and
 * listed, 2 eligible and new. Searches the list outside the bridge lock. */
int qx_auto_phrase_status(const char* text);

/* Staged input and composition positions. Positions are byte offsets;
 * SIZE_MAX means no position. */
bool qx_stage_pinyin_input(uint64_t session, const char* input);
bool qx_set_prediction_input(uint64_t session, const char* input);
bool qx_set_pinyin_probe_input(uint64_t session, const char* input);
bool qx_replace_pending_input(uint64_t session, const char* expected, const char* replacement);
bool qx_cursor_at_end(uint64_t session);
bool qx_move_pinyin_cursor(uint64_t session, int delta);
uint64_t qx_preedit_cursor_utf8(uint64_t session);
uint64_t qx_unselected_input_start(uint64_t session);
uint64_t qx_prediction_input_start(uint64_t session);
const char* qx_selected_prefix(uint64_t session);
const char* qx_preedit(uint64_t session);
const char* qx_raw_input(uint64_t session);

/* Nine-key path memory: 1 remembered, 0 refused. The raw input and selected
 * prefix are what the caller believes the session shows; they must match. */
int qx_nine_remember_candidate_path(uint64_t session, const char* raw_input, const char* selected_prefix,
                                    const char* reading);
int qx_nine_remember_mapped_candidate_path(uint64_t session, const char* raw_input, const char* selected_prefix,
                                           const char* reading, const char* mapped_code);
int qx_nine_remember_visible_candidate_path(uint64_t session, const char* raw_input, const char* selected_prefix,
                                            const char* text, const char* reading, const char* mapped_code);
const char* qx_nine_preferred_reading(uint64_t session);
const char* qx_nine_preferred_text(uint64_t session);
/* 0 the reading follows the path best, 1 partly, 2 not. */
int qx_nine_candidate_path_priority(uint64_t session, const char* reading);

/* Learning operations. Export, import and the count reset refuse with -2
 * while any session is open, since librime's user dictionary is in use. */
int qx_export_learning(const char* path);
/* Checks the engine learning text before librime sees it; -1 refuses it
 * whole. */
int qx_import_learning(const char* path);
/* A pin brings its word to the front of an input whose candidate list holds
 * the word among its first QX_PINNED_ROW_REACH rows; the bridge looks no
 * deeper, since a word the list lacks would cost a walk through all of it
 * on every composition. */
enum { QX_PINNED_ROW_REACH = 256 };
int qx_set_word_pinned(const char* reading, const char* text, bool pinned);
/* 1 written, 2 deleted, -1 refused or failed, -2 sessions open. */
int qx_reset_word_frequency(const char* reading, const char* text, uint64_t count);
/* 1 learned or forgotten, 0 not, -1 invalid. */
int qx_learn_phrase(const char* reading, const char* text);
int qx_forget_phrase(const char* reading, const char* text);
/* librime's version, or "not-initialized"; takes no lock. */
const char* qx_engine_version(void);

/* Choosing along the preferred path. The commit returns the committed text
 * ("" when refused); librime itself commits nothing. */
const char* qx_commit_nine_preferred_candidate(uint64_t session, const char* raw_input, const char* selected_prefix,
                                               const char* text, const char* reading);
int qx_select_nine_preferred_prefix(uint64_t session, const char* raw_input, const char* selected_prefix,
                                    const char* text, const char* reading);
/* Prepared input for empty nine-key sessions: digits 2-9 for a private
 * initials probe, letters and apostrophes for staging. */
int qx_set_nine_initials_probe_input(uint64_t session, const char* digits);
int qx_stage_nine_input(uint64_t session, const char* letters);

/* The unselected part of a nine-key preedit in letters: the reading of the
 * candidate in view cut to the digits, its initials, or the letters fixed so
 * far with an ellipsis for the digits. The display form may also look
 * through librime's candidates for a reading. */
const char* qx_nine_display_preedit(uint64_t session, const char* reading);
const char* qx_nine_readable_preedit(uint64_t session, const char* reading);

/* Nine-key syllable list and undo. */
uint64_t qx_nine_syllable_count(uint64_t session);
const char* qx_nine_syllable_text(uint64_t session, uint64_t index);
int qx_nine_select_syllable(uint64_t session, uint64_t index);
int qx_nine_can_undo_syllable(uint64_t session);
int qx_nine_undo_syllable(uint64_t session);

/* ---- Repair front ----
 * Typo repairs of the unselected pinyin letters of a session: corrected
 * spellings typed into short-lived private sessions, the candidates found
 * kept as the session's repair rows until its next refresh. */

/* Loads the syllable list and the common texts of a shared data folder once
 * and shares them; 1 when the syllable list is not empty. Takes only its own
 * lock. */
int qx_prepare_repair_resources(const char* shared_dir);
/* Fills the session's repair rows, at most limit (1 to 32); their number. */
uint64_t qx_load_repair_candidates(uint64_t session, uint64_t limit);
const char* qx_repair_candidate_text(uint64_t session, uint64_t row);
const char* qx_repair_candidate_reading(uint64_t session, uint64_t row);
const char* qx_repair_candidate_spelling(uint64_t session, uint64_t row);
int64_t qx_repair_candidate_edits(uint64_t session, uint64_t row);
/* Commits a repair row: the selected prefix followed by the row's text, or ""
 * when the row is no longer found (the session is then left as it was). */
const char* qx_commit_repair_candidate(uint64_t session, uint64_t row);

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
