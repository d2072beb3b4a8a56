// The engine sheet's first page: tweet and chat modes, the personality slider
// and the "Maniac" options, which are jokes: always disabled, never stored.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "sorvik_main.h"
#include "sorvik_sheet.h"
#include "sorvik_sheet_resource.h"

namespace {

// Each control gets its text in the sheet's language; the Maniac labels are only given text here,
// and no code on this page reads or stores their state.
void set_texts(HWND page) {
    const struct {
        int control;
        const wchar_t* japanese;
        const wchar_t* english;
    } texts[] = {
        {IDC_TWEET_GROUP, L"つぶやき", L"Tweet"},
        {IDC_TWEET_SCRIPT, L"スクリプトモード", L"Script Mode"},
        {IDC_TWEET_EXTERNAL, L"外部エンジンモード", L"External Engine Mode"},
        {IDC_CHAT_GROUP, L"おしゃべり", L"Chat"},
        {IDC_CHAT_CHATBOT, L"人工無能モード", L"Chatbot Mode"},
        {IDC_CHAT_EXTERNAL, L"外部エンジンモード", L"External Engine Mode"},
        {IDC_PERSONALITY_GROUP, L"性格", L"Personality"},
        {IDC_PERSONALITY_LOW, L"ツン", L"Tsun"},
        {IDC_PERSONALITY_HIGH, L"デレ", L"Dere"},
        {IDC_MANIAC_GROUP, L"高度な機能", L"Maniac"},
        {IDC_MANIAC_TURING, L"チューリングテスト対策を有効にする。",
         L"The \"Turing Test\" measures is made effective. "},
        {IDC_MANIAC_ROBOTICS, L"ロボット三原則に忠実に従う。",
         L"It applies faithfully to \"Three Laws of Robotics\". "},
        {IDC_MANIAC_FRAME, L"フレーム問題を回避しない。", L"The frame issue is not evaded."},
        {IDC_MANIAC_SHIP, L"宇宙船の船載コンピュータとの互換性を保つ。",
         L"It stays compatible with the spacecraft's onboard computer."},
        {IDC_MANIAC_NOTE, L"宇宙船の船外作業時はチェックを外して下さい。",
         L"* Please uncheck, when working outside the spacecraft."},
    };
    for (const auto& t : texts) SetDlgItemTextW(page, t.control, sorvik_sheet_text(t.japanese, t.english));
}

// A stored mode of 2 checks the external button; any other value, including 0, checks the script
// or chatbot button.
void fill(HWND page) {
    CheckRadioButton(page, IDC_TWEET_SCRIPT, IDC_TWEET_EXTERNAL,
                     sorvik.tweet_mode == 2 ? IDC_TWEET_EXTERNAL : IDC_TWEET_SCRIPT);
    CheckRadioButton(page, IDC_CHAT_CHATBOT, IDC_CHAT_EXTERNAL,
                     sorvik.chat_mode == 2 ? IDC_CHAT_EXTERNAL : IDC_CHAT_CHATBOT);
    HWND slider = GetDlgItem(page, IDC_PERSONALITY);
    // The 0 to 4 range gives five personality steps; the trackbar clamps a stored value outside
    // that range when it sets the position.
    SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 4));
    SendMessageW(slider, TBM_SETPOS, TRUE, sorvik.personality);
}

// Writes straight into the shared sorvik settings; the first button of each pair saves 1, and
// anything else saves 2, so a pair with neither button checked saves as external.
void apply(HWND page) {
    sorvik.tweet_mode = static_cast<std::int16_t>(IsDlgButtonChecked(page, IDC_TWEET_SCRIPT) == BST_CHECKED ? 1 : 2);
    sorvik.chat_mode = static_cast<std::int16_t>(IsDlgButtonChecked(page, IDC_CHAT_CHATBOT) == BST_CHECKED ? 1 : 2);
    // The value is read back from the slider, so a stored personality that was clamped on display
    // is saved clamped.
    sorvik.personality = static_cast<int>(SendDlgItemMessageW(page, IDC_PERSONALITY, TBM_GETPOS, 0, 0));
}

}  // namespace

INT_PTR CALLBACK sorvik_sheet_config_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        set_texts(page);
        fill(page);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_TWEET_SCRIPT:
        case IDC_TWEET_EXTERNAL:
        case IDC_CHAT_CHATBOT:
        case IDC_CHAT_EXTERNAL:
            // Only real clicks mark the page changed, which enables the sheet's Apply button.
            if (HIWORD(w) == BN_CLICKED) PropSheet_Changed(GetParent(page), page);
            return TRUE;
        }
        return FALSE;
    // Any horizontal scroll notice on the page, such as a slider move, marks the page changed.
    case WM_HSCROLL: PropSheet_Changed(GetParent(page), page); return TRUE;
    case WM_NOTIFY:
        // PSN_APPLY comes with OK or Apply; PSNRET_NOERROR, set through DWLP_MSGRESULT, tells the
        // sheet the page accepted the values.
        if (reinterpret_cast<NMHDR*>(l)->code == PSN_APPLY) {
            apply(page);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
