#include "program_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "modelkit_writer.h"

namespace fs = std::filesystem;
using namespace modelkit;

namespace {

// A small 24-bit BMP of one colour.
std::string bmp(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    int row = (w * 3 + 3) / 4 * 4;
    std::string data(static_cast<std::size_t>(row * h), '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            data[static_cast<std::size_t>(y * row + x * 3)] = static_cast<char>(b);
            data[static_cast<std::size_t>(y * row + x * 3 + 1)] = static_cast<char>(g);
            data[static_cast<std::size_t>(y * row + x * 3 + 2)] = static_cast<char>(r);
        }
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "BM" + u32(54 + static_cast<std::uint32_t>(data.size())) + u32(0) + u32(54) + u32(40) + u32(w) + u32(h) + u16(1) +
           u16(24) + u32(0) + u32(static_cast<std::uint32_t>(data.size())) + u32(2835) + u32(2835) + u32(0) + u32(0) + data;
}

// A flat orange figure 6 wide and 16 tall standing on y = 0, facing the
// camera, on one bone; motion 0 slides it from x = -3 to x = 3 and back.
model_data figure() {
    model_data m;
    m.format = "PMX";
    m.version = 2.0f;
    m.name = "figure";
    bone root;
    root.name = "センター";
    root.flags |= bone_movable;
    m.bones.push_back(root);
    const float corners[4][2] = {{-3, 0}, {3, 0}, {3, 16}, {-3, 16}};
    for (auto& c : corners) {
        vertex v;
        v.position = {c[0], c[1], 0};
        v.normal = {0, 0, -1};
        v.bones[0] = 0;
        m.vertices.push_back(v);
    }
    m.indices = {3, 2, 1, 3, 1, 0};
    material mat;
    mat.name = "body";
    mat.diffuse = {1.0f, 0.5f, 0.1f, 1};
    mat.ambient = {0.4f, 0.2f, 0.05f};
    mat.flags = material_double_sided;
    mat.index_count = 6;
    m.materials.push_back(mat);
    return m;
}

motion_data slide() {
    motion_data motion;
    bone_track track{"センター", false, {}};
    for (auto [frame, x] : {std::pair<std::uint32_t, float>{0, -3}, {30, 3}, {60, -3}}) {
        bone_keyframe key;
        key.frame = frame;
        key.translation = {x, 0, 0};
        track.keys.push_back(key);
    }
    motion.bones.push_back(track);
    motion.last_frame = 60;
    return motion;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

program_fixture::program_fixture() {
    static int counter = 0;
    folder = (fs::temp_directory_path() / ("nivo_program_" + std::to_string(GetCurrentProcessId()) + "_" +
                                           std::to_string(counter++)))
                 .string();
    fs::remove_all(folder);
    fs::create_directories(folder + "\\language");
    fs::copy_file(MASCOT_EXE, folder + "\\mascot.exe");
    for (const char* file : {"english.xml", "japanese.xml"})
        fs::copy_file(std::string(LANGUAGE_DIR) + "/" + file, folder + "\\language\\" + file);
}

program_fixture::~program_fixture() {
    std::error_code ec;
    for (int i = 0; i < 20 && fs::exists(folder, ec); ++i) {
        fs::remove_all(folder, ec);
        if (ec) Sleep(100);
    }
}

void program_fixture::write(const std::string& relative, const std::string& content) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << content;
}

std::string program_fixture::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool program_fixture::exists(const std::string& relative) const { return fs::exists(path(relative)); }

void program_fixture::write_theme(const std::string& name, bool with_ok) const {
    std::string base = "theme\\" + name + "\\";
    write(base + "document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document><information><name>Test theme</name><version>1</version>"
          "<craftsman>tests</craftsman><comment>one\\ntwo</comment></information><configuration><theme><designs>"
          "<design label=\"text\"><color><red>10</red><green>20</green><blue>30</blue></color></design>"
          "<design label=\"key\"><color><red>255</red><green>0</green><blue>255</blue></color></design>"
          "</designs><positions><position label=\"scale\">150</position>"
          "<position label=\"client\"><rect><left>4</left><top>5</top><right>6</right><bottom>7</bottom></rect></position>"
          "</positions></theme></configuration></document>\r\n");
    write(base + "background.bmp", bmp(16, 16, 250, 240, 200));
    write(base + "menu.bmp", bmp(8, 8, 0, 0, 200));
    if (with_ok) write(base + "ok.bmp", bmp(8, 8, 0, 200, 0));
}

void program_fixture::write_character(const std::string& name) const {
    std::string base = "character\\" + name + "\\";
    fs::create_directories(path(base + "model"));
    fs::copy_file(SORVIK_DLL, path(base + "character.dll"));
    write_bytes(path(base + "model\\model.pmx"), write_pmx(figure()));
    write_bytes(path(base + "model\\model000.vmd"), write_vmd(slide()));
    write(base + "model\\model.txt",
          "\xEF\xBB\xBF; the test figure\r\n@CAMERA:0,8,-30,0,8,0\r\n@MODEL:0,0,0,0,0,0\r\n@BACKGROUND:1,1,1\r\n"
          "#everyday:LOOP,0\r\n");
    write(base + "model\\model000.txt", "#FACE:10,0,10,40\r\n#BODY:20,40,20,100\r\n");
    write(base + "document.xml", "<information><name>Test figure</name><craftsman>tests</craftsman><comment>c</comment></information>");
}

void program_fixture::write_config(const std::map<std::string, std::string>& keys) const {
    for (const auto& [name, value] : keys) {
        std::size_t slash = name.find('/');
        WritePrivateProfileStringA(name.substr(0, slash).c_str(), name.substr(slash + 1).c_str(), value.c_str(),
                                   path("config.ini").c_str());
    }
}

PROCESS_INFORMATION program_fixture::start() const {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + path("mascot.exe") + "\"";
    CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process);
    return process;
}

HWND wait_for_mascot_window(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND window = FindWindowA("NivoMascotSystem", nullptr);
        if (window && IsWindowVisible(window)) return window;
        Sleep(50);
    }
    return nullptr;
}

bool wait_for_exit(const PROCESS_INFORMATION& process, DWORD milliseconds) {
    if (!process.hProcess) return false;
    bool ended = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ended;
}
