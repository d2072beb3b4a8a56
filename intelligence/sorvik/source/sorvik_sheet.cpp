// The engine's settings sheet: builds the three pages with their titles and
// shows them modally over the host's window.
#include "sorvik_sheet.h"

#include <commctrl.h>
#include <prsht.h>

#include "nivoapi_memory.h"
#include "sorvik_main.h"
#include "sorvik_sheet_resource.h"

namespace {

// The language of the open sheet (set for the sheet's lifetime only).
WORD sheet_language = 0;

}  // namespace

// 1041 is the Windows language identifier for Japanese; any other value gives English, including 0
// while no sheet is open.
bool sorvik_sheet_japanese() { return sheet_language == 1041; }

const wchar_t* sorvik_sheet_text(const wchar_t* japanese, const wchar_t* english) {
    return sorvik_sheet_japanese() ? japanese : english;
}

// The language is stored before the pages are built because their titles read it here, and each
// page's texts read it during WM_INITDIALOG, which runs inside PropertySheetW.
int sorvik_sheet_show(HWND parent, WORD language) {
    sheet_language = language;
    // ICC_BAR_CLASSES registers the trackbar class used by the personality slider on the first
    // page.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const struct {
        int template_id;
        DLGPROC procedure;
        const wchar_t* japanese;
        const wchar_t* english;
    } kinds[3] = {
        {IDD_ENGINE_CONFIG, sorvik_sheet_config_procedure, L"設定", L"Config"},
        {IDD_ENGINE_EXTERNAL, sorvik_sheet_external_procedure, L"外部エンジン", L"External"},
        {IDD_ENGINE_VERSION, sorvik_sheet_version_procedure, L"バージョン", L"Version"},
    };
    // Page i takes kinds[i], so the page order is config, external, version, and page 0 opens
    // first.
    PROPSHEETPAGEW pages[3] = {};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_USETITLE;
        pages[i].hInstance = sorvik_dll.module;
        pages[i].pszTemplate = MAKEINTRESOURCEW(kinds[i].template_id);
        pages[i].pfnDlgProc = kinds[i].procedure;
        pages[i].pszTitle = sorvik_sheet_text(kinds[i].japanese, kinds[i].english);
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
    header.hwndParent = parent;
    header.hInstance = sorvik_dll.module;
    header.pszCaption = sorvik_sheet_text(L"キャラクタエンジン", L"Character Engine");
    header.nPages = 3;
    header.nStartPage = 0;
    header.ppsp = pages;
    INT_PTR result = PropertySheetW(&header);
    // Cleared once the modal sheet returns, so any text asked for afterwards comes back in
    // English.
    sheet_language = 0;
    // Only a negative result counts as failure; closing with Cancel returns 0, which still counts
    // as shown and gives 1.
    if (result < 0) {
        NIVO_REPORT(SORVIK_UNIT, "The settings sheet could not be shown (error %lu)", GetLastError());
        return 0;
    }
    return 1;
}
