// The shipped local API option is switched off until the user switches it on;
// other options start switched on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "mascot_control_option.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

// Copies the option's DLL and document into option\localapi; fs::copy_file throws if a target
// already exists, so call this once per fresh fixture.
void install_local_api(const program_fixture& program) {
    fs::create_directories(program.path("option\\localapi"));
    fs::copy_file(LOCALAPI_DLL, program.path("option\\localapi\\option.dll"));
    fs::copy_file(LOCALAPI_DOCUMENT, program.path("option\\localapi\\document.xml"));
}

}  // namespace

TEST(LocalApi, ShippedSwitchedOffUntilTheUserSwitchesItOn) {
    program_fixture program;
    install_local_api(program);
    mascot_system system{};
    // The program folder is what points option_config_flag at this fixture's option files and
    // config.ini.
    std::strcpy(system.program_folder, program.folder.c_str());
    EXPECT_EQ(option_config_flag("localapi", &system), 0) << "off as shipped";
    // A bare document and no config.ini entry show the default other options get.
    program.write("option\\plain\\document.xml", "<configuration><identity>Plain</identity></configuration>");
    EXPECT_EQ(option_config_flag("plain", &system), 1) << "other options start switched on";
    // The user's entry "localapi,1" overrides the shipped off state on the next query.
    program.write("config.ini", "[OPTION]\r\nOPTION[0]=localapi,1\r\n");
    EXPECT_EQ(option_config_flag("localapi", &system), 1) << "the user's choice wins";
}
