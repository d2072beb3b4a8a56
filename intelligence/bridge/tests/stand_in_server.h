// A stand-in for a language model server, on 127.0.0.1 only: it answers every
// connection with one canned reply (status, content type, body sent in pieces),
// or, when silent, reads the request and never answers.  It remembers the last
// request it received.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct canned_reply {
    int status = 200;
    std::string content_type = "application/json";
    std::vector<std::string> pieces;  // sent one after another, a little apart
    bool silent = false;              // read the request, answer nothing
    std::string headers;              // further header lines, each ending in CR LF (a redirect's Location)
};

class stand_in_server {
public:
    explicit stand_in_server(canned_reply reply);
    ~stand_in_server();
    int port() const { return port_; }
    std::string last_request();  // headers and body
    std::string last_body();
    int request_count();  // requests received so far
    // A port on which nothing listens (bound once, then closed).
    static int unused_port();

private:
    void serve();
    canned_reply reply_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    HANDLE stop_event_;
    std::mutex lock_;
    std::string request_;
    int count_ = 0;
    std::thread thread_;
};
