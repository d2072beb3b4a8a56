/*
 * Keeps the table of option plug-ins. Each option is a folder under "option" with a document.xml
 * and, while enabled, a loaded option.dll. scan rebuilds the table from those folders. Each
 * enabled flag comes from the OPTION section of config.ini in the data folder, or from the
 * folder's document.xml when the option is not listed there. options holds the entries in scan
 * order and order holds pointers to them in the user's order; place_by_names rebuilds order after
 * every change to the entries, and every lookup goes through order.
 */
#include "mascot_control_option.h"

#include <cstdio>
#include <cstring>

#include "mascot_document.h"
#include "mascot_export.h"
#include "mascot_data_folder.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_profile.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// ini must hold 260 bytes.
bool config_path(const mascot_system* s, char* ini) {
    return path_join(ini, 260, {data_folder_of(s), "config.ini"}, MASCOT_UNIT);
}

// OPTION[%d] = "%s,%d" until the first missing key, the first value without a comma, or key 63.
std::vector<std::pair<std::string, int>> configured(const mascot_system* s) {
    std::vector<std::pair<std::string, int>> list;
    char ini[260];
    profile_document config;
    if (!config_path(s, ini) || !profile_load(&config, ini)) return list;
    // With OPTION[0] = "a,1" and no OPTION[1], the list holds only a, even if OPTION[2] exists.
    for (int i = 0; i < option_limit; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "OPTION[%d]", i);
        auto value = profile_get(config, "OPTION", key);
        if (!value || value->empty()) break;
        // Splitting at the last comma lets a folder name contain commas; the flag is read with
        // atoi, so text that is not a number gives 0.
        std::size_t comma = value->rfind(',');
        if (comma == std::string::npos) break;
        list.emplace_back(value->substr(0, comma), std::atoi(value->c_str() + comma + 1));
    }
    return list;
}

gicp_load_entry load_of(HMODULE library) {
    return library ? reinterpret_cast<gicp_load_entry>(reinterpret_cast<void*>(GetProcAddress(library, "load")))
                   : nullptr;
}

// Returns a library only when both exports are present; otherwise the library is freed and null is
// returned, with no message.
HMODULE load_option_library(const mascot_system* s, const char* folder) {
    char path[260];
    if (!path_join(path, sizeof path, {s->program_folder, "option", folder, "option.dll"}, MASCOT_UNIT)) return nullptr;
    HMODULE library = LoadLibraryA(path);
    if (!library) return nullptr;
    if (!load_of(library) || !GetProcAddress(library, "communication")) {
        FreeLibrary(library);
        return nullptr;
    }
    return library;
}

// Returns 0 without adding an entry when the table is full, the identity cannot be read, or an
// enabled option's library fails to load. A disabled option is added without a library.
int add_option(mascot_system* s, const char* folder, int flag) {
    option_table& t = s->options;
    if (t.count >= option_limit) return 0;
    char document[260];
    char identity[256] = {};
    if (!path_join(document, sizeof document, {s->program_folder, "option", folder, "document.xml"}, MASCOT_UNIT) ||
        !document_get_configuration(5, identity, sizeof identity, document)) {
        MASCOT_LOG("%sのドキュメントファイルに不備があります。<identity>", identity);
        return 0;
    }
    HMODULE library = nullptr;
    if (flag) {
        library = load_option_library(s, folder);
        if (!library) return 0;
    }
    mascot_option& o = t.options[t.count];
    o.enabled = flag ? 1 : 0;
    string_format(o.identity, sizeof o.identity, "%s", identity);
    string_format(o.folder, sizeof o.folder, "%s", folder);
    o.library = library;
    // A new entry goes to the end of order; scan and option_config_order put it in place
    // afterwards.
    t.order[t.count] = &o;
    ++t.count;
    return 1;
}

void start_option(mascot_option& o) {
    gicp_load_entry load = load_of(o.library);
    if (!load) {
        MASCOT_LOG("option %s has no load", o.folder);
        return;
    }
    char folder[260];
    path_module_folder(o.library, folder, sizeof folder);
    // A failed load(1) switches the option off but keeps its library loaded, so later steps that
    // free libraries still find it.
    if (!load(1, folder, 0, memory_malloci, memory_freei, communication, status)) o.enabled = 0;
}

void stop_option(mascot_option& o) {
    if (gicp_load_entry load = load_of(o.library)) load(2, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}

// Places the entries that match names first, in the order of names, each entry at most once at its
// first unplaced case-insensitive match, then the rest in table order. With entries a, b, c and
// names c, x, a the order becomes c, a, b.
void place_by_names(option_table& t, const std::vector<std::string>& names) {
    std::vector<bool> placed(static_cast<std::size_t>(t.count), false);
    int at = 0;
    for (const std::string& name : names)
        for (int i = 0; i < t.count; ++i)
            if (!placed[static_cast<std::size_t>(i)] && string_compare_nocase(t.options[i].folder, name.c_str()) == 0) {
                placed[static_cast<std::size_t>(i)] = true;
                t.order[at++] = &t.options[i];
                break;
            }
    for (int i = 0; i < t.count; ++i)
        if (!placed[static_cast<std::size_t>(i)]) t.order[at++] = &t.options[i];
}

int scan(mascot_system* s) {
    option_table& t = s->options;
    // Starts from an empty table with scanned cleared.
    t = option_table{};
    char pattern[260];
    if (!path_join(pattern, sizeof pattern, {s->program_folder, "option", "*.*"}, MASCOT_UNIT)) return 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        // A missing option folder counts as a finished scan with no entries.
        t.scanned = 1;
        return 1;
    }
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || entry.cFileName[0] == '.') continue;
        char folder[260];
        // A path that does not fit ends the scan with scanned still 0, which keeps save_release
        // from writing the list.
        if (!path_join(folder, sizeof folder, {s->program_folder, "option", entry.cFileName}, MASCOT_UNIT)) {
            FindClose(search);
            return 0;
        }
        // A folder that add_option refuses is left out and the scan goes on.
        add_option(s, entry.cFileName, option_config_flag(entry.cFileName, s));
    } while (t.count < option_limit && FindNextFileA(search, &entry));
    FindClose(search);
    // The entries are ordered by the configured list before scanned is set.
    option_config_order(s);
    t.scanned = 1;
    return 1;
}

}  // namespace

int option_config_flag(const char* folder, const mascot_system* s) {
    // config.ini is read again on each call, and the first case-insensitive match wins over the
    // shipped flag.
    for (const auto& [name, flag] : configured(s))
        if (string_compare_nocase(name.c_str(), folder) == 0) return flag;
    return option_shipped_flag(folder, s);
}

// An option the user has not switched yet starts as its document.xml says:
// <enabled>0</enabled> in <configuration> ships it switched off (the local
// API listens only once the user asks for it); anything else switches it on.
int option_shipped_flag(const char* folder, const mascot_system* s) {
    char document[260];
    if (!path_join(document, sizeof document, {s->program_folder, "option", folder, "document.xml"}, MASCOT_UNIT))
        return 1;
    char* configuration = document_get_section(document, "<configuration>", "</configuration>", 0);
    // A missing document or configuration section leaves the option switched on.
    if (!configuration) return 1;
    xml_range r;
    bool off = xml_range_bind(&r, configuration) && xml_range_narrow(&r, "<enabled>", "</enabled>") &&
               xml_range_equals(&r, "0");
    NIVO_FREE(MASCOT_UNIT, configuration);
    return off ? 0 : 1;
}

void option_config_order(mascot_system* s) {
    std::vector<std::string> names;
    for (const auto& entry : configured(s)) names.push_back(entry.first);
    place_by_names(s->options, names);
}

// Options are saved in user order, so the next scan restores both their order and their flags.
void option_config_save(const mascot_system* s) {
    char ini[260];
    if (!config_path(s, ini)) return;
    // The whole config.ini in one piece: the other sections stay as they are.
    profile_document config;
    if (!profile_load(&config, ini)) return;
    const option_table& t = s->options;
    for (int i = 0; i < t.count; ++i) {
        char key[32], value[300];
        std::snprintf(key, sizeof key, "OPTION[%d]", i);
        // The value is written as "folder,flag", the same form that configured parses.
        std::snprintf(value, sizeof value, "%s,%d", t.order[i]->folder, t.order[i]->enabled);
        profile_set(config, "OPTION", key, value);
    }
    // Keys left over from options deleted since would name folders that are gone.
    for (int i = t.count; i < option_limit; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "OPTION[%d]", i);
        profile_remove(config, "OPTION", key);
    }
    if (!profile_save(config, ini))
        MASCOT_LOG("The option list could not be written to %s (error %lu)", ini, GetLastError());
}

int control_option(int kind, mascot_system* s) {
    option_table& t = s->options;
    switch (kind) {
    case option_scan: return scan(s);
    case option_start_all:
        // Options are started in table order, not user order; a failed start clears that option's
        // enabled flag.
        for (int i = 0; i < t.count; ++i)
            if (t.options[i].enabled) start_option(t.options[i]);
        return 1;
    case option_stop_all:
        for (int i = 0; i < t.count; ++i)
            if (t.options[i].enabled && t.options[i].library) stop_option(t.options[i]);
        return 1;
    case option_save_release:
        // A start that ended before the options were scanned has no list to
        // save: writing it would delete the user's list.
        if (t.scanned) option_config_save(s);
        // Every library is freed, whether enabled or not, and its handle cleared.
        for (int i = 0; i < t.count; ++i)
            if (t.options[i].library) {
                FreeLibrary(t.options[i].library);
                t.options[i].library = nullptr;
            }
        return 1;
    default: MASCOT_REPORT("control_option: unknown kind %d", kind); return 0;
    }
}

int control_option_switch(int kind, mascot_option* o, mascot_system* s) {
    if (!o) return 0;
    // Enabling loads a fresh library and starts it; if the load fails, the option stays disabled
    // with no library.
    if (kind == option_enable) {
        if (o->enabled) return 1;
        // A handle kept from an earlier failed start is freed before the library is loaded again.
        if (o->library) FreeLibrary(o->library);
        o->library = load_option_library(s, o->folder);
        if (!o->library) return 0;
        o->enabled = 1;
        start_option(*o);
        return 1;
    }
    if (kind == option_disable) {
        if (!o->enabled) return 1;
        stop_option(*o);
        FreeLibrary(o->library);
        o->library = nullptr;
        o->enabled = 0;
        return 1;
    }
    MASCOT_REPORT("control_option_switch: unknown kind %d", kind);
    return 0;
}

int control_option_edit(int kind, const char* folder, mascot_system* s) {
    option_table& t = s->options;
    if (kind == option_add) {
        if (!add_option(s, folder, 1)) return 0;
        // The new entry is the last one in options, where add_option put it.
        start_option(t.options[t.count - 1]);
        return 1;
    }
    if (kind != option_delete) return 0;
    int index = -1;
    for (int i = 0; i < t.count; ++i)
        if (string_compare_nocase(t.options[i].folder, folder) == 0) index = i;
    if (index < 0) {
        MASCOT_REPORT("control_option_edit: no option %s", folder);
        return 0;
    }
    mascot_option& o = t.options[index];
    if (o.enabled) control_option_switch(option_disable, &o, s);
    // This frees a library still held by a disabled entry, such as one whose start failed;
    // disabling has already cleared the handle otherwise.
    if (o.library) FreeLibrary(o.library);
    std::vector<std::string> others;
    // The other names are taken before the shift below, which moves entries under the order
    // pointers.
    for (int i = 0; i < t.count; ++i)
        if (t.order[i] != &o) others.push_back(t.order[i]->folder);
    std::string removed = o.folder;
    // Later entries move down over the deleted one, and the freed last slot is cleared.
    for (int i = index; i + 1 < t.count; ++i) t.options[i] = t.options[i + 1];
    --t.count;
    t.options[t.count] = mascot_option{};
    place_by_names(t, others);
    char path[260];
    // The folder is deleted from disk after it has left the table; a failed delete is reported,
    // but 1 is still returned.
    if (path_join(path, sizeof path, {s->program_folder, "option", removed.c_str()}, MASCOT_UNIT) &&
        !path_delete_tree(path))
        MASCOT_REPORT("%sの削除に失敗しました。", path);
    return 1;
}

int control_option_reorder(const std::vector<std::string>& folders, mascot_system* s) {
    // Folders not named keep their table order after the named ones.
    place_by_names(s->options, folders);
    return 1;
}

HMODULE control_option_library(const mascot_system* s, const char* identity) {
    const option_table& t = s->options;
    for (int i = 0; i < t.count; ++i) {
        mascot_option* o = t.order[i];
        // Only enabled entries are searched, and the first case-insensitive identity match in user
        // order is returned.
        if (o->enabled && string_compare_nocase(o->identity, identity) == 0) return o->library;
    }
    return nullptr;
}

std::vector<std::string> control_option_identities(const mascot_system* s) {
    std::vector<std::string> identities;
    const option_table& t = s->options;
    for (int i = 0; i < t.count; ++i)
        if (t.order[i]->enabled) identities.push_back(t.order[i]->identity);
    return identities;
}
