// Reading gicp.log for the debug page: the records, the list of exchanges
// (newest on top) and the "GICP Log" dialog that shows one record in full.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct mascot_system;

// One exchange as the list shows it.  The texts stay UTF-8 as the log holds
// them; record is the whole record from "#BEGIN" up to its "#END".
struct gicp_log_entry {
    std::string record;
    bool accepted;
    std::string time, master, follower, witchcraft;
    std::string event;  // the request's event parameter (CLICK, START, ...), when it has one
};

// The list's columns of an entry, as people read them: a place with its
// detail ("OPTION (localapi)"), a class with its order and, for an event, the
// event ("NOTICE EXECUTION: CLICK") rather than the raw XML.
struct gicp_log_row {
    std::string master, follower, witchcraft;
};
gicp_log_row gicp_log_row_of(const gicp_log_entry& entry);

// The records of a log text in file order.  Records without a partition or
// without master, follower or witchcraft are skipped; a "#BEGIN" without a
// later "#END" ends the reading.  Each skip is reported.
std::vector<gicp_log_entry> gicp_log_read(const std::string& log);

// The parts the "GICP Log" dialog shows; false when the record lacks the line
// ends or the partition they are found by.
struct gicp_record_parts {
    std::string request, status, reply;
};
bool gicp_record_split(const std::string& record, gicp_record_parts* parts);

// The list control of the debug page: columns, icons 210 and 211, and rows.
void gicp_list_prepare(HWND list, const mascot_system* s);
// Column captions from the language (group 4104, text 1754).
void gicp_list_captions(HWND list, const mascot_system* s);
void gicp_list_fill(HWND list, const char* program_folder);
void gicp_list_clear(HWND list);
// Opens the "GICP Log" dialog for the row (modal), in the interface's language.
void gicp_list_show_record(HWND owner, HWND list, int row, const mascot_system* s);
// The "GICP Tester" dialog (modal, module mascot_sheet_tester), in the interface's language.
void gicp_tester_open(HWND owner, const mascot_system* s);
// The tester's ready-made request.
std::string gicp_tester_request();
