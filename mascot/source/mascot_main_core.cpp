// The program entry, the core set-up and tear-down of the state record, and
// the main loop of the user-interface thread.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "mascot_data_file.h"
#include "mascot_data_folder.h"
#include "mascot_data_language.h"
#include "mascot_export.h"
#include "mascot_gicp_log.h"
#include "mascot_gaze.h"
#include "mascot_lipsync.h"
#include "mascot_system.h"
#include "mascot_theme_image.h"
#include "mascot_window.h"
#include "mascot_window_paint.h"
#include "mascot_window_control.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_system.h"
#include "nivoapi_winapiu.h"

namespace {

#ifdef MASCOT_FRAME_TRACE
// Test build only (mascot_traced.exe): every lip-sync and gaze step is
// appended to frame_trace.txt in the program folder, so that tests can read
// the mouth and the eyes.
void trace_mouth(std::FILE* file, const lipsync_mouth& mouth, int target) {
    std::fprintf(file, "mouth target=%d weights=%.3f,%.3f,%.3f,%.3f,%.3f driving=%d\n", target, mouth.weight[0],
                 mouth.weight[1], mouth.weight[2], mouth.weight[3], mouth.weight[4], mouth.driving);
    std::fflush(file);
}

void trace_gaze(std::FILE* file, const gaze_state& gaze, bool following) {
    std::fprintf(file, "gaze following=%d eye_yaw=%.4f eye_pitch=%.4f\n", following ? 1 : 0, gaze.eye_yaw,
                 gaze.eye_pitch);
    std::fflush(file);
}

void frame_trace_start(mascot_system* s) {
    s->trace.file = std::fopen((std::string(s->program_folder) + "\\frame_trace.txt").c_str(), "w");
    if (!s->trace.file) return;
    s->trace.mouth = trace_mouth;
    s->trace.gaze = trace_gaze;
}
#endif

// Makes the state record and reads the settings into it; nullptr when the
// settings cannot be read.
mascot_system* core_start(HINSTANCE instance) {
    void* block = NIVO_MALLOC(MASCOT_UNIT, sizeof(mascot_system));
    if (!block) return nullptr;
    // Made in the host's allocator (its leak report covers it), every field zero.
    auto* s = new (block) mascot_system{};
    s->tweet_countdown = -1;
    s->instance = instance;
    path_module_folder(nullptr, s->program_folder, sizeof s->program_folder);
    data_folder_choose(s);
    mascot_export_attach(s);
    if (!config_file_read(s)) {
        mascot_export_attach(nullptr);
        s->~mascot_system();
        NIVO_FREE(MASCOT_UNIT, s);
        return nullptr;
    }
    if (s->gicp_log) gicp_log_start(s->data_folder);
#ifdef MASCOT_FRAME_TRACE
    frame_trace_start(s);
#endif
    return s;
}

// Writes the settings back and releases the record.
void core_end(mascot_system* s) {
    config_file_write(s);
    mascot_export_attach(nullptr);
    if (s->trace.file) std::fclose(s->trace.file);
    s->~mascot_system();
    NIVO_FREE(MASCOT_UNIT, s);
}

int main_loop(mascot_system* s) {
    HBRUSH key_brush = CreateSolidBrush(RGB(1, 1, 1));
    winapiu_register_class(s->instance, mascot_window_procedure, "NivoMascotSystem", key_brush);
    HBRUSH window_colour = GetSysColorBrush(COLOR_WINDOW);
    winapiu_register_class(s->instance, talk_window_procedure, "TalkWindowClass", window_colour);
    winapiu_register_class(s->instance, control_window_procedure, "ControlWindowClass", window_colour);
    winapiu_register_class(s->instance, list_window_procedure, "ListWindowClass", window_colour);
    // The class was registered in its narrow form; the wide procedure works on it alike.
    HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"NivoMascotSystem", L"Nivo Mascot", WS_POPUP, 0, 0,
                                  640, 480, nullptr, nullptr, s->instance, s);
    if (!window) {
        mascot_message_box(nullptr, 1101, MB_OK, s);
        DeleteObject(key_brush);
        return 0;
    }
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    SendMessageW(window, mascot_message_initialise, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(key_brush);
    s->mascot_window = nullptr;
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (HWND running = FindWindowA("NivoMascotSystem", nullptr)) {
        SetForegroundWindow(running);
        return 0;
    }
    if (!system_version_accepted(system_version_mask_program)) return 0;
    LoadLibraryW(L"riched20.dll");
    mascot_system* s = core_start(instance);
    if (!s) return 0;
    gicp_setup(memory_malloci, memory_freei, communication, status);
    ULONG_PTR pictures = picture_startup();
    if (s->delay) Sleep(static_cast<DWORD>(s->delay_time) * 5000);
    main_loop(s);
    int record = s->error_memory;
    core_end(s);
    picture_shutdown(pictures);
    memory_report_leaks(record);
    return 0;
}
