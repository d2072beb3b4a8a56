/*
 * Checks whether a named character or theme folder under the program folder can be used, reads its
 * summary from its document.xml and loads its icon or image picture. Every path starts from
 * folder_path, which joins the program folder, "character" or "theme", and the name.
 * folder_is_valid stops at the first piece that is missing. A theme needs only its directory,
 * while a character also needs an engine library exporting load and communication, plus a model
 * folder that holds model.pmd or model.pmx. folder_get_summary and folder_get_picture report
 * missing parts but still return what they could get.
 */
#include "mascot_character.h"

#include <cstring>
#include <string>

#include "mascot_document.h"
#include "mascot_problem.h"
#include "mascot_theme_image.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"

namespace {

// Every kind other than folder_character maps to "theme".
const char* folder_root(int kind) { return kind == folder_character ? "character" : "theme"; }

// Fails without a system record, or when path_join fails to build the path into the given size.
bool folder_path(int kind, const char* name, char* path, std::size_t size, const mascot_system* s) {
    return s && path_join(path, size, {s->program_folder, folder_root(kind), name}, MASCOT_UNIT);
}

// A missing or unreachable path has INVALID_FILE_ATTRIBUTES, so this helper and is_file both
// answer false for it.
bool is_directory(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_file(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Loads the engine library only to see that it is one (its own start-up code runs).
bool engine_library_usable(const char* path) {
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        MASCOT_REPORT("%sに見つかりませんでした。", path);
        return false;
    }
    // Both exports must be present, and the library is freed either way, so the check leaves
    // nothing loaded.
    bool ok = GetProcAddress(library, "load") && GetProcAddress(library, "communication");
    if (!ok) MASCOT_REPORT("%sのエクスポート関数に不備があります。", path);
    FreeLibrary(library);
    return ok;
}

}  // namespace

bool folder_is_valid(int kind, const char* name, const mascot_system* system) {
    // Empty names and names starting with a dot are refused before any path is built, which also
    // keeps "." and ".." out.
    if (!name || !name[0] || name[0] == '.') {
        MASCOT_REPORT("%s", "");
        return false;
    }
    char folder[260];
    if (!folder_path(kind, name, folder, sizeof folder, system)) return false;
    if (!is_directory(folder)) {
        MASCOT_REPORT("%s", "");
        return false;
    }
    // A theme is valid as soon as its directory exists; the checks below apply only to characters.
    if (kind == folder_theme) return true;
    char path[260];
    // path is reused below for the model file names once the engine check has passed.
    if (!path_join(path, sizeof path, {folder, "character.dll"}, MASCOT_UNIT) || !engine_library_usable(path))
        return false;
    char model[260];
    if (!path_join(model, sizeof model, {folder, "model"}, MASCOT_UNIT) || !is_directory(model)) {
        MASCOT_REPORT("%s", "");
        return false;
    }
    // model.pmd is tried first and model.pmx only when there is no pmd file, so a folder holding
    // only model.pmx passes on the second test.
    return (path_join(path, sizeof path, {model, "model.pmd"}, MASCOT_UNIT) && is_file(path)) ||
           (path_join(path, sizeof path, {model, "model.pmx"}, MASCOT_UNIT) && is_file(path));
}

bool folder_differs_from_current(int kind, const char* name, const mascot_system* system) {
    // The comparison ignores case, so "ABC" counts as the current one when "abc" is in use.
    return string_compare_nocase(name, kind == folder_character ? system->character : system->theme_name) != 0;
}

int folder_get_summary(int kind, const char* name, char* title, char* craftsman, char* comment,
                       const mascot_system* system) {
    // Each output starts as "-" and is written with a 256-byte bound, so every buffer must hold at
    // least 256 bytes.
    for (char* buffer : {title, craftsman, comment}) string_format(buffer, 256, "%s", "-");
    char folder[260], path[260];
    if (!folder_path(kind, name, folder, sizeof folder, system) ||
        !path_join(path, sizeof path, {folder, "document.xml"}, MASCOT_UNIT))
        return 0;
    // A document that is there but holds no information section (cut off,
    // empty, not a document) goes to the log; a missing one is allowed.
    if (file_exists(path)) {
        char* information = document_get_section(path, "<information>", "</information>", 1);
        if (!information) problem_note(nullptr, path, problem_not_document, "<information>");
        else NIVO_FREE(MASCOT_UNIT, information);
    }
    // Each of the three fields is read and reported on its own, so one missing field does not stop
    // the others from being read.
    if (!document_get_information(document_name, title, 256, path))
        MASCOT_REPORT("キャラクター又はキャンバスの[%s]に名前情報がありません。", name);
    if (!document_get_information(document_craftsman, craftsman, 256, path))
        MASCOT_REPORT("キャラクター又はキャンバスの[%s]に制作者情報がありません。", name);
    if (!document_get_information(document_comment, comment, 256, path))
        MASCOT_REPORT("キャラクター又はキャンバスの[%s]にコメントがありません。", name);
    std::string text = comment;
    // Each literal backslash-n pair becomes a space and a newline; the replacement is also two
    // characters, so searching from at + 2 skips it. For example "a\nb" written with a real
    // backslash becomes "a", a space, a newline, then "b".
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
        text.replace(at, 2, " \n");
    string_format(comment, 256, "%s", text.c_str());
    return 1;
}

HBITMAP folder_get_picture(int kind, int which, const char* name, const mascot_system* system) {
    // which 1 picks the icon and 2 the image; any other value returns no picture.
    if (which != 1 && which != 2) {
        MASCOT_REPORT("%s", "");
        return nullptr;
    }
    char folder[260];
    if (!folder_path(kind, name, folder, sizeof folder, system)) return nullptr;
    bool found = false;
    const char* stem = which == 1 ? "icon" : "image";
    // found says whether a picture file exists; a null picture with found set means the file
    // exists but could not be read.
    HBITMAP picture = picture_load(folder, stem, &found);
    if (found && !picture) {
        // The file picture_load tried: the PNG when there is one, else the BMP.
        char path[260];
        string_format(path, sizeof path, "%s\\%s.png", folder, stem);
        if (!file_exists(path)) string_format(path, sizeof path, "%s\\%s.bmp", folder, stem);
        problem_note(nullptr, path, problem_not_picture, "");
    }
    // A missing file is reported to the user, and the return value is null in that case as well.
    if (!found) {
        if (kind == folder_character)
            MASCOT_REPORT(
                "キャラクターファイルのアイコン画像が見つかりません。キャラクターファイルを確認してください。");
        else
            MASCOT_REPORT(
                "キャンバスファイルのアイコン画像が見つかりませんでした。キャンバスファイルを確認してください。");
    }
    // folder_list deletes the bitmap it gets once it has copied it into its image list.
    return picture;
}
