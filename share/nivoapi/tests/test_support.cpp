/*
 * Test helpers built on Win32 calls: temporary folders whose names join the process id and an
 * atomic counter, cleared before use and removed with their contents when the object is destroyed.
 * Files are written and read as raw bytes, and the error.log helpers find that file through
 * error_log_path.
 */
#include "test_support.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "nivoapi_memory.h"

namespace {

// Removes files and subfolders depth first and then the folder itself, skipping the "." and ".."
// entries. Results are not checked, so anything left behind keeps its folder in place.
void remove_tree(const std::string& path) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(child);
            else DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace

temp_folder::temp_folder() {
    static std::atomic<int> counter{0};
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "nivo_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
    if (!path_.empty() && path_.back() == '\\') path_.pop_back();
    // A leftover folder of the same name from an earlier run is cleared before the new one is
    // created.
    remove_tree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
}

temp_folder::~temp_folder() { remove_tree(path_); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool path_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

std::string error_log_contents() {
    char path[MAX_PATH + 16];
    error_log_path(path, sizeof path);
    return read_file(path);
}

void error_log_clear() {
    char path[MAX_PATH + 16];
    error_log_path(path, sizeof path);
    DeleteFileA(path);
}
