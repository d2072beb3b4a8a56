// The host's single state record and the numbers the host's modules share.
//
// Threads: mascot_system belongs to the user-interface thread.  The status
// window's thread and plug-in threads never touch it (see mascot_export.h for
// how their calls reach the host).
//
// There is one record per process, made at start-up and released at exit
// (mascot_main_core).  Functions take the record or the part they use; window
// procedures read it from their window (GWLP_USERDATA, set from the creation
// parameter); the plug-in entries, whose signatures carry no context, reach
// it through mascot_export.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "mascot_clock.h"
#include "mascot_commands.h"
#include "mascot_script_timer.h"
#include "mascot_window_frame.h"
#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"

#define MASCOT_UNIT "mascot.exe"
#define MASCOT_REPORT(...) error_report(0, MASCOT_UNIT, __FILE__, __LINE__, 1, __VA_ARGS__)
// Failures a user or a support question needs (a file that will not load, a
// plug-in that fails, a refused message): written to error.log with what,
// where and why.
#define MASCOT_LOG(...) error_report(1, MASCOT_UNIT, __FILE__, __LINE__, 1, __VA_ARGS__)

// Private messages of the mascot window (its commands: mascot_commands.h).
enum mascot_message : UINT {
    mascot_message_tray = WM_USER + 1,         // 1025: tray icon callback
    mascot_message_script = WM_USER + 4,       // 1028: talk script notification
    mascot_message_initialise = WM_USER + 5,   // 1029
    mascot_message_finalise = WM_USER + 6,     // 1030
    mascot_message_carried_call = WM_APP + 1,  // a plug-in thread's GICP call, run on this thread
};

enum mascot_timer : UINT_PTR {
    mascot_timer_reveal = 4097,
    mascot_timer_hold = 4098,
    mascot_timer_fade = 4099,
    mascot_timer_screen_saver = 8193,
    mascot_timer_second = 8194,
    mascot_timer_repaint = 12289,
    mascot_timer_tray_retry = 12290,
    mascot_timer_exit_wait = 12291,  // Exit checks whether the goodbye came and ended
    mascot_timer_drag = 12292,       // a drag reads the pointer's position
};

struct theme_position {
    std::int32_t left, top, right, bottom;
    HBITMAP image;
};

struct theme_color {
    std::uint8_t blue, green, red, reserved;
    COLORREF value() const { return RGB(red, green, blue); }
};

struct mascot_theme {
    double scale;
    theme_position client, menu, ok;
    theme_color text, border_light, border_shadow, key;
};

// Camera, model and near/far values that the settings may override (each group
// with its flag), reset from the character's model.txt at every character load.
struct view_override {
    int camera_on;
    float camera[6];  // position x, y, z, target x, y, z
    int model_on;
    float model[6];  // position x, y, z, rotation x, y, z (radians)
    int near_far_on;
    float near_far[2];
};

struct network_client {
    std::uint8_t address[4];
    int port;
};

struct mascot_model;
struct function_state;

// The talks' count beside the playing script (module mascot_gicp_talk).
struct talk_part {
    unsigned long started = 0;  // talks started since the program began (Exit compares it)
};

// Notes the timers keep from tick to tick for the whole run (module mascot_window_timer).
struct timer_part {
    bool screen_saver_seen = false;
    DWORD screen_saver_since = 0;  // the clock when the screen saver was seen running
    bool memory_noted = false;     // high memory use told once, until it falls again
};

// The mascot window's mouse input (module mascot_window_input).
struct input_part {
    // Stroking: when the pointer came onto the click areas (or the last stroke
    // notice), and when the pointer last moved over them; microseconds of the
    // host's clock.  on_areas: the last move was over an area.
    clock_micros stroke_clock = 0;
    clock_micros last_area_move = 0;
    bool on_areas = false;
    bool tracking = false;       // the window asked to be told when the pointer leaves it
    bool topmost_guard = false;  // set while the window puts itself back on top
    // A drag of the window: where it was pressed, relative to the window's
    // top-left corner, and where the window stood when the drag began.
    bool dragging = false;
    POINT drag_grip{}, drag_from{};
};

// One option program: its folder under option\, its identity and library.
inline constexpr int option_limit = 64;
struct mascot_option {
    int enabled;
    char identity[256];
    char folder[260];
    HMODULE library;
};

// The option programs found and the user's order (module mascot_control_option).
struct option_table {
    int count = 0;
    mascot_option options[option_limit]{};
    mascot_option* order[option_limit]{};  // into options: the record is never copied
    int scanned = 0;                       // 1 once the option folder was read: only then is the list worth saving
};

// The surface frames are presented through (module mascot_model_draw).
struct renderer_part {
    HWND window = nullptr;
    HBITMAP surface = nullptr;  // a DIB the frame is copied into for BitBlt
    void* surface_bits = nullptr;
    // A memory DC holding the surface for the renderer's whole life: making
    // one per frame costs the system more than the copy itself.
    HDC surface_dc = nullptr;
    HGDIOBJ surface_dc_old = nullptr;  // what the DC held before the surface
    int width = 0, height = 0;
    bool drawing = false;       // a frame is being drawn (a nested paint draws none)
    bool whole_present = true;  // the next present copies the whole picture
    bool gpu = false;           // Direct3D 11 draws (else the software renderer)
    unsigned long frames = 0;   // frames presented
    // How the picture is see-through on the desktop: the window's own alpha
    // (UpdateLayeredWindow, where the system composes it), else the colour
    // key with the anti-aliased edge kept clear of the key's colour.
    bool pixel_alpha = false;
    COLORREF key = RGB(1, 1, 1);  // the colour key (the character's BACKGROUND)
    int translate = 255;          // the whole window's alpha (TRANSLATE)
};

// The dispatcher's notes (modules mascot_gicp_main and mascot_gicp_function).
struct gicp_part {
    bool log_open = false;   // an exchange's beginning is in gicp.log and its end not yet
    bool gathering = false;  // a FUNCTION list is being gathered: a nested one is refused
};

// The test build's frame trace (mascot_traced.exe): every lip-sync and gaze
// step is written to frame_trace.txt in the program folder.  Empty otherwise.
struct lipsync_mouth;
struct gaze_state;
struct trace_part {
    std::FILE* file = nullptr;
    void (*mouth)(std::FILE* file, const lipsync_mouth& mouth, int target) = nullptr;
    void (*gaze)(std::FILE* file, const gaze_state& gaze, bool following) = nullptr;
};

// What the settings dialog keeps between its openings (module mascot_sheet).
struct settings_part {
    COLORREF custom_colours[16] = {};  // the colour chooser's own colours, kept while the program runs
};

// The console's candidate list under the input line (module mascot_window_control).
struct console_part {
    HWND list_window = nullptr;
    std::vector<std::size_t> list_rows;  // the candidate behind each row
};

struct mascot_system {
    // 1. Windows.
    HWND mascot_window, talk_window, control_window, status_window;
    HWND settings_window;  // the settings dialog while it is open
    // 2. Program.
    HINSTANCE instance;
    char program_folder[260];
    char data_folder[260];  // where config.ini, usage records and logs are written (mascot_data_folder)
    // 3. Placement and visibility (section STATUS).
    int mascot_x;
    int standby;
    int windows_placed;  // 1 once the start placed the windows: only then is their placement worth remembering
    int exiting;         // 1 once Exit sent the EXIT notice: a second Exit ends at once
    // The first broken file of this start, shown once (mascot_problem.h):
    // reason 0 = none.
    int problem_reason;
    char problem_file[260];
    char problem_detail[256];
    int control_x, control_y, control_width;
    int control_window_shown;
    int status_x, status_y;
    int tweet_countdown;
    int high_load_seconds;
    int sheet_x, sheet_y;
    // 4. Talk state.
    int script_playing;
    void* script;
    // 5. Settings of CONFIG, STATUS, TALK and ERROR.
    int topmost, talk_window_on, display_off, face_click, text_clear, delay, delay_time, translate, mascot_size,
        antialiasing_size, antialiasing_quality, dm_time, sm_time, em_time;
    int frame_rate;  // FRAMERATE: frames drawn a second at most (60, 30 or 15)
    int renderer;    // RENDERER: 0 automatic, 1 the GPU (Direct3D 11), 2 software
    int status_window_on, text_color;
    int lip_sync;             // CONFIG/LIPSYNC: the mouth follows the revealed talk (default on)
    int gaze, gaze_strength;  // CONFIG/GAZE (default on), CONFIG/GAZESTRENGTH 0 to 100 (default 60)
    int talk, talk_frequency, healthcare, healthcare_frequency, back_greeting, talk_difference, stroke, cpu,
        cpu_quality, memory, memory_quality;
    int gicp_log;
    int error_record, error_memory, error_nivomem;
    // 6. View override block.
    view_override view;
    // 7. Network (not persisted; nothing turns it on).
    int network_on, network_port, network_limit;
    // 8. Names and text settings.
    char language[260];
    int language_id;
    char language_font[260];
    int language_font_size;
    BYTE language_charset;
    char font_name[96];  // FONTNAME in UTF-8: a face name's 31 characters take up to 93 bytes
    int font_size;
    int force_exit;
    int taskbar_fix;
    int fullscreen_choice;            // CONFIG/FULLSCREEN: 0 step aside for a fullscreen program, 1 stay on top
    int fullscreen_aside;             // the character is hidden while a fullscreen program is in front
    DWORD exit_asked_at;              // when (GetTickCount)
    unsigned long exit_talks_before;  // talks started before the EXIT notice
    int engine_started;
    char character[260];
    char engine_path[260];
    // 9. Engine, model, theme name.
    HMODULE engine;
    mascot_model* model;
    char theme_name[260];
    // 10. Theme in use.
    mascot_theme theme;
    // 13. Network client list.
    int client_count;
    network_client clients[16];
    // 14. The input line's orders and parameters (owned by the mascot window).
    function_state* function;
    // 15. Pacing.  The clock that motions, cross-fades, talks and the frame cap
    // follow (its source none: the system's); when frames are drawn and what
    // pauses them (module mascot_window_frame); the playing talk's step
    // timelines (module mascot_script_timer).
    mascot_clock clock;
    frame_pacing frame;
    talk_pacing talk_pace;
    // 16. The notes of single modules (see each part above).
    option_table options;
    talk_part talks;
    timer_part timers;
    input_part input;
    console_part console;
    settings_part settings;
    gicp_part gicp;
    trace_part trace;
    renderer_part render;  // (renderer above is the RENDERER setting)
};

// Width and height of a MASCOT_SIZE value (640 x 480 for values outside the table).
SIZE mascot_size_of(int value);
