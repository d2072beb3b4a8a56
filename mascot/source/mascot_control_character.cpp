/*
 * Manages the character engine library in four steps that callers run in order. Open loads
 * character.dll from the current character's folder and checks its exports. Start calls load(1)
 * with the host's allocator, free and callback entries. Stop calls load(2), and close frees the
 * library. The state lives in the system record: engine holds the module and engine_started keeps
 * start and stop from running twice. control_character_entry looks up communication again on each
 * call.
 */
#include "mascot_control_character.h"

#include "mascot_export.h"
#include "nivoapi_path.h"

namespace {

template <class T>
T export_of(HMODULE library, const char* name) {
    // A null library yields null without calling GetProcAddress.
    return library ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

int open_engine(mascot_system* s) {
    char path[260];
    if (!path_join(path, sizeof path, {s->program_folder, "character", s->character, "character.dll"}, MASCOT_UNIT))
        return 0;
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        MASCOT_LOG("%sが見つかりませんでした。", path);
        return 0;
    }
    if (!export_of<gicp_load_entry>(library, "load") ||
        !export_of<gicp_communication_entry>(library, "communication")) {
        FreeLibrary(library);
        MASCOT_LOG("%sのエクスポート関数に不備があります。", path);
        return 0;
    }
    // The handle is kept only after both exports are found, and engine_started is cleared so the
    // new library still has to be started.
    s->engine = library;
    lstrcpynA(s->engine_path, path, sizeof s->engine_path);
    s->engine_started = 0;
    return 1;
}

int start_engine(mascot_system* s) {
    if (s->engine_started) {
        MASCOT_REPORT("control_character: already started");
        return 0;
    }
    auto load = export_of<gicp_load_entry>(s->engine, "load");
    if (!load) {
        MASCOT_REPORT("control_character: no engine");
        return 0;
    }
    char folder[260];
    path_module_folder(s->engine, folder, sizeof folder);
    // The engine gets its own folder, the host's allocator and free, and the communication and
    // status callbacks; on failure engine_started stays 0.
    if (!load(1, folder, 0, memory_malloci, memory_freei, communication, status)) {
        MASCOT_LOG("control_character: the engine did not start");
        return 0;
    }
    s->engine_started = 1;
    return 1;
}

int stop_engine(mascot_system* s) {
    // A stop without a start succeeds without touching the engine.
    if (!s->engine_started) return 1;
    if (!s->engine) {
        MASCOT_REPORT("control_character: no engine");
        return 0;
    }
    // The flag is cleared before load(2), so a stop that fails still counts as stopped.
    s->engine_started = 0;
    mascot_engine_session_end();
    auto load = export_of<gicp_load_entry>(s->engine, "load");
    if (!load) return 0;
    return load(2, nullptr, 0, nullptr, nullptr, nullptr, nullptr) ? 1 : 0;
}

int close_engine(mascot_system* s) {
    if (!s->engine) {
        MASCOT_REPORT("control_character: no engine");
        return 0;
    }
    // Close does not stop the engine itself; callers stop first, as change_character does.
    FreeLibrary(s->engine);
    s->engine = nullptr;
    return 1;
}

}  // namespace

int control_character(int kind, mascot_system* system) {
    switch (kind) {
    case control_open: return open_engine(system);
    case control_start: return start_engine(system);
    case control_stop: return stop_engine(system);
    case control_close: return close_engine(system);
    default: MASCOT_REPORT("control_character: unknown kind %d", kind); return 0;
    }
}

gicp_communication_entry control_character_entry(const mascot_system* system) {
    return export_of<gicp_communication_entry>(system->engine, "communication");
}
