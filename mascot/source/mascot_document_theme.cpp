/*
 * Loads a theme from its folder under the program folder. The document's <configuration> section
 * gives colours, scale and positions, then three pictures are loaded into the positions' image
 * slots. Everything goes into a scratch mascot_theme first, and the system's theme is replaced
 * only when both steps succeeded, so a failed load leaves the theme in use untouched. Each problem
 * is reported to the log and noted in the system's problem record, with the file it concerns.
 */
#include "mascot_document_theme.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mascot_document.h"
#include "mascot_theme_image.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"
#include "mascot_problem.h"

namespace {

// theme_rgb holds red first, while the theme_color is built with blue first and a trailing 0.
theme_color color_of(const theme_rgb& c) { return {c.blue, c.green, c.red, 0}; }
theme_position position_of(const theme_rect& r) { return {r.left, r.top, r.right, r.bottom, nullptr}; }

}  // namespace

int theme_read_document(mascot_theme* theme, const char* folder, mascot_system* system) {
    char path[260];
    if (!path_join(path, sizeof path, {folder, "document.xml"}, MASCOT_UNIT)) return 0;
    char* configuration = document_get_section(path, "<configuration>", "</configuration>", 1);
    if (!configuration) {
        // A file that exists but yields no section is noted as not a document with <configuration>
        // as the missing part; a file that does not exist is noted as missing.
        problem_note(system, path, file_exists(path) ? problem_not_document : problem_missing,
                     file_exists(path) ? "<configuration>" : "");
        return 0;
    }
    // Zero-initialised so nothing undefined reaches the theme; on failure it is discarded and the
    // theme is left as it was.
    theme_document read{};
    const char* missing = "";
    int result = theme_document_parse(configuration, &read, &missing);
    if (!result) {
        MASCOT_REPORT("%sの項目の取得に失敗しました。", missing);
        MASCOT_REPORT("ドキュメント[%s]に不備があったためテーマの取得に失敗しました。", path);
        problem_note(system, path, problem_not_document, missing);
    } else {
        theme->text = color_of(read.text);
        theme->border_light = color_of(read.border_light);
        theme->border_shadow = color_of(read.border_shadow);
        theme->key = color_of(read.key);
        theme->scale = read.scale;
        theme->client = position_of(read.client);
        theme->menu = position_of(read.menu);
        theme->ok = position_of(read.ok);
    }
    NIVO_FREE(MASCOT_UNIT, configuration);
    return result;
}

int theme_load_images(mascot_theme* theme, const char* folder, mascot_system* system) {
    struct {
        const char* name;
        HBITMAP* slot;
    } images[] = {{"background", &theme->client.image}, {"menu", &theme->menu.image}, {"ok", &theme->ok.image}};
    bool all = true;
    for (auto& image : images) {
        *image.slot = nullptr;
        // Room for folder, backslash, name and ".png" with the terminator in 260 bytes: a
        // 250-character folder with "background" needs 265 and is refused.
        if (std::strlen(folder) + std::strlen(image.name) + 5 > 259) {
            MASCOT_REPORT("%s", path_too_deep_text);
            all = false;
            continue;
        }
        bool found = false;
        *image.slot = picture_load(folder, image.name, &found);
        char shown[260];
        string_format(shown, sizeof shown, "%s\\%s.png", folder, image.name);
        if (!found) {
            MASCOT_REPORT("指定されたテーマ画像[%s]が発見できませんでした。", image.name);
            problem_note(system, shown, problem_missing, "");
        } else if (!*image.slot) {
            MASCOT_REPORT("テーマ画像[%s]の読み込みに失敗しました。", image.name);
            // The file picture_load tried: the PNG when there is one, else the BMP.
            if (!file_exists(shown)) string_format(shown, sizeof shown, "%s\\%s.bmp", folder, image.name);
            problem_note(system, shown, problem_not_picture, "");
        }
        // One picture missing or unreadable makes the whole load fail, yet the loop goes on so
        // every problem gets noted.
        all = all && *image.slot;
    }
    // Pictures already loaded are freed, so a failed call leaves all three slots null.
    if (!all) theme_release_images(theme);
    return all ? 1 : 0;
}

void theme_release_images(mascot_theme* theme) {
    for (HBITMAP* slot : {&theme->client.image, &theme->menu.image, &theme->ok.image}) {
        if (*slot) DeleteObject(*slot);
        *slot = nullptr;
    }
}

int theme_load(const char* name, mascot_system* system) {
    char folder[260];
    if (!path_join(folder, sizeof folder, {system->program_folder, "theme", name}, MASCOT_UNIT)) return 0;
    // Zero-initialised, so when the document step fails the release below finds only null slots.
    mascot_theme scratch{};
    if (!theme_read_document(&scratch, folder, system) || !theme_load_images(&scratch, folder, system)) {
        MASCOT_REPORT("%s", "");
        theme_release_images(&scratch);
        return 0;
    }
    // The old bitmaps are released only after the new theme is in place, so the system never holds
    // a released picture.
    mascot_theme old = system->theme;
    system->theme = scratch;
    theme_release_images(&old);
    return 1;
}
