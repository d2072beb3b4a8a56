// Helpers shared by the utility library's tests: temporary folders and error.log.
#pragma once

#include <string>

// A fresh folder under the system's temporary folder, deleted with its contents
// when the object goes away.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool path_exists(const std::string& path);
void make_folder(const std::string& path);

// error.log beside the test executable.
std::string error_log_contents();
void error_log_clear();
