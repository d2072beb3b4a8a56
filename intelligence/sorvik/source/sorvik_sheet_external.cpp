// The engine sheet's second page: the external generator's program, command
// line, exchange files, options and character text.  Applying tests the paths
// (the program must exist, the exchange files must take a line) and empties a
// field that fails, so a bad path never reaches the generator's run.
#include <windows.h>
#include <commdlg.h>
#include <prsht.h>

#include <cstdio>
#include <cstring>

#include "nivoapi_charset.h"
#include "nivoapi_string.h"
#include "nivoapi_winapiu.h"
#include "sorvik_main.h"
#include "sorvik_sheet.h"
#include "sorvik_sheet_resource.h"

namespace {

void set_texts(HWND page) {
    const struct {
        int control;
        const wchar_t* japanese;
        const wchar_t* english;
    } texts[] = {
        {IDC_EXTERNAL_GROUP, L"外部エンジン設定", L"External Engine Configuration"},
        {IDC_PROGRAM_LABEL, L"プログラム", L"Program"},
        {IDC_PROGRAM_BROWSE, L"参照", L"Browse"},
        {IDC_COMMAND_LABEL, L"コマンドライン", L"Command Line"},
        {IDC_INPUT_LABEL, L"入力テキスト", L"Input(txt)"},
        {IDC_INPUT_BROWSE, L"参照", L"Browse"},
        {IDC_OUTPUT_LABEL, L"出力テキスト", L"Output(txt)"},
        {IDC_OUTPUT_BROWSE, L"参照", L"Browse"},
        {IDC_HIDE_CONSOLE, L"コンソールを表示しない", L"Hide console"},
        {IDC_NYAN, L"語尾をにゃんにするにゃん", L"With \"nyan\""},
        {IDC_WORDS_LABEL, L"オプションワード", L"Option Words"},
    };
    for (const auto& t : texts) SetDlgItemTextW(page, t.control, sorvik_sheet_text(t.japanese, t.english));
}

// The four path fields use the ANSI calls; the words go through winapiu as Unicode, so UTF-8 text
// shows as characters and not as bytes.
void fill(HWND page) {
    SetDlgItemTextA(page, IDC_PROGRAM, sorvik.program);
    SetDlgItemTextA(page, IDC_COMMAND, sorvik.command_line);
    SetDlgItemTextA(page, IDC_INPUT, sorvik.input_file);
    SetDlgItemTextA(page, IDC_OUTPUT, sorvik.output_file);
    // The generator's text is UTF-8 (sorvik_main.h): shown and read as Unicode.
    winapiu_set_window_text(GetDlgItem(page, IDC_WORDS), sorvik.character_text);
    CheckDlgButton(page, IDC_HIDE_CONSOLE, sorvik.hide_console ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_NYAN, sorvik.nyan ? BST_CHECKED : BST_UNCHECKED);
}

// Creates or truncates the file and leaves the test line in it; the result is true only if both
// the write and the close succeed, so an error first reported at close still fails.
bool write_test(const char* path) {
    // Binary: the line ends in one CR LF (a text-mode stream would double the CR).
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fputs("WRITE TEST BY SORVIK\r\n", file) >= 0;
    // fclose runs even after a failed fputs, so the stream is always closed.
    return std::fclose(file) == 0 && ok;
}

void error_box(HWND page, const wchar_t* japanese, const wchar_t* english) {
    MessageBoxW(page, sorvik_sheet_text(japanese, english), sorvik_sheet_text(L"エラー", L"Error"),
                MB_OK | MB_ICONWARNING);
}

// Reads the four fields, lets sorvik_external_check empty the failed ones, and shows a box and
// clears the edit for each one; it then copies all the fields, with the failed ones now empty,
// into the shared settings.
void apply(HWND page) {
    // Zero-filled, so each buffer is terminated even when a field reads nothing.
    sorvik_external_fields fields{};
    GetDlgItemTextA(page, IDC_PROGRAM, fields.program, sizeof fields.program);
    GetDlgItemTextA(page, IDC_COMMAND, fields.command_line, sizeof fields.command_line);
    GetDlgItemTextA(page, IDC_INPUT, fields.input_file, sizeof fields.input_file);
    GetDlgItemTextA(page, IDC_OUTPUT, fields.output_file, sizeof fields.output_file);
    // Several fields can fail at once; each gets its own box, in the order program, input, output.
    int failed = sorvik_external_check(&fields);
    if (failed & 1) {
        error_box(page, L"プログラムのパスが適切ではありません。", L"The program's path is not right.");
        SetDlgItemTextA(page, IDC_PROGRAM, "");
    }
    if (failed & 2) {
        error_box(page, L"入力ファイルに書き込みできません。ファイルのパスを確認してください。",
                  L"The input file cannot be written. Check its path.");
        SetDlgItemTextA(page, IDC_INPUT, "");
    }
    if (failed & 4) {
        error_box(page, L"出力ファイルに書き込みできません。ファイルのパスを確認してください。",
                  L"The output file cannot be written. Check its path.");
        SetDlgItemTextA(page, IDC_OUTPUT, "");
    }
    // With "%s", a path holding % is copied as it is and not read as a directive, and it is cut to
    // the target's size.
    string_format(sorvik.program, sizeof sorvik.program, "%s", fields.program);
    string_format(sorvik.input_file, sizeof sorvik.input_file, "%s", fields.input_file);
    string_format(sorvik.output_file, sizeof sorvik.output_file, "%s", fields.output_file);
    string_format(sorvik.command_line, sizeof sorvik.command_line, "%s", fields.command_line);
    sorvik.hide_console = IsDlgButtonChecked(page, IDC_HIDE_CONSOLE) == BST_CHECKED ? 1 : 0;
    sorvik.nyan = IsDlgButtonChecked(page, IDC_NYAN) == BST_CHECKED ? 1 : 0;
    // 1024 wide characters match the 1023-character limit on the edit plus the terminator.
    wchar_t words[1024] = {};
    GetDlgItemTextW(page, IDC_WORDS, words, 1024);
    // Sized like the destination, so the copy into character_text that follows never has to cut
    // the text.
    char utf8[sizeof sorvik.character_text] = {};
    charset_utf16_to_utf8(words, utf8, sizeof utf8);  // whole characters only; cut when too long
    string_format(sorvik.character_text, sizeof sorvik.character_text, "%s", utf8);
}

// Starts the dialog on the field's current text and leaves the field unchanged on cancel or error;
// the chosen filter index is kept in sorvik_dll, so the next browse of the same kind opens on it.
void browse(HWND page, int edit, bool program) {
    char path[260] = {};
    GetDlgItemTextA(page, edit, path, sizeof path);
    OPENFILENAMEA choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = page;
    choice.lpstrFile = path;
    choice.nMaxFile = sizeof path;
    choice.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // The titles are in the system's code page: the Japanese ones only where it can hold them.
    bool japanese = sorvik_sheet_japanese() && GetACP() == 932;
    if (program) {
        choice.lpstrFilter = "Application (*.exe)\0*.exe\0Other (*.*)\0*.*\0";
        choice.nFilterIndex = sorvik_dll.open_filter;
        choice.lpstrTitle =
            japanese ? "\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80\x82\xCC\x83\x70\x83\x58" : "Program path";
        if (!GetOpenFileNameA(&choice)) return;
        sorvik_dll.open_filter = choice.nFilterIndex;
    } else {
        choice.lpstrFilter = "Text (*.txt)\0*.txt\0Other (*.*)\0*.*\0";
        choice.nFilterIndex = sorvik_dll.save_filter;
        choice.Flags |= OFN_OVERWRITEPROMPT;
        // Input and output share the save branch; only the title differs.
        bool input = edit == IDC_INPUT;
        choice.lpstrTitle = japanese
                                ? (input ? "\x93\xFC\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x70\x83\x58"
                                         : "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x83\x70\x83\x58")
                                : (input ? "Input file path" : "Output file path");
        if (!GetSaveFileNameA(&choice)) return;
        sorvik_dll.save_filter = choice.nFilterIndex;
    }
    SetDlgItemTextA(page, edit, path);
}

// Nyan can be switched on here but never off.
void nyan_clicked(HWND page) {
    // The click has already toggled the box, so a checked box means it was just switched on; an
    // unchecked box means someone tried to switch it off, so it is checked again without marking
    // the page changed, with a message shown in Japanese whatever the sheet language.
    if (IsDlgButtonChecked(page, IDC_NYAN) == BST_CHECKED) {
        PropSheet_Changed(GetParent(page), page);
        return;
    }
    MessageBoxW(page, L"語尾をにゃんにするは変えられないにゃん。", L"ボイスチェンジャーエラー",
                MB_OK | MB_ICONINFORMATION);
    CheckDlgButton(page, IDC_NYAN, BST_CHECKED);
}

}  // namespace

// Replaces in place, one byte for each one, so the length does not change: "a\r\nb" becomes "a
// b", with two blanks.
void sorvik_flatten_command_line(char* text) {
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
}

// Failed fields are emptied inside fields itself, so the caller can copy every field afterwards;
// the program is tested only for having file attributes, that is, for existing; the command line
// is always flattened and never fails.
int sorvik_external_check(sorvik_external_fields* fields) {
    int failed = 0;
    // An empty field is not tested: no external engine set up is not an error.
    if (fields->program[0] && GetFileAttributesA(fields->program) == INVALID_FILE_ATTRIBUTES) {
        fields->program[0] = 0;
        failed |= 1;
    }
    // A passed test leaves the exchange file holding the test line.
    if (fields->input_file[0] && !write_test(fields->input_file)) {
        fields->input_file[0] = 0;
        failed |= 2;
    }
    if (fields->output_file[0] && !write_test(fields->output_file)) {
        fields->output_file[0] = 0;
        failed |= 4;
    }
    sorvik_flatten_command_line(fields->command_line);
    return failed;
}

INT_PTR CALLBACK sorvik_sheet_external_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        set_texts(page);
        fill(page);
        // 259 leaves room for the terminator in the 260-byte buffers, and 1023 leaves room for it
        // in the 1024-character buffer that apply reads into.
        SendDlgItemMessageW(page, IDC_PROGRAM, EM_LIMITTEXT, 259, 0);
        SendDlgItemMessageW(page, IDC_COMMAND, EM_LIMITTEXT, 259, 0);
        SendDlgItemMessageW(page, IDC_INPUT, EM_LIMITTEXT, 259, 0);
        SendDlgItemMessageW(page, IDC_OUTPUT, EM_LIMITTEXT, 259, 0);
        SendDlgItemMessageW(page, IDC_WORDS, EM_LIMITTEXT, 1023, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_PROGRAM:
        case IDC_COMMAND:
        case IDC_INPUT:
        case IDC_OUTPUT:
        case IDC_WORDS:
            // Only EN_CHANGE marks the page changed; other edit notices, such as focus changes,
            // are ignored.
            if (HIWORD(w) == EN_CHANGE) PropSheet_Changed(GetParent(page), page);
            return TRUE;
        // Any command from the hide-console box marks the page changed.
        case IDC_HIDE_CONSOLE: PropSheet_Changed(GetParent(page), page); return TRUE;
        case IDC_NYAN: nyan_clicked(page); return TRUE;
        case IDC_PROGRAM_BROWSE: browse(page, IDC_PROGRAM, true); return TRUE;
        case IDC_INPUT_BROWSE: browse(page, IDC_INPUT, false); return TRUE;
        case IDC_OUTPUT_BROWSE: browse(page, IDC_OUTPUT, false); return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        // PSN_APPLY runs the checks; the page still reports PSNRET_NOERROR when fields failed,
        // because those fields have already been emptied.
        if (reinterpret_cast<NMHDR*>(l)->code == PSN_APPLY) {
            apply(page);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
