// UTF-8 text into Windows controls, check boxes and window classes.
//
// The host keeps its texts in UTF-8; these calls are where they meet a window,
// converted to UTF-16 for the wide-character calls.
#pragma once

#include <windows.h>
#include <commctrl.h>

// A tooltip tool as the host describes it; text is UTF-8.
struct winapiu_tool {
    UINT size;
    UINT flags;
    HWND owner;
    UINT_PTR id;
    RECT rect;
    HINSTANCE instance;
    const char* text;
};

// A tree-view item as the host describes it; text is UTF-8.
struct winapiu_tree_item {
    UINT mask;
    HTREEITEM item;
    UINT state;
    UINT state_mask;
    const char* text;
    int image;
    int selected_image;
    int children;
    LPARAM param;
};

BOOL winapiu_set_window_text(HWND window, const char* utf8);
LRESULT winapiu_add_tool(HWND tooltip, const winapiu_tool* tool);
LRESULT winapiu_set_tree_item(HWND tree, const winapiu_tree_item* item);
// Sets a window's text to value written as "%d".
BOOL winapiu_set_window_int(HWND window, int value);

bool winapiu_is_checked(HWND button);
void winapiu_set_check(HWND button, int flag);
void winapiu_set_check_and_enable(HWND button, int flag, const HWND* controls, int count);
bool winapiu_enable_by_check(HWND button, const HWND* controls, int count);
ATOM winapiu_register_class(HINSTANCE instance, WNDPROC procedure, const char* class_name, HBRUSH background);

// UTF-8 to a new tracked UTF-16 text (unit "NIVOAPI"); none on invalid input.
wchar_t* winapiu_utf8_to_wide(const char* utf8);
