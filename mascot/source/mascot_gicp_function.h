// The FUNCTION class: the orders every place offers gathered into one list,
// the parameters of a chosen order, and executing an order at its place.
#pragma once

#include <string>
#include <vector>

enum function_place { place_mascot = 1, place_character = 2, place_option = 3, place_network = 4 };
enum function_list_type { list_order = 1, list_param = 2 };

struct function_entry {
    int place = 0;
    std::string name;    // at most 255 bytes
    std::string source;  // the option's identity, the peer's address, or empty
};

struct function_state {
    function_entry selected;
    int type = 0;
    std::vector<function_entry> items;
    std::vector<int> matches;  // one flag per item for the input line
};

int function_list_clear(function_state& list);
struct mascot_system;
int function_list_build(mascot_system* s, int kind, const std::string& order, function_state& list);
int function_list_ask(int place, const std::string& source, int type, const std::string& order, function_state& list);
int function_list_read(const char* reply, int type, int place, const std::string& source, function_state& list);
int function_execute(int place, const std::string& source, const std::string& order, const std::string& param,
                     std::string& userdata);
int function_list_request(mascot_system* s, char** buffer, int* size);
int function_request(mascot_system* s, char** buffer, int* size);
