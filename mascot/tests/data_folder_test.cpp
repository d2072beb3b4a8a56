// Where the host writes: the program folder when it can, else a folder of the
// same layout in the user's application data, said in error.log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "mascot_character.h"
#include "mascot_data_file.h"
#include "mascot_data_folder.h"
#include "mascot_gicp_log.h"
#include "mascot_system.h"
#include "nivoapi_memory.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

// Tests run with rights that can write anywhere, so the program folder is
// declared read-only to the host instead.
std::string read_only_folder;
bool writable_except_program_folder(const char* folder) {
    return read_only_folder != folder && folder_can_write(folder);
}

std::string file_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

TEST(DataFolder, AReadOnlyProgramFolderLeadsToThePerUserFolder) {
    char per_user[MAX_PATH];
    ASSERT_TRUE(data_folder_per_user(per_user, sizeof per_user));
    std::error_code ec;
    fs::remove_all(per_user, ec);

    program_fixture program;
    program.write("config.ini", "[CONFIG]\r\nTOPMOST=0\r\n");
    mascot_system system{};
    std::strcpy(system.program_folder, program.folder.c_str());
    read_only_folder = program.folder;
    ASSERT_TRUE(data_folder_choose(&system, writable_except_program_folder));
    EXPECT_STREQ(system.data_folder, per_user);

    // The settings the program folder came with are the starting point.
    ASSERT_TRUE(config_file_read(&system));
    EXPECT_EQ(system.topmost, 0);
    system.mascot_x = 321;
    ASSERT_TRUE(config_file_write(&system));
    EXPECT_NE(file_text(std::string(per_user) + "\\config.ini").find("MASCOT_X=321"), std::string::npos);
    EXPECT_EQ(program.read("config.ini").find("MASCOT_X"), std::string::npos) << "the program folder is left alone";

    // The usage record and gicp.log follow; error.log says where they went.
    std::strcpy(system.character, "test");
    EXPECT_TRUE(character_record(record_count, "test", &system));
    EXPECT_NE(file_text(std::string(per_user) + "\\character\\test\\config.ini").find("COUNT=1"), std::string::npos);
    EXPECT_TRUE(gicp_log_start(data_folder_of(&system)));
    EXPECT_TRUE(fs::exists(std::string(per_user) + "\\gicp.log"));
    std::string log = file_text(std::string(per_user) + "\\error.log");
    EXPECT_NE(log.find("cannot be written: settings and logs are kept in " + std::string(per_user)), std::string::npos)
        << log;
    EXPECT_FALSE(program.exists("error.log"));
    error_log_set_folder("");

    // A second start keeps the user's own settings rather than the shipped ones.
    program.write("config.ini", "[STATUS]\r\nMASCOT_X=5\r\n");
    mascot_system again{};
    std::strcpy(again.program_folder, program.folder.c_str());
    ASSERT_TRUE(data_folder_choose(&again, writable_except_program_folder));
    ASSERT_TRUE(config_file_read(&again));
    EXPECT_EQ(again.mascot_x, 321);
    error_log_set_folder("");
    fs::remove_all(per_user, ec);

    // A writable program folder is used as it is (portable use).
    mascot_system portable{};
    std::strcpy(portable.program_folder, program.folder.c_str());
    ASSERT_TRUE(data_folder_choose(&portable));
    EXPECT_STREQ(portable.data_folder, program.folder.c_str());
    EXPECT_FALSE(fs::exists(per_user)) << "nothing made in the user's folder";
    read_only_folder.clear();
}
