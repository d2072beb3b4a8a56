// The mascot window's WM_COMMAND numbers: the menu's items, the console's
// notifications and the host's own requests.  Other programs (the tests, a
// plug-in posting to the window) use these names, never the numbers.
#pragma once

#include <windows.h>

enum mascot_command : UINT {
    mascot_command_input_line = 3,  // the input line's notifications, forwarded
    mascot_command_send_line = 4,
    mascot_command_break_talk = 4097,
    mascot_command_finalise = 4098,
    mascot_command_menu = 4100,
    mascot_command_talk_complete = 4101,
    mascot_command_settings_page = 4102,  // the settings at the page in the high word
    mascot_command_delete_file = 4103,
    mascot_command_shutdown = 4104,
    mascot_command_list_key = 4106,
    mascot_command_reset_function = 4109,
    mascot_command_settings = 8193,
    mascot_command_help = 8194,
    mascot_command_exit_notice = 8195,
    mascot_command_control_window = 8196,
    mascot_command_standby = 8197,
    mascot_command_force_exit = 12286,
    mascot_command_close_menu = 12287,
};
