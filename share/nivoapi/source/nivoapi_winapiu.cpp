/*
 * Converts UTF-8 host texts to UTF-16 for wide Windows calls that set window titles, add tooltips,
 * set tree items and register classes, and adds check-box helpers. Each text call converts through
 * winapiu_utf8_to_wide and passes the temporary to a single call. It frees the temporary before
 * returning, so no converted buffer outlives the call.
 */
#include "nivoapi_winapiu.h"

#include <cstdio>
#include <cwchar>

#include "nivoapi_charset.h"
#include "nivoapi_memory.h"

wchar_t* winapiu_utf8_to_wide(const char* utf8) {
    if (!utf8) return nullptr;
    // The first call measures, and its count sizes the allocation in wchar_t units. If the second
    // call returns zero, the buffer is freed and the result is null.
    int units = charset_utf8_to_utf16(utf8, nullptr, 0);
    if (units <= 0) return nullptr;
    auto* wide = static_cast<wchar_t*>(NIVO_MALLOC(NIVOAPI_UNIT, sizeof(wchar_t) * static_cast<unsigned>(units)));
    if (wide && !charset_utf8_to_utf16(utf8, wide, units)) {
        NIVO_FREE(NIVOAPI_UNIT, wide);
        return nullptr;
    }
    return wide;
}

BOOL winapiu_set_window_text(HWND window, const char* utf8) {
    wchar_t* wide = winapiu_utf8_to_wide(utf8);
    // A null or unconvertible text returns FALSE and leaves the window's text as it was.
    if (!wide) return FALSE;
    BOOL result = SetWindowTextW(window, wide);
    NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}

BOOL winapiu_set_window_int(HWND window, int value) {
    // Sixteen bytes hold every int; the longest, "-2147483648", needs 12 with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return SetWindowTextA(window, text);
}

LRESULT winapiu_add_tool(HWND tooltip, const winapiu_tool* tool) {
    if (!tool) return 0;
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = tool->flags;
    info.hwnd = tool->owner;
    info.uId = tool->id;
    info.rect = tool->rect;
    info.hinst = tool->instance;
    wchar_t* wide = winapiu_utf8_to_wide(tool->text);
    // A null or unconvertible text leaves lpszText null instead of failing the call.
    info.lpszText = wide;
    LRESULT result = SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    if (wide) NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}

LRESULT winapiu_set_tree_item(HWND tree, const winapiu_tree_item* item) {
    if (!item) return 0;
    TVITEMW tv{};
    tv.mask = item->mask;
    tv.hItem = item->item;
    tv.state = item->state;
    tv.stateMask = item->state_mask;
    wchar_t* wide = winapiu_utf8_to_wide(item->text);
    tv.pszText = wide;
    tv.cchTextMax = wide ? static_cast<int>(wcslen(wide)) : 0;
    tv.iImage = item->image;
    tv.iSelectedImage = item->selected_image;
    tv.cChildren = item->children;
    tv.lParam = item->param;
    LRESULT result = SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    if (wide) NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}

bool winapiu_is_checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void winapiu_set_check(HWND button, int flag) {
    SendMessageW(button, BM_SETCHECK, flag ? BST_CHECKED : BST_UNCHECKED, 0);
}

void winapiu_set_check_and_enable(HWND button, int flag, const HWND* controls, int count) {
    winapiu_set_check(button, flag);
    // Every listed control is enabled when flag is nonzero and disabled otherwise; a null list
    // only sets the check.
    for (int i = 0; controls && i < count; ++i) EnableWindow(controls[i], flag ? TRUE : FALSE);
}

bool winapiu_enable_by_check(HWND button, const HWND* controls, int count) {
    bool checked = winapiu_is_checked(button);
    // The state is read from the button itself, and every listed control follows it.
    for (int i = 0; controls && i < count; ++i) EnableWindow(controls[i], checked ? TRUE : FALSE);
    return checked;
}

// A Unicode class: its windows get their texts (the title first of all) as
// UTF-16, as the procedures that hand them to DefWindowProcW expect.  An ANSI
// class would pass "Nivo Mascot" to them as bytes, which then read as
// "楎潶䴠獡潣t" in the window's title.
ATOM winapiu_register_class(HINSTANCE instance, WNDPROC procedure, const char* class_name, HBRUSH background) {
    wchar_t* name = winapiu_utf8_to_wide(class_name);
    // A name that cannot be converted gives 0, the same value RegisterClassExW returns on failure.
    if (!name) return 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    ATOM atom = RegisterClassExW(&wc);
    NIVO_FREE(NIVOAPI_UNIT, name);
    return atom;
}
