// Settings page 3, talk events: idle remarks, break reminders, the welcome
// back, processor and memory load, stroking.  The timers read these values as
// they fire, so they take effect at once.
#include <windows.h>
#include <commctrl.h>

#include <iterator>

#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_system.h"

namespace {

// Page 3 of the settings sheet, for talk events, driven by two tables. Each table maps a control
// to a mascot_system field through a pointer to member. fill, WM_HSCROLL and WM_COMMAND each walk
// these tables, so a new setting needs only a new row. A check box also enables or disables its
// dependent controls. The processor box and its controls stay disabled where cpu_supported fails.
const sheet_text texts[] = {
    {IDC_EVENTS_GROUP, 0}, {IDC_TALK, 0},   {IDC_TALKDIFFERENCE_LABEL, 0}, {IDC_HEALTHCARE, 0}, {IDC_BACKGREETING, 0},
    {IDC_CPU, 0},          {IDC_MEMORY, 0}, {IDC_STROKE_GROUP, 0},
};

// A trackbar with its read-out and setting.
struct slider {
    // low and high are the trackbar range that is also given to fill.
    int control, readout, low, high;
    int mascot_system::*field;
};
const slider sliders[] = {
    {IDC_TALKFREQUENCY, IDC_TALKFREQUENCY_READOUT, 0, 3, &mascot_system::talk_frequency},
    {IDC_TALKDIFFERENCE, IDC_TALKDIFFERENCE_READOUT, 0, 2, &mascot_system::talk_difference},
    {IDC_HEALTHCAREFREQUENCY, IDC_HEALTHCAREFREQUENCY_READOUT, 0, 3, &mascot_system::healthcare_frequency},
    {IDC_CPUQUALITY, IDC_CPUQUALITY_READOUT, 0, 2, &mascot_system::cpu_quality},
    {IDC_MEMORYQUALITY, IDC_MEMORYQUALITY_READOUT, 0, 2, &mascot_system::memory_quality},
    {IDC_STROKE, IDC_STROKE_READOUT, 0, 2, &mascot_system::stroke},
};

// A check box with its setting and the controls it enables.
struct switch_box {
    int control;
    int mascot_system::*field;
    // At most five dependent controls. enable_count says how many of them are used, and 0 means
    // the box enables nothing.
    int enables[5];
    int enable_count;
};
const switch_box boxes[] = {
    {IDC_TALK,
     &mascot_system::talk,
     {IDC_TALKFREQUENCY, IDC_TALKFREQUENCY_READOUT, IDC_TALKDIFFERENCE_LABEL, IDC_TALKDIFFERENCE,
      IDC_TALKDIFFERENCE_READOUT},
     5},
    {IDC_HEALTHCARE, &mascot_system::healthcare, {IDC_HEALTHCAREFREQUENCY, IDC_HEALTHCAREFREQUENCY_READOUT}, 2},
    {IDC_BACKGREETING, &mascot_system::back_greeting, {}, 0},
    {IDC_CPU, &mascot_system::cpu, {IDC_CPUQUALITY, IDC_CPUQUALITY_READOUT}, 2},
    {IDC_MEMORY, &mascot_system::memory, {IDC_MEMORYQUALITY, IDC_MEMORYQUALITY_READOUT}, 2},
};

// The processor load is read on the NT family only.
bool cpu_supported() { return system_version_accepted(240) != 0; }

void show_readouts(HWND page) {
    for (const slider& s : sliders)
        sheet_readout(page, s.readout, s.readout,
                      static_cast<int>(SendDlgItemMessageW(page, s.control, TBM_GETPOS, 0, 0)));
}

// On a system where cpu_supported fails, the processor controls stay disabled even when the box is
// checked.
void enable_by(HWND page, const switch_box& box) {
    bool on = sheet_checked(page, box.control);
    if (box.control == IDC_CPU && !cpu_supported()) on = false;
    sheet_enable(page, box.enables, box.enable_count, on);
}

void fill(HWND page, const mascot_system* s) {
    for (const slider& sl : sliders) sheet_set_track(page, sl.control, sl.low, sl.high, s->*sl.field);
    for (const switch_box& box : boxes) {
        sheet_set_check(page, box.control, s->*box.field);
        enable_by(page, box);
    }
    // This comes after the loop, so the box itself ends up disabled too, not only its dependents.
    if (!cpu_supported()) EnableWindow(GetDlgItem(page, IDC_CPU), FALSE);
}

}  // namespace

INT_PTR CALLBACK sheet_system2_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG:
        record = sheet_page_begin(page, l, 4100);
        fill(page, record->system);
        return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        show_readouts(page);
        return TRUE;
    case WM_HSCROLL: {
        if (!record) return TRUE;
        sheet_track_event e = sheet_track(w, l);
        // Read-outs follow every move, while a setting is written only on release, to the field of
        // the slider that matches the control.
        show_readouts(page);
        if (!e.release) return TRUE;
        for (const slider& s : sliders)
            if (s.control == e.control) record->system->*s.field = e.position;
        return TRUE;
    }
    case WM_COMMAND:
        if (!record) return FALSE;
        // A click on a listed box stores its state and updates its dependents at once. Other
        // commands return FALSE.
        for (const switch_box& box : boxes)
            if (box.control == LOWORD(w)) {
                record->system->*box.field = sheet_checked(page, box.control);
                enable_by(page, box);
                return TRUE;
            }
        return FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
