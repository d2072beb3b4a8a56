// A test host for the real character.dll: a temporary character folder with
// the engine copied in as character.dll, the four host callbacks (allocation
// through the test program's own tracked allocator, a communication entry that
// records every request and answers it, a status entry), and helpers that
// send the engine GICP notices as the host would.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "nivoapi_gicp.h"

struct recorded_request {
    std::string text;
    DWORD thread;
    std::string witchcraft() const;
    std::string element(const char* name) const;  // first element of that name inside incantation
};

class test_host {
public:
    explicit test_host(const std::string& character_name = "test");
    ~test_host();

    const std::string& folder() const { return folder_; }
    void write(const std::string& relative, const std::string& content);
    std::string read(const std::string& relative) const;
    // A script file: items are {attribute, script}.
    void script(int number, const char* parameter, const std::vector<std::pair<std::string, std::string>>& items);

    bool start();  // LoadLibrary + load(1)
    int stop();    // load(2) + FreeLibrary
    int load_kind(int kind);
    void set_clock(long long seconds);

    // Sends a request envelope; returns the reply's incantation.
    std::string request(const char* witchcraft, const std::string& incantation);
    std::string notice(const char* parameter, const std::string& data, const std::string& userdata = "",
                       const char* information = "NOTICE");
    static std::string result_of(const std::string& reply);

    std::vector<recorded_request> requests();  // and forget them
    std::vector<recorded_request> talks();     // TALK EXECUTION only, and forget all
    std::vector<std::string> statuses;
    std::string break_reply = "<result>OK</result><status>HALT</status>";

    static test_host* current;
    std::mutex lock;
    std::vector<recorded_request> recorded;

private:
    std::string folder_;
    HMODULE module_ = nullptr;
    int (*communication_)(char**, int*) = nullptr;
};

// Local time helpers for setting the engine's clock.
long long local_seconds(int year, int month, int day, int hour, int minute);
