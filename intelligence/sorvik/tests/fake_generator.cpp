// A stand-in for the outside text generator, built with the tests.  It finds
// its exchange files beside itself (input.txt, output.txt) and does what its
// arguments say:
//   --sleep MS      wait first
//   --answer TEXT   write "TEXT\nsecond line\n" to output.txt
//   --nothing       leave output.txt alone
//   --echo          answer with the first 40 bytes of input.txt
//   --echo-tail     answer with the typed line of the messages file's "user"
//   --env           append the NIVO_EXTERNAL_* variables to runs.txt
// Every run appends its argument line to runs.txt.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    char folder[MAX_PATH];
    GetModuleFileNameA(nullptr, folder, MAX_PATH);
    *std::strrchr(folder, '\\') = 0;
    std::string base = folder;
    if (std::FILE* runs = std::fopen((base + "\\runs.txt").c_str(), "a")) {
        std::fprintf(runs, "[%s]\n", GetCommandLineA());
        std::fclose(runs);
    }
    std::string answer;
    bool write = true, echo = false, echo_tail = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--sleep" && i + 1 < argc) Sleep(static_cast<DWORD>(std::atoi(argv[++i])));
        else if (arg == "--answer" && i + 1 < argc) answer = argv[++i];
        else if (arg == "--nothing") write = false;
        else if (arg == "--echo") echo = true;
        else if (arg == "--echo-tail") echo_tail = true;
        else if (arg == "--env") {
            if (std::FILE* runs = std::fopen((base + "\\runs.txt").c_str(), "a")) {
                for (const char* name : {"NIVO_EXTERNAL_INPUT", "NIVO_EXTERNAL_OUTPUT", "NIVO_EXTERNAL_MESSAGES"})
                    std::fprintf(runs, "%s=%s\n", name, std::getenv(name) ? std::getenv(name) : "");
                std::fclose(runs);
            }
        }
    }
    if (echo) {
        std::FILE* in = std::fopen((base + "\\input.txt").c_str(), "rb");
        char buffer[41] = {};
        if (in) {
            std::fread(buffer, 1, 40, in);
            std::fclose(in);
        }
        answer = buffer;
    }
    if (echo_tail) {
        // The value of "user" in the messages file (plain words in these tests).
        std::FILE* in = std::fopen((base + "\\input.messages.json").c_str(), "rb");
        char buffer[4096] = {};
        if (in) {
            std::fread(buffer, 1, sizeof buffer - 1, in);
            std::fclose(in);
        }
        std::string parts = buffer;
        std::size_t at = parts.find("\"user\":\"");
        if (at != std::string::npos) answer = parts.substr(at + 8, parts.find('"', at + 8) - at - 8);
    }
    if (!write) return 0;
    std::FILE* out = std::fopen((base + "\\output.txt").c_str(), "wb");
    if (!out) return 1;
    std::fprintf(out, "%s\nsecond line\n", answer.c_str());
    std::fclose(out);
    return 0;
}
