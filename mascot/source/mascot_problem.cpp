/*
 * Keeps the first broken file of a start (path, reason, detail) in the mascot_system and shows it
 * once in a warning box, while every note is logged at once. Texts come from the language file's
 * main dialog group by reason number, with built-in English when that lookup fails.
 */
#include "mascot_problem.h"

#include <cstdio>
#include <cstring>

#include "mascot_data_language.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "nivoapi_winapiu.h"

namespace {

// Used when the language file cannot give the text, above all when the
// language file itself is the broken one.
const char* english_text(int number) {
    switch (number) {
    case 1103: return "Nivo Mascot cannot start because this file is broken:";
    case 1104: return "The file is missing or cannot be read.";
    case 1105: return "The file is cut off or is not the expected document; this part was not found:";
    case 1106: return "The file is not a picture Nivo Mascot can read (PNG or BMP).";
    case 1107: return "The file holds a value Nivo Mascot cannot use:";
    case 1108: return "The file is not a model Nivo Mascot can read (PMD or PMX), or it is cut off.";
    case 1109: return "Nivo Mascot goes on without this file, which is broken:";
    case 1110: return "The file is not a motion Nivo Mascot can read (VMD), or it is cut off.";
    // Any other number, such as an unknown reason, gives an empty text.
    default: return "";
    }
}

std::string text_of(const mascot_system* s, int number) {
    char text[1024];
    if (language_get_text(language_group_dialog_main, number, text, sizeof text, s)) return text;
    return english_text(number);
}

}  // namespace

void problem_note(mascot_system* s, const char* path, problem_reason reason, const char* detail) {
    // The log always gets the English text, even without a system; a nonzero problem_reason marks
    // a kept problem, so only the first note after a clear is stored.
    MASCOT_LOG("%s: %s %s", path ? path : "", english_text(reason), detail ? detail : "");
    if (!s || s->problem_reason) return;
    string_format(s->problem_file, sizeof s->problem_file, "%s", path ? path : "");
    string_format(s->problem_detail, sizeof s->problem_detail, "%s", detail ? detail : "");
    s->problem_reason = reason;
}

std::string problem_text(const mascot_system* s, int headline) {
    std::string text = text_of(s, headline);
    // Headline, blank line, file, blank line, reason; the detail follows on its own line only when
    // it is not empty.
    text.append("\r\n\r\n").append(s->problem_file).append("\r\n\r\n").append(text_of(s, s->problem_reason));
    if (s->problem_detail[0]) text.append("\r\n").append(s->problem_detail);
    return text;
}

int problem_show(HWND owner, mascot_system* s, int headline) {
    if (!s || !s->problem_reason) return 0;
    std::string text = problem_text(s, headline);
    // Cleared before the box is shown, so the same problem never shows twice; if the conversion
    // fails, the box shows an empty text.
    s->problem_reason = 0;
    wchar_t* wide = winapiu_utf8_to_wide(text.c_str());
    MessageBoxW(owner, wide ? wide : L"", L"Nivo Mascot", MB_OK | MB_ICONWARNING);
    if (wide) NIVO_FREE(NIVOAPI_UNIT, wide);
    return 1;
}
