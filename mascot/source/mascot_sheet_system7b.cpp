// Settings page 6, model and camera adjustment: the view override block that
// the renderer uses from its next frame, and the lines to copy into a
// character's model settings.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"

namespace {

// How a trackbar position maps to its value: value = position * scale.
struct view_slider {
    // The trackbar's identifier; fill, enable_group and the scroll handler find a slider's entry
    // by it.
    int control;
    int group;  // 0 model, 1 camera, 2 near/far
    int index;  // into the group's values
    // The trackbar range in positions, not in values: near runs 1 to 100 positions, times 0.01
    // that is 0.01 to 1.0. Far has the same positions times 10, which is 10 to 1000. Rotation runs
    // -31 to 31 times 0.1, which is -3.1 to 3.1.
    int low, high;
    float scale;
};
const view_slider sliders[] = {
    {IDC_MODEL_X, 0, 0, -50, 50, 1.0f},    {IDC_MODEL_Y, 0, 1, -50, 50, 1.0f},    {IDC_MODEL_Z, 0, 2, -50, 50, 1.0f},
    {IDC_ROTATION_X, 0, 3, -31, 31, 0.1f}, {IDC_ROTATION_Y, 0, 4, -31, 31, 0.1f}, {IDC_ROTATION_Z, 0, 5, -31, 31, 0.1f},
    {IDC_CAMERA_X, 1, 0, -50, 50, 1.0f},   {IDC_CAMERA_Y, 1, 1, -50, 50, 1.0f},   {IDC_CAMERA_Z, 1, 2, -50, 50, 1.0f},
    {IDC_TARGET_X, 1, 3, -50, 50, 1.0f},   {IDC_TARGET_Y, 1, 4, -50, 50, 1.0f},   {IDC_TARGET_Z, 1, 5, -50, 50, 1.0f},
    {IDC_NEAR, 2, 0, 1, 100, 0.01f},       {IDC_FAR, 2, 1, 1, 100, 10.0f},
};

// The check box of each group, indexed by group number, so the order must stay model, camera,
// near/far.
const int group_boxes[3] = {IDC_MODEL_ON, IDC_CAMERA_ON, IDC_NEAR_FAR_ON};

// Any group other than 0 or 1 falls to near_far; index must stay below 6 for model and camera and
// below 2 for near/far.
float* value_of(view_override& v, const view_slider& s) {
    switch (s.group) {
    case 0: return &v.model[s.index];
    case 1: return &v.camera[s.index];
    default: return &v.near_far[s.index];
    }
}

int* flag_of(view_override& v, int group) {
    return group == 0 ? &v.model_on : group == 1 ? &v.camera_on : &v.near_far_on;
}

// Every slider of the given group is enabled while that group's flag is nonzero and greyed while
// it is zero.
void enable_group(HWND page, view_override& v, int group) {
    for (const view_slider& s : sliders)
        if (s.group == group) EnableWindow(GetDlgItem(page, s.control), *flag_of(v, group) ? TRUE : FALSE);
}

void show_view_text(HWND page, const view_override& v) {
    char text[512];
    // Each value gets one decimal place except near, which needs two, so a near of 0.01 and a far
    // of 1000 read "@NEARFAR:0.01,1000.0"; the lines end in \r\n so that the edit control breaks
    // them.
    std::snprintf(text, sizeof text,
                  "@MODEL:%3.1f,%3.1f,%3.1f,%3.1f,%3.1f,%3.1f\r\n@CAMERA:%3.1f,%3.1f,%3.1f,%3.1f,%3.1f,%3.1f\r\n"
                  "@NEARFAR:%1.2f,%3.1f\r\n",
                  v.model[0], v.model[1], v.model[2], v.model[3], v.model[4], v.model[5], v.camera[0], v.camera[1],
                  v.camera[2], v.camera[3], v.camera[4], v.camera[5], v.near_far[0], v.near_far[1]);
    SetDlgItemTextA(page, IDC_VIEW_TEXT, text);
}

void fill(HWND page, view_override& v) {
    for (const view_slider& s : sliders)
        sheet_set_track(page, s.control, s.low, s.high, static_cast<int>(*value_of(v, s) / s.scale));
    // Each group's box shows its flag, and its sliders are enabled or greyed to match.
    for (int group = 0; group < 3; ++group) {
        sheet_set_check(page, group_boxes[group], *flag_of(v, group));
        enable_group(page, v, group);
    }
    show_view_text(page, v);
}

}  // namespace

INT_PTR CALLBACK sheet_system7b_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG:
        record = sheet_page_begin(page, l, 0);
        fill(page, record->system->view);
        return FALSE;
    case settings_message_showing:
        // A character change resets the block from its model settings.
        if (record) fill(page, record->system->view);
        return TRUE;
    case settings_message_relabel: {
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), nullptr, 0);
        static const sheet_own_text switches[] = {{IDC_MODEL_ON, language_text_view_model},
                                                  {IDC_CAMERA_ON, language_text_view_camera},
                                                  {IDC_NEAR_FAR_ON, language_text_view_near_far}};
        if (record) sheet_set_own_texts(page, switches, 3, record->system);
        return TRUE;
    }
    case WM_HSCROLL: {
        if (!record) return TRUE;
        sheet_track_event e = sheet_track(w, l);
        // Values change only when the thumb is released, so a drag does not change the view at
        // every step.
        if (!e.release) return TRUE;
        for (const view_slider& s : sliders)
            if (s.control == e.control) *value_of(record->system->view, s) = static_cast<float>(e.position) * s.scale;
        show_view_text(page, record->system->view);
        // The mascot window is invalidated so that it repaints with the changed values; FALSE
        // leaves its background unerased.
        if (record->system->mascot_window) InvalidateRect(record->system->mascot_window, nullptr, FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        if (!record) return FALSE;
        for (int group = 0; group < 3; ++group)
            if (LOWORD(w) == group_boxes[group]) {
                *flag_of(record->system->view, group) = sheet_checked(page, group_boxes[group]);
                enable_group(page, record->system->view, group);
                if (record->system->mascot_window) InvalidateRect(record->system->mascot_window, nullptr, FALSE);
                return TRUE;
            }
        // Other commands return FALSE so that the dialog's default handling still sees them.
        return FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
