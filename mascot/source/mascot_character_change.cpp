// Switching characters while the program runs (mascot_change, folder_character): the old
// engine and model go, the old character's usage record is written, the new
// model, view and engine come, and the host notices START and CHANGECHARACTER.
#include "mascot_change.h"

#include <string>

#include "mascot_character.h"
#include "mascot_control_character.h"
#include "mascot_document.h"
#include "mascot_document_theme.h"
#include "mascot_gicp_notice.h"
#include "mascot_gicp_talk.h"
#include "mascot_model_draw.h"
#include "mascot_window_status.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"

namespace {

// A stage line in the status window, in the interface's language.
void stage(const mascot_system* s, int text) { status_window_add_stage(s, text); }

// The old character's usage record is written before s->character is overwritten, because
// character_record finds the record by that name. The order is: hide the window, end the talk,
// stop and close the engine, release the model, write the record, then bring up the new character.
int change_character(const char* name, mascot_system* s) {
    // The window stays hidden while the old character is torn down and the new one is built.
    if (s->mascot_window) ShowWindow(s->mascot_window, SW_HIDE);
    stage(s, language_text_stage_script_end);
    talk_finish(s, talk_status_break);
    stage(s, language_text_stage_engine_release);
    if (s->engine) {
        // Stop comes before close, because stop_engine calls the engine's load(2), which needs the
        // library still loaded.
        control_character(control_stop, s);
        control_character(control_close, s);
    }
    stage(s, language_text_stage_model_release);
    character_release_model(s);
    character_record(record_count, s->character, s);
    character_record(record_time, s->character, s);
    character_record(record_latest_date, s->character, s);
    string_format(s->character, sizeof s->character, "%s", name);

    stage(s, language_text_stage_model);
    character_load_model(s->character, s);
    // RGB(1, 1, 1) is the fallback see-through colour, which character_read_view also sets when no
    // view file can be read.
    COLORREF background = RGB(1, 1, 1);
    character_read_view(s->character, &background, s);
    if (s->mascot_window) renderer_see_through(s->render, s->mascot_window, background, s->translate);
    stage(s, language_text_stage_engine);
    // The engine is started only when open succeeded; a failed open leaves the character without
    // an engine, but the switch still goes on.
    if (control_character(control_open, s)) control_character(control_start, s);
    stage(s, language_text_stage_complete);
    if (s->mascot_window) {
        InvalidateRect(s->mascot_window, nullptr, FALSE);
        ShowWindow(s->mascot_window, SW_SHOWNOACTIVATE);
    }
    // The everyday motion list is played only with a loaded model, since character_play_list would
    // report its absence.
    if (s->model) character_play_list("everyday", s);
    notice_send(s, "START", "");

    char path[260];
    // When the document path does not fit, the CHANGECHARACTER notice is skipped but the switch
    // still counts as done.
    if (!path_join(path, sizeof path, {s->program_folder, "character", s->character, "document.xml"}, MASCOT_UNIT))
        return 1;
    char display_name[256];
    document_get_information(document_name, display_name, sizeof display_name, path);
    notice_send(s, "CHANGECHARACTER", (std::string("<name>") + display_name + "</name>").c_str());
    return 1;
}

}  // namespace

// Returns 0 for a null name or system or for an unknown kind; otherwise it returns the result of
// the chosen change.
int mascot_change(int kind, HWND parent, const char* name, mascot_system* system) {
    if (!name || !system) return 0;
    if (kind == folder_character) return change_character(name, system);
    if (kind == folder_theme) return theme_change(parent, name, system);
    MASCOT_REPORT("mascot_change: unknown kind %d", kind);
    return 0;
}
