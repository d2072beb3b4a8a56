// Option programs: plug-ins in folders of the program's option folder, their
// list with order and enabled flags in config.ini (section OPTION), and
// starting, stopping, adding, removing, enabling and disabling them.
//
// Threads: user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "mascot_system.h"

enum option_kind { option_start_all = 1, option_stop_all = 2, option_scan = 3, option_save_release = 4 };
int control_option(int kind, mascot_system* system);
enum option_edit_kind { option_add = 1, option_delete = 2 };
int control_option_edit(int kind, const char* folder, mascot_system* system);
enum option_switch_kind { option_enable = 7, option_disable = 8 };
int control_option_switch(int kind, mascot_option* option, mascot_system* system);
int control_option_reorder(const std::vector<std::string>& folders, mascot_system* system);

int option_config_flag(const char* folder, const mascot_system* system);
int option_shipped_flag(const char* folder, const mascot_system* system);
void option_config_order(mascot_system* system);
void option_config_save(const mascot_system* system);

// Routing and broadcasts: the library of the first enabled option whose
// identity equals the name (ignoring case), and the enabled identities in order.
HMODULE control_option_library(const mascot_system* system, const char* identity);
std::vector<std::string> control_option_identities(const mascot_system* system);
