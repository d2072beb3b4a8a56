/*
 * Locates and reads the files that belong to a model. Paths stay UTF-8 strings throughout and
 * become std::filesystem paths only at the boundary. find_entry does a case-insensitive lookup
 * inside one folder. find_motion_files probes numbered motion names with it. resolve_model_file
 * walks a relative path one component at a time through it, so every folder along the way, and not
 * just the last name, may differ in case from what is on disk.
 */
#include "modelkit_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "modelkit_text.h"

namespace fs = std::filesystem;

namespace modelkit {

namespace {

// Paths travel as UTF-8 std::string; std::filesystem wants char8_t for that.
fs::path to_path(const std::string& utf8) {
    // Reinterpreting the bytes as char8_t makes std::filesystem read them as UTF-8 rather than in
    // the narrow system encoding.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The entry of folder whose name equals name ignoring case (an exact match first).
bool find_entry(const fs::path& folder, const std::string& name, fs::path& found) {
    std::error_code ec;
    fs::path exact = folder / to_path(name);
    // An exact hit avoids listing the folder; an error from exists or from the iterator counts the
    // same as not found.
    if (fs::exists(exact, ec)) {
        found = exact;
        return true;
    }
    // The scan ends at the first iteration error; when several case variants exist, the one the
    // iterator yields first wins.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (equals_nocase(to_utf8(it->path().filename()), name)) {
            found = it->path();
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<motion_file> find_motion_files(const std::string& model_path) {
    std::vector<motion_file> files;
    fs::path model = to_path(model_path);
    fs::path folder = model.parent_path().empty() ? fs::path(".") : model.parent_path();
    std::string stem = to_utf8(model.stem());
    // Example: stem "model" tries model000.vmd, then model000L.vmd, then model001.vmd; if neither
    // form of 002 exists, the search stops there even when 003 exists.
    for (int n = 0; n < 1000; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", n);
        fs::path found;
        if (find_entry(folder, stem + number + ".vmd", found)) {
            files.push_back({n, to_utf8(found), false});
        } else if (find_entry(folder, stem + number + "L.vmd", found)) {
            files.push_back({n, to_utf8(found), true});
        } else {
            break;
        }
    }
    return files;
}

std::string resolve_model_file(const std::string& model_path, const std::string& relative) {
    if (relative.empty()) return {};
    fs::path current = to_path(model_path).parent_path();
    if (current.empty()) current = ".";
    std::string part;
    auto step = [&]() {
        // Empty parts come from doubled, leading or trailing separators and are skipped like ".".
        if (part.empty() || part == ".") return true;
        if (part == "..") {
            // ".." is appended, not resolved, so it also works when current is a relative path
            // such as ".".
            current = current / "..";
            return true;
        }
        fs::path found;
        if (!find_entry(current, part, found)) return false;
        current = found;
        return true;
    };
    for (char c : relative) {
        if (c == '\\' || c == '/') {
            if (!step()) return {};
            part.clear();
        } else {
            part += c;
        }
    }
    if (!step()) return {};
    std::error_code ec;
    // Only an existing regular file counts; a path that ends at a folder gives "".
    return fs::is_regular_file(current, ec) ? to_utf8(current) : std::string();
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error, std::size_t limit) {
    std::ifstream in(to_path(path), std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 when the size cannot be found, which is refused just like a file over the
    // limit.
    if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
        error = "file too large: " + path;
        return false;
    }
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace modelkit
