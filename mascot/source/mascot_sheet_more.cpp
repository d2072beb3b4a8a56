// The settings page after the twelve: the settings that the host's newer parts
// add.  Each part that adds a setting puts its control here, with its texts in
// sheet "system4" of both language files.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"

namespace {

const sheet_text texts[] = {{IDC_MORE_GROUP, 0},
                            {IDC_MORE_NOTE, 0},
                            {IDC_LIPSYNC, 0},
                            {IDC_GAZE, 0},
                            {IDC_GAZESTRENGTH_LABEL, 0},
                            {IDC_FRAMERATE_LABEL, 0},
                            {IDC_FRAMERATE_60, 0},
                            {IDC_FRAMERATE_30, 0},
                            {IDC_FRAMERATE_15, 0},
                            {IDC_RENDERER_LABEL, 0},
                            {IDC_RENDERER_AUTOMATIC, 0},
                            {IDC_RENDERER_GPU, 0},
                            {IDC_RENDERER_SOFTWARE, 0},
                            {IDC_RENDERER_NOTE, 0},
                            {IDC_FULLSCREEN_ON_TOP, 0}};

// The radio buttons and the values they stand for (CONFIG/FRAMERATE, CONFIG/RENDERER).
struct choice {
    int control, value;
};
const choice frame_rates[] = {{IDC_FRAMERATE_60, 60}, {IDC_FRAMERATE_30, 30}, {IDC_FRAMERATE_15, 15}};
const choice renderers[] = {{IDC_RENDERER_AUTOMATIC, 0}, {IDC_RENDERER_GPU, 1}, {IDC_RENDERER_SOFTWARE, 2}};

template <std::size_t n>
void check_choice(HWND page, const choice (&choices)[n], int value) {
    for (const choice& c : choices) sheet_set_check(page, c.control, c.value == value);
}

// The value of the radio button clicked, or -1 when control is not one of them.
template <std::size_t n>
int chosen(const choice (&choices)[n], int control) {
    for (const choice& c : choices)
        if (c.control == control) return c.value;
    return -1;
}

// The strength slider steps by tenths of CONFIG/GAZESTRENGTH (0 to 100).
const int gaze_controls[] = {IDC_GAZESTRENGTH_LABEL, IDC_GAZESTRENGTH, IDC_GAZESTRENGTH_READOUT};

void show_gaze_readout(HWND page) {
    sheet_readout(page, IDC_GAZESTRENGTH_READOUT, IDC_GAZESTRENGTH_READOUT,
                  static_cast<int>(SendDlgItemMessageW(page, IDC_GAZESTRENGTH, TBM_GETPOS, 0, 0)));
}

void enable_gaze(HWND page, const mascot_system* s) {
    sheet_enable(page, gaze_controls, static_cast<int>(std::size(gaze_controls)), s->gaze != 0);
}

void begin(HWND page, LPARAM l) {
    mascot_system* s = sheet_page_begin(page, l, 4102)->system;
    sheet_set_check(page, IDC_LIPSYNC, s->lip_sync);
    sheet_set_check(page, IDC_GAZE, s->gaze);
    sheet_set_track(page, IDC_GAZESTRENGTH, 0, 10, (std::clamp(s->gaze_strength, 0, 100) + 5) / 10);
    enable_gaze(page, s);
    check_choice(page, frame_rates, s->frame_rate);
    check_choice(page, renderers, s->renderer);
    sheet_set_check(page, IDC_FULLSCREEN_ON_TOP, s->fullscreen_choice);
}

// The readout follows the slider; the setting takes the position it is let go at.
void gaze_strength_moved(HWND page, mascot_system* s, WPARAM w, LPARAM l) {
    sheet_track_event e = sheet_track(w, l);
    show_gaze_readout(page);
    if (e.release && e.control == IDC_GAZESTRENGTH) s->gaze_strength = e.position * 10;
}

bool command(HWND page, mascot_system* s, int control) {
    switch (control) {
    case IDC_LIPSYNC: s->lip_sync = sheet_checked(page, IDC_LIPSYNC); return true;
    case IDC_GAZE:
        s->gaze = sheet_checked(page, IDC_GAZE);
        enable_gaze(page, s);
        return true;
    case IDC_FULLSCREEN_ON_TOP: s->fullscreen_choice = sheet_checked(page, IDC_FULLSCREEN_ON_TOP); return true;
    }
    if (int rate = chosen(frame_rates, control); rate >= 0) {
        s->frame_rate = rate;
        return true;
    }
    if (int renderer = chosen(renderers, control); renderer >= 0) {
        s->renderer = renderer;
        return true;
    }
    return false;
}

}  // namespace

INT_PTR CALLBACK sheet_more_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG: begin(page, l); return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        show_gaze_readout(page);
        return TRUE;
    case WM_HSCROLL:
        if (record) gaze_strength_moved(page, record->system, w, l);
        return TRUE;
    case WM_COMMAND: return record && command(page, record->system, LOWORD(w)) ? TRUE : FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
