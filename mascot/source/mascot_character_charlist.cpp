// Listing character and theme folders into a list control (a list view with
// an image list of the folders' icons), and reading and setting its selection.
// Entries are numbered from 1.
#include <string>
#include <vector>

#include "mascot_character.h"

#include <commctrl.h>
#include "nivoapi_path.h"
#include "nivoapi_string.h"
#include "nivoapi_winapiu.h"

namespace {

// Collects every subdirectory name under character or theme that does not start with a dot. "*.*"
// also matches files, which the directory test drops. No folder is validated here. A failed search
// reports the problem and gives an empty list.
std::vector<std::string> listable_folders(int kind, const mascot_system* s) {
    std::vector<std::string> names;
    char pattern[260];
    if (!s || !path_join(pattern, sizeof pattern,
                         {s->program_folder, kind == folder_character ? "character" : "theme", "*.*"}, MASCOT_UNIT))
        return names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (kind == folder_character)
            MASCOT_REPORT("キャラクターファイルが見つかりませんでした。キャラクターファイルを用意してください。");
        else MASCOT_REPORT("テーマファイルが見つかりませんでした。テーマファイルを用意してください。");
        return names;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && entry.cFileName[0] != '.')
            names.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

// The folder name of entry i, in the system code page.
std::string item_name(HWND list, int i) {
    // The item text is read through the wide message and converted to the ANSI code page, so text
    // beyond 259 characters is cut.
    wchar_t wide[260] = {};
    LVITEMW item{};
    item.pszText = wide;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    char narrow[260] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

}  // namespace

int folder_list(int kind, HWND list, const mascot_system* system) {
    if (!list) return 0;
    // A new 32-by-32, 32-bit image list is made on each call, starting with room for 4 images and
    // growing by 4.
    HIMAGELIST images = ImageList_Create(32, 32, ILC_COLOR32, 4, 4);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    int added = 0;
    for (const std::string& name : listable_folders(kind, system)) {
        // Only folders that pass folder_is_valid and have a readable icon are listed.
        if (!folder_is_valid(kind, name.c_str(), system)) continue;
        HBITMAP icon = folder_get_picture(kind, 1, name.c_str(), system);
        if (!icon) continue;  // a folder without an icon is not listed
        // ImageList_Add copies the bitmap, which is why the icon can be deleted right after.
        int image = ImageList_Add(images, icon, nullptr);
        DeleteObject(icon);
        wchar_t wide[260] = {};
        MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 259);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        // Using added as the position keeps the items in search order and without gaps when
        // folders are skipped.
        item.iItem = added;
        item.pszText = wide;
        item.iImage = image;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        ++added;
    }
    // Returns 1 even when no folder was listed.
    return 1;
}

int folder_list_get_selected(HWND list, char* buffer, std::size_t size) {
    if (!buffer || size == 0) {
        MASCOT_REPORT("folder_list_get_selected: no buffer");
        return 0;
    }
    // Searching from -1 starts at the first item; a result of -1 means nothing is selected, and
    // the buffer is then left untouched.
    int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selected < 0) return 0;
    string_format(buffer, size, "%s", item_name(list, selected).c_str());
    return 1;
}

int folder_list_select(HWND list, const char* name) {
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Names are compared ignoring case, and only the first matching entry is selected and
        // focused; when nothing matches, 0 is returned and the selection is not touched.
        if (string_compare_nocase(item_name(list, i).c_str(), name) == 0) {
            LVITEMW state{};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&state));
            return 1;
        }
    }
    return 0;
}
