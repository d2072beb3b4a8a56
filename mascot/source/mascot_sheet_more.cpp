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

const sheet_text texts[] = {{IDC_MORE_GROUP, 0},         {IDC_MORE_NOTE, 0},          {IDC_LIPSYNC, 0},
                            {IDC_GAZE, 0},               {IDC_GAZESTRENGTH_LABEL, 0}, {IDC_FRAMERATE_LABEL, 0},
                            {IDC_FRAMERATE_60, 0},       {IDC_FRAMERATE_30, 0},       {IDC_FRAMERATE_15, 0},
                            {IDC_RENDERER_LABEL, 0},     {IDC_RENDERER_AUTOMATIC, 0}, {IDC_RENDERER_GPU, 0},
                            {IDC_RENDERER_SOFTWARE, 0},  {IDC_RENDERER_NOTE, 0},      {IDC_FULLSCREEN_ON_TOP, 0}};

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

}  // namespace

INT_PTR CALLBACK sheet_more_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG:
        record = sheet_page_begin(page, l, 4102);
        sheet_set_check(page, IDC_LIPSYNC, record->system->lip_sync);
        sheet_set_check(page, IDC_GAZE, record->system->gaze);
        sheet_set_track(page, IDC_GAZESTRENGTH, 0, 10, (std::clamp(record->system->gaze_strength, 0, 100) + 5) / 10);
        sheet_enable(page, gaze_controls, static_cast<int>(std::size(gaze_controls)), record->system->gaze != 0);
        check_choice(page, frame_rates, record->system->frame_rate);
        check_choice(page, renderers, record->system->renderer);
        sheet_set_check(page, IDC_FULLSCREEN_ON_TOP, record->system->fullscreen_choice);
        return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        show_gaze_readout(page);
        return TRUE;
    case WM_HSCROLL: {
        if (!record) return TRUE;
        sheet_track_event e = sheet_track(w, l);
        show_gaze_readout(page);
        if (e.release && e.control == IDC_GAZESTRENGTH) record->system->gaze_strength = e.position * 10;
        return TRUE;
    }
    case WM_COMMAND:
        if (!record) return FALSE;
        if (LOWORD(w) == IDC_LIPSYNC) {
            record->system->lip_sync = sheet_checked(page, IDC_LIPSYNC);
            return TRUE;
        }
        if (LOWORD(w) == IDC_GAZE) {
            record->system->gaze = sheet_checked(page, IDC_GAZE);
            sheet_enable(page, gaze_controls, static_cast<int>(std::size(gaze_controls)), record->system->gaze != 0);
            return TRUE;
        }
        if (LOWORD(w) == IDC_FULLSCREEN_ON_TOP) {
            record->system->fullscreen_choice = sheet_checked(page, IDC_FULLSCREEN_ON_TOP);
            return TRUE;
        }
        if (int rate = chosen(frame_rates, LOWORD(w)); rate >= 0) {
            record->system->frame_rate = rate;
            return TRUE;
        }
        if (int renderer = chosen(renderers, LOWORD(w)); renderer >= 0) {
            record->system->renderer = renderer;
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
