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

// The decimal number at the start of a content (blanks first allowed), 0 without digits.
int number_at_start(const xml_range& r) {
    char text[32] = {};
    int n = xml_range_length(&r);
    std::memcpy(text, r.begin, static_cast<std::size_t>(n < 31 ? n : 31));
    return std::atoi(text);
}

bool component(const xml_range& outer, const char* name, int* value) {
    char open[32], close[32];
    std::snprintf(open, sizeof open, "<%s>", name);
    std::snprintf(close, sizeof close, "</%s>", name);
    xml_range r = outer;
    if (!xml_range_narrow(&r, open, close)) return false;
    *value = number_at_start(r);
    return true;
}

theme_color read_design(const xml_range& designs, const char* label) {
    char open[64];
    std::snprintf(open, sizeof open, "<design label=\"%s\">", label);
    xml_range r = designs;
    int red = 0, green = 0, blue = 0;
    if (!xml_range_narrow(&r, open, "</design>") || !xml_range_narrow(&r, "<color>", "</color>") ||
        !component(r, "red", &red) || !component(r, "green", &green) || !component(r, "blue", &blue))
        return {0, 0, 0, 0};
    return {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red), 0};
}

theme_position read_position(const xml_range& theme, const char* label) {
    char open[64];
    std::snprintf(open, sizeof open, "<position label=\"%s\">", label);
    xml_range r = theme;
    theme_position p{0, 0, 0, 0, nullptr};
    int left, top, right, bottom;
    if (xml_range_narrow(&r, open, "</position>") && xml_range_narrow(&r, "<rect>", "</rect>") &&
        component(r, "left", &left) && component(r, "top", &top) && component(r, "right", &right) &&
        component(r, "bottom", &bottom))
        p = {left, top, right, bottom, nullptr};
    return p;
}

double read_scale(const xml_range& theme) {
    xml_range r = theme;
    if (!xml_range_narrow(&r, "<position label=\"scale\">", "</positions>")) return 1.0;
    int n = number_at_start(r);
    return n > 100 ? n / 100.0 : 1.0;
}

}  // namespace

int theme_read_document(mascot_theme* theme, const char* folder) {
    char path[260];
    if (!path_join(path, sizeof path, {folder, "document.xml"}, MASCOT_UNIT)) return 0;
    char* configuration = document_get_section(path, "<configuration>", "</configuration>", 1);
    if (!configuration) {
        problem_note(mascot, path, file_exists(path) ? problem_not_document : problem_missing, file_exists(path) ? "<configuration>" : "");
        return 0;
    }
    xml_range whole, content, designs;
    int result = 0;
    xml_range_bind(&whole, configuration);
    content = whole;
    if (!xml_range_narrow(&content, "<theme>", "</theme>")) {
        MASCOT_REPORT("<theme>の項目の取得に失敗しました。");
        MASCOT_REPORT("ドキュメント[%s]に不備があったためテーマの取得に失敗しました。", path);
        problem_note(mascot, path, problem_not_document, "<theme>");
    } else if (designs = content, !xml_range_narrow(&designs, "<designs>", "</designs>")) {
        MASCOT_REPORT("<designs>の項目の取得に失敗しました。");
        MASCOT_REPORT("ドキュメント[%s]に不備があったためテーマの取得に失敗しました。", path);
        problem_note(mascot, path, problem_not_document, "<designs>");
    } else {
        theme->text = read_design(designs, "text");
        theme->border_light = read_design(designs, "border-light");
        theme->border_shadow = read_design(designs, "border-shadow");
        theme->key = read_design(designs, "key");
        theme->scale = read_scale(content);
        theme->client = read_position(content, "client");
        theme->menu = read_position(content, "menu");
        theme->ok = read_position(content, "ok");
        result = 1;
    }
    NIVO_FREE(MASCOT_UNIT, configuration);
    return result;
}

int theme_load_images(mascot_theme* theme, const char* folder) {
    struct {
        const char* name;
        HBITMAP* slot;
    } images[] = {{"background", &theme->client.image}, {"menu", &theme->menu.image}, {"ok", &theme->ok.image}};
    bool all = true;
    for (auto& image : images) {
        *image.slot = nullptr;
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
            problem_note(mascot, shown, problem_missing, "");
        } else if (!*image.slot) {
            MASCOT_REPORT("テーマ画像[%s]の読み込みに失敗しました。", image.name);
            // The file picture_load tried: the PNG when there is one, else the BMP.
            if (!file_exists(shown)) string_format(shown, sizeof shown, "%s\\%s.bmp", folder, image.name);
            problem_note(mascot, shown, problem_not_picture, "");
        }
        all = all && *image.slot;
    }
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
    mascot_theme scratch{};
    if (!theme_read_document(&scratch, folder) || !theme_load_images(&scratch, folder)) {
        MASCOT_REPORT("%s", "");
        theme_release_images(&scratch);
        return 0;
    }
    mascot_theme old = system->theme;
    system->theme = scratch;
    theme_release_images(&old);
    return 1;
}
