#include "person_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The notes the Unix programs leave: a folder of /tmp, which Wine shows as Z:.
const std::string& note_folder() {
    static const std::string folder = "/tmp/nivo_person_" + std::to_string(GetCurrentProcessId());
    static bool made = [] {
        fs::create_directories("Z:" + folder);
        return true;
    }();
    (void)made;
    return folder;
}

std::string windows_path(const std::string& unix_path) {
    std::string path = "Z:" + unix_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The colour behind the character while a session runs: not black, not the
// key colour, not one of her own.
constexpr COLORREF desk_colour = RGB(40, 110, 150);

}  // namespace

// ---- The X server's programs ----------------------------------------------

std::string unix_run(const std::string& command, DWORD milliseconds, bool* ok) {
    static int counter = 0;
    std::string base = note_folder() + "/" + std::to_string(counter++);
    // The command goes in a script file: no quoting through a Windows command line.
    std::ofstream(windows_path(base + ".sh"), std::ios::binary)
        << "(" << command << ") > " << base << ".out 2>&1 </dev/null\necho $? > " << base << ".tmp\nmv " << base
        << ".tmp " << base << ".done\n";
    std::string line = "Z:\\bin\\sh " + base + ".sh";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    bool ended = false;
    std::string status;
    for (DWORD waited = 0; started && waited < milliseconds; waited += 20) {
        status = read_file(windows_path(base + ".done"));
        if (!status.empty()) {
            ended = true;
            break;
        }
        Sleep(20);
    }
    std::string output = read_file(windows_path(base + ".out"));
    if (ok) *ok = ended && std::atoi(status.c_str()) == 0;
    for (const char* end : {".sh", ".out", ".done"}) DeleteFileA(windows_path(base + end).c_str());
    return output;
}

bool xdotool(const std::string& arguments) {
    bool ok = false;
    unix_run("xdotool " + arguments, 20000, &ok);
    return ok;
}

bool xdotool_drag(POINT from, POINT to) {
    std::ostringstream steps;
    steps << "mousemove " << from.x << " " << from.y << " sleep 0.3 mousedown 1 sleep 0.3";
    int count = std::max(1L, std::max(std::labs(to.x - from.x), std::labs(to.y - from.y)) / 20);
    for (int i = 1; i <= count; ++i)
        steps << " mousemove " << from.x + (to.x - from.x) * i / count << " " << from.y + (to.y - from.y) * i / count
              << " sleep 0.03";
    steps << " sleep 0.3 mouseup 1 sleep 0.2";
    return xdotool(steps.str());
}

// ---- What is on the screen -------------------------------------------------

COLORREF screenshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return RGB(0, 0, 0);
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
}

bool screenshot::save_png(const std::string& unix_path) const {
    std::string ppm = note_folder() + "/save.ppm";
    {
        std::ofstream out(windows_path(ppm), std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    bool ok = false;
    unix_run("mkdir -p \"$(dirname '" + unix_path + "')\" && convert " + ppm + " '" + unix_path + "'", 20000, &ok);
    return ok;
}

screenshot screen_shot() {
    std::string file = note_folder() + "/shot.ppm";
    unix_run("import -window root -depth 8 ppm:" + file);
    std::string data = read_file(windows_path(file));
    DeleteFileA(windows_path(file).c_str());
    screenshot shot;
    // P6, width, height, the largest value, one white-space character, the pixels.
    std::istringstream head(data);
    std::string magic;
    int largest = 0;
    head >> magic >> shot.width >> shot.height >> largest;
    auto start = static_cast<std::size_t>(head.tellg()) + 1;
    std::size_t size = static_cast<std::size_t>(shot.width) * shot.height * 3;
    if (magic != "P6" || largest != 255 || !head || data.size() < start + size) return {};
    shot.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                    data.begin() + static_cast<std::ptrdiff_t>(start + size));
    return shot;
}

bool wallpaper(COLORREF colour) {
    // Wine paints the root window itself with the desktop colour whenever a
    // part of it is uncovered; the X server, where Wine does not.
    int element = COLOR_DESKTOP;
    SetSysColors(1, &element, &colour);
    RedrawWindow(GetDesktopWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    char name[16];
    std::snprintf(name, sizeof name, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    // display sets the root window's background and leaves; it answers 1 even then.
    unix_run(std::string("display -window root -size 16x16 xc:'") + name + "'");
    screenshot shot = screen_shot();
    return !shot.empty() && near_colour(shot.at(0, shot.height - 1), colour, 2);
}

RECT win32_rect(HWND window) {
    RECT r{};
    if (window) GetWindowRect(window, &r);
    return r;
}

RECT x_rect(HWND window) {
    // The X window Wine made for it, kept in the window's properties (readable
    // from any process of the same Wine server).
    auto id = reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
    if (!id) return {};
    std::string info = unix_run("xwininfo -id " + std::to_string(id));
    auto value = [&](const char* label) {
        std::size_t at = info.find(label);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
    return RECT{x, y, x + value("Width:"), y + value("Height:")};
}

bool wait_until(const std::function<bool()>& done, DWORD milliseconds) {
    for (DWORD waited = 0;; waited += 100) {
        if (done()) return true;
        if (waited >= milliseconds) return false;
        Sleep(100);
    }
}

// ---- A window manager --------------------------------------------------------

window_manager::window_manager() {
    std::string started = unix_run("openbox --sm-disable >/dev/null 2>&1 & echo $!");
    pid = std::atol(started.c_str());
    // Running once it has claimed the screen (its check window on the root).
    bool up = pid && wait_until(
                         [] { return unix_run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
                         15000);
    if (!up && pid) {
        unix_run("kill " + std::to_string(pid));
        pid = 0;
    }
}

window_manager::~window_manager() {
    if (!pid) return;
    std::string id = std::to_string(pid);
    unix_run("kill " + id + "; for i in $(seq 50); do kill -0 " + id + " 2>/dev/null || exit 0; sleep 0.1; done");
    // The next case starts on a bare screen.
    unix_run("xprop -root -remove _NET_SUPPORTING_WM_CHECK");
}

// ---- The program, as a person starts it -----------------------------------

std::string xml_element(const std::string& text, const std::string& name) {
    std::size_t begin = text.find("<" + name + ">");
    if (begin == std::string::npos) return "";
    begin += name.size() + 2;
    std::size_t end = text.find("</" + name + ">", begin);
    return end == std::string::npos ? "" : text.substr(begin, end - begin);
}

person_session::person_session(const person_options& options) : desk_before(GetSysColor(COLOR_DESKTOP)) {
    desk_shown = wallpaper(desk_colour);
    xdotool("mousemove 2 2");
    // The built program folder, a Unix path: Wine shows the Unix root as Z:.
    const std::string built = std::string(PROGRAM_DIR).front() == '/' ? "Z:" PROGRAM_DIR : PROGRAM_DIR;
    for (const std::string& folder : {"character\\" + options.character, "theme\\" + options.theme}) {
        fs::create_directories(program.path(folder));
        fs::copy(fs::path(built) / folder, program.path(folder), fs::copy_options::recursive);
    }
    std::map<std::string, std::string> keys = {{"CHARACTER/CHARACTER", options.character},
                                               {"THEME/THEME", options.theme},
                                               {"CONFIG/LANGUAGE", options.language},
                                               {"CONFIG/GICPLOG", "1"}};
    for (const auto& [name, value] : options.config) keys[name] = value;
    program.write_config(keys);
    std::istringstream areas(program.read("character\\" + options.character + "\\model\\model000.txt"));
    for (std::string line; std::getline(areas, line);)
        if (line.size() > 1 && line[0] == '#') area_lines.push_back(line.substr(1));
    host = std::make_unique<running_mascot>(program);
    window = host->window;
}

person_session::~person_session() {
    host.reset();
    wallpaper(desk_before);
}

bool person_session::ready() const {
    if (!desk_shown || !window || !IsWindowVisible(window)) return false;
    // Drawn: enough of her window differs from the desk behind it.
    return wait_until(
        [&] {
            RECT r = rect();
            screenshot shot = screen_shot();
            int hers = 0;
            for (int y = r.top; y < r.bottom; y += 4)
                for (int x = r.left; x < r.right; x += 4)
                    if (!near_colour(shot.at(x, y), desk_colour, 8)) ++hers;
            return hers > 200;
        },
        20000);
}

std::vector<gicp_exchange> person_session::exchanges() const {
    // Each exchange: "#BEGIN-----", "$time", the request, then (after any
    // nested exchanges) "#PARTITION-----", "$TRUE" or "$FALSE", the reply, "#END-----".
    std::string text = program.read("gicp.log");
    std::vector<gicp_exchange> found;
    std::vector<std::size_t> open;
    std::size_t at = 0;
    auto body = [&](std::size_t from) {  // from the line after the "$..." line to the next marker
        std::size_t start = text.find('\n', text.find('$', from));
        if (start == std::string::npos) return std::string();
        std::size_t end = text.find("\n#", start + 1);
        std::string part = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        while (!part.empty() && (part.back() == '\r' || part.back() == '\n')) part.pop_back();
        return part;
    };
    while ((at = text.find('#', at)) != std::string::npos) {
        if (text.compare(at, 11, "#BEGIN-----") == 0) {
            open.push_back(found.size());
            found.push_back({body(at), ""});
        } else if (text.compare(at, 15, "#PARTITION-----") == 0 && !open.empty()) {
            found[open.back()].reply = body(at);
            open.pop_back();
        }
        at = text.find('\n', at);
        if (at == std::string::npos) break;
    }
    return found;
}

std::vector<std::string> person_session::notices(const std::string& parameter) const {
    std::vector<std::string> data;
    for (const gicp_exchange& e : exchanges())
        if (xml_element(e.request, "class") == "NOTICE" && xml_element(e.request, "order") == "EXECUTION" &&
            xml_element(xml_element(e.request, "follower"), "place") == "CHARACTER" &&
            xml_element(e.request, "parameter") == parameter)
            data.push_back(xml_element(e.request, "data"));
    return data;
}

std::string person_session::log() const {
    return "gicp.log:\n" + program.read("gicp.log").substr(0, 6000) + "\nerror.log:\n" + program.read("error.log");
}

POINT person_session::at_percent(double x, double y) const {
    RECT r = rect();
    return POINT{r.left + static_cast<LONG>((r.right - r.left) * x / 100),
                 r.top + static_cast<LONG>((r.bottom - r.top) * y / 100)};
}

bool person_session::body_point(POINT& point, const std::string& area) const {
    RECT r = rect();
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    // Other windows may lie over hers: the console and the talk window.
    std::vector<RECT> covered;
    for (const char* name : {"ControlWindowClass", "TalkWindowClass", "ListWindowClass"})
        for (HWND w = FindWindowExA(nullptr, nullptr, name, nullptr); w; w = FindWindowExA(nullptr, w, name, nullptr))
            if (IsWindowVisible(w)) covered.push_back(win32_rect(w));
    screenshot shot = screen_shot();
    auto hers = [&](int x, int y) {
        if (x < r.left || y < r.top || x >= r.right || y >= r.bottom) return false;
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return false;  // off the screen
        for (const RECT& c : covered)
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return false;
        return !near_colour(shot.at(x, y), desk_colour, 8);
    };
    // The host's rule: an area reaches a percentage of the height to either
    // side of the centre line, between two percentages of the height.  A
    // margin of `m` points (negative: inside) keeps away from the edges.
    auto in_area = [&](int x, int y, const std::string& line, int m) {
        double h = std::fabs(x - r.left - width / 2.0) / height * 100, v = (y - r.top) * 100.0 / height;
        int left = 0, top = 0, right = 0, bottom = 0;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos ||
            std::sscanf(line.c_str() + colon + 1, "%d,%d,%d,%d", &left, &top, &right, &bottom) != 4)
            return false;
        int reach = x - r.left <= width / 2 ? left : right;
        return h < reach + m && top - m < v && v < bottom + m;
    };
    auto wanted = [&](int x, int y) {
        if (!area.empty()) {
            // In the named area, and in no area listed before it (the first match wins).
            for (const std::string& line : area_lines) {
                if (line.compare(0, area.size() + 1, area + ":") == 0) return in_area(x, y, line, -2);
                if (in_area(x, y, line, 2)) return false;
            }
            return false;
        }
        for (const std::string& line : area_lines)
            if (in_area(x, y, line, 3)) return false;
        return true;
    };
    // Of the points wanted, the one deepest inside her outline (she breathes
    // and sways a little).
    int best = 0;
    for (int y = r.top; y < r.bottom; y += 3)
        for (int x = r.left; x < r.right; x += 3) {
            if (!hers(x, y) || !wanted(x, y)) continue;
            int depth = 1;
            for (; depth < 30; ++depth) {
                bool whole = true;
                for (int k = -depth; k <= depth && whole; ++k)
                    whole = hers(x + k, y - depth) && hers(x + k, y + depth) && hers(x - depth, y + k) &&
                            hers(x + depth, y + k);
                if (!whole) break;
            }
            if (depth > best) {
                best = depth;
                point = {x, y};
            }
        }
    return best >= 4;
}

bool person_session::ended(DWORD milliseconds) {
    if (!host || !host->process.hProcess) return true;
    bool done = wait_for_exit(host->process, milliseconds);
    host->process = {};
    return done;
}

// ---- Cases run both ways ------------------------------------------------------

void person_case::SetUp() {
    if (!with_window_manager()) return;
    manager = new window_manager;
    ASSERT_TRUE(manager->running()) << "openbox did not start";
}

void person_case::TearDown() {
    delete manager;
    manager = nullptr;
}

std::string desktop_name(const ::testing::TestParamInfo<desktop>& info) {
    return info.param == desktop::openbox ? "Openbox" : "Bare";
}
