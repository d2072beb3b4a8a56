// A language file's text (module mascot_language_text): texts by group and
// number.  No windows.h: built natively as well.
#pragma once

#include <cstddef>

enum language_group {
    language_group_labels = 4097,
    language_group_menu_main = 8193,
    language_group_menu_information = 8194,
    language_group_dialog_main = 16385,
    language_group_dialog_sheet = 16386,
};

// Texts that are no control of a settings page, by their number in their
// group: the start-up's and the character change's status lines (group 16385)
// and the settings dialog's own texts (group 16386).
enum language_text {
    language_text_stage_system = 1201,  // "Initializing system..."
    language_text_stage_options = 1202,
    language_text_stage_main_window = 1203,
    language_text_stage_renderer = 1204,
    language_text_stage_options_start = 1205,
    language_text_stage_theme = 1206,
    language_text_stage_subwindows = 1207,
    language_text_stage_model = 1208,
    language_text_stage_engine = 1209,
    language_text_stage_complete = 1210,
    language_text_stage_script_end = 1211,
    language_text_stage_engine_release = 1212,
    language_text_stage_model_release = 1213,

    language_text_sheet_caption = 50001,  // the settings dialog's title
    language_text_language_page = 50002,  // the language page's entry in the tree
    language_text_language_question = 50003,
    language_text_language_question_caption = 50004,
    language_text_view_model = 50011,  // model and camera page: its three switches
    language_text_view_camera = 50012,
    language_text_view_near_far = 50013,
    language_text_gicp_record_caption = 50021,  // "GICP Log" and "GICP Tester" dialogs
    language_text_gicp_request = 50022,
    language_text_gicp_status = 50023,
    language_text_gicp_reply = 50024,
    language_text_gicp_close = 50025,
    language_text_gicp_tester_caption = 50031,
    language_text_gicp_send = 50032,
    language_text_credits = 50041,  // the version page's credits, "\n" between lines
};

// The item number under which a sheet control's text is stored.
int language_sheet_item(int control);
// The text of that group and number in a language file's text, "\n" written
// as a line break, into buffer: 1 when found and it fits; otherwise 0 and the
// buffer holds the number.
int language_text_find(const char* text, int group, int number, char* buffer, std::size_t size);
