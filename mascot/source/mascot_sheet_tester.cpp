// The "GICP Tester": a hand-written GICP request sent through the host's own
// entry, exactly as a plug-in sends it, so that it is routed and recorded like
// any other exchange.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "mascot_sheet.h"
#include "mascot_sheet_gicp.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_charset.h"
#include "nivoapi_gicp.h"

namespace {

std::wstring wide_of(const std::string& utf8) {
    int units = charset_utf8_to_utf16(utf8.c_str(), nullptr, 0);
    // The count includes the terminating null: "abc" measures 4 units, the string is made 4 long
    // and then cut to 3. A failed measure gives an empty text.
    if (units <= 0) return L"";
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    charset_utf8_to_utf16(utf8.c_str(), text.data(), units);
    text.resize(static_cast<std::size_t>(units) - 1);
    return text;
}

void send(HWND dialog) {
    // The reply box is cleared first, so an empty request or a failed allocation leaves no old
    // reply showing.
    SetDlgItemTextW(dialog, IDC_TESTER_REPLY, L"");
    // The edit's text goes out as UTF-8 (read as UTF-16, so nothing is lost on the way).
    std::string request = sheet_control_utf8(GetDlgItem(dialog, IDC_TESTER_REQUEST));
    if (request.empty()) return;
    // One byte more than the text, for its terminating null: a 10-byte request goes out in 11
    // bytes.
    int size = static_cast<int>(request.size()) + 1;
    // The buffer comes from gicp_malloc and is freed with gicp_free, the same pair a plug-in's
    // request uses.
    char* buffer = gicp_malloc(size, MASCOT_UNIT, __FILE__, __LINE__);
    if (!buffer) {
        MASCOT_REPORT("GICP Tester: no memory for the request");
        return;
    }
    std::memcpy(buffer, request.c_str(), static_cast<std::size_t>(size));
    // The call takes the addresses of buffer and size, so afterwards buffer is read as the reply,
    // and that buffer is the one freed.
    int result = gicp_communicate(&buffer, &size);
    // The status shows OK for a nonzero result and FALSE for zero.
    SetDlgItemTextW(dialog, IDC_TESTER_STATUS, result ? L"OK" : L"FALSE");
    if (buffer) {
        SetDlgItemTextW(dialog, IDC_TESTER_REPLY, wide_of(buffer).c_str());
        gicp_free(buffer, MASCOT_UNIT, __FILE__, __LINE__);
    }
}

INT_PTR CALLBACK tester_procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* s = reinterpret_cast<const mascot_system*>(l);
        static const sheet_own_text texts[] = {{0, language_text_gicp_tester_caption},
                                               {IDC_TESTER_REQUEST_LABEL, language_text_gicp_request},
                                               {IDC_TESTER_SEND, language_text_gicp_send},
                                               {IDC_TESTER_STATUS_LABEL, language_text_gicp_status},
                                               {IDC_TESTER_REPLY_LABEL, language_text_gicp_reply},
                                               {IDCANCEL, language_text_gicp_close}};
        sheet_set_own_texts(dialog, texts, static_cast<int>(std::size(texts)), s);
        // The icon is kept in DWLP_USER so that WM_DESTROY can destroy it.
        HICON icon = static_cast<HICON>(LoadImageW(s->instance, MAKEINTRESOURCEW(100), IMAGE_ICON, 32, 32, 0));
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(icon));
        if (icon) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        // The request box starts with the sample request that gicp_tester_request builds.
        SetDlgItemTextW(dialog, IDC_TESTER_REQUEST, wide_of(gicp_tester_request()).c_str());
        SetFocus(GetDlgItem(dialog, IDC_TESTER_REQUEST));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_TESTER_SEND: send(dialog); return TRUE;
        // Close ends the modal dialog that gicp_tester_open started.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (auto icon = reinterpret_cast<HICON>(GetWindowLongPtrW(dialog, DWLP_USER))) DestroyIcon(icon);
        return FALSE;
    }
    return FALSE;
}

}  // namespace

std::string gicp_tester_request() {
    const char* incantation =
        "\r\n<event><information>NOTICE</information><parameter>MESSAGE</parameter></event>\r\n"
        "<data><sender>GICP Tester</sender><message>テスト</message></data>\r\n"
        "<userdata></userdata>\r\n";
    char witchcraft[128];
    // GICP_WITCHCRAFT is filled with NOTICE and EXECUTION; a result longer than 127 bytes would be
    // cut short.
    std::snprintf(witchcraft, sizeof witchcraft, GICP_WITCHCRAFT, "NOTICE", "EXECUTION");
    // The first call measures with a null buffer; the second formats into a string of that size.
    int size = gicp_format(nullptr, 0, GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, witchcraft, incantation);
    if (size <= 0) return "";
    std::string text(static_cast<std::size_t>(size), '\0');
    gicp_format(text.data(), size, GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, witchcraft, incantation);
    // The string is trimmed to the text before its first null, which drops the terminator counted
    // in size.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void gicp_tester_open(HWND owner, const mascot_system* s) {
    // The dialog is modal, so the call returns only when the tester is closed; s reaches the
    // dialog as its init parameter.
    DialogBoxParamW(s->instance, MAKEINTRESOURCEW(IDD_TESTER), owner, tester_procedure, reinterpret_cast<LPARAM>(s));
}
