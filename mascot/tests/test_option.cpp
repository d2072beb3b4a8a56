// An option program for the tests: it records every message it receives, one
// line each, into received.txt in the program folder (shared by all test
// options, so the order of deliveries across them shows), and answers OK.  A
// notice whose data holds <ask>TEXT</ask> makes it send TEXT (a whole
// envelope) to the host and record the reply's result.  A functions.txt in
// its folder ("ORDER=param,param" lines) makes it offer those orders.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "nivoapi_gicp.h"
#include "nivoapi_xml.h"

namespace {

std::string folder;
std::string identity;

std::string between(const std::string& text, const char* open, const char* close) {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, open, close)) return {};
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

void record(const std::string& line) {
    std::string path = folder + "\\..\\..\\received.txt";
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s %s\n", identity.c_str(), line.c_str());
        std::fclose(f);
    }
}

std::string read_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

void write_text(const std::string& path, const std::string& text) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// Sends a whole envelope to the host; records the result and returns the reply.
std::string ask_host(const std::string& envelope) {
    int n = static_cast<int>(envelope.size()) + 2;
    char* out = gicp_malloc(n, "option", __FILE__, __LINE__);
    std::memcpy(out, envelope.c_str(), envelope.size() + 1);
    int out_size = n;
    gicp_communicate(&out, &out_size);
    std::string reply = out ? out : "";
    record("asked: " + between(reply, "<result>", "</result>"));
    if (out) gicp_free(out, "option", __FILE__, __LINE__);
    return reply;
}

// Sends the envelopes of a text (separated by "----" lines) one by one, each
// reply kept in askedN.txt (N from 1 for each text).
void ask_all(const std::string& all) {
    int n = 0;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find("\r\n----\r\n", at);
        std::string envelope = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? all.size() : end + 8;
        write_text(folder + "\\asked" + std::to_string(++n) + ".txt", ask_host(envelope));
    }
}

// The items of functions.txt: the orders, or the parameters of one order.
std::string offered_items(const std::string& type, const std::string& order) {
    std::FILE* f = std::fopen((folder + "\\functions.txt").c_str(), "rb");
    if (!f) return {};
    std::string items;
    int n = 0;
    char text[512];
    while (std::fgets(text, sizeof text, f)) {
        std::string line = text;
        line.erase(line.find_last_not_of("\r\n") + 1);
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto add = [&](const std::string& name) {
            items += "<item no=\"" + std::to_string(++n) + "\">" + name + "</item>";
        };
        if (type == "ORDER") {
            add(line.substr(0, equals));
        } else if (line.substr(0, equals) == order) {
            for (std::size_t at = equals + 1, comma; at <= line.size(); at = comma + 1) {
                comma = line.find(',', at);
                if (comma == std::string::npos) comma = line.size();
                add(line.substr(at, comma - at));
            }
        }
    }
    std::fclose(f);
    return items;
}

}  // namespace

extern "C" __declspec(dllexport) int load(int kind, const char* where, int, gicp_malloc_entry m, gicp_free_entry f,
                                          gicp_communication_entry c, gicp_status_entry s) {
    if (kind == 1) {
        folder = where;
        identity = folder.substr(folder.find_last_of('\\') + 1);
        gicp_setup(m, f, c, s);
        record("load 1");
    } else if (kind == 2) {
        record("load 2");
    }
    return 1;
}

extern "C" __declspec(dllexport) int communication(char** buffer, int* size) {
    std::string request = *buffer;
    std::string witchcraft = between(request, "<witchcraft>", "</witchcraft>");
    std::string event = between(between(request, "<incantation>", "</incantation>"), "<event>", "</event>");
    std::string master = between(between(request, "<master>", "</master>"), "<place>", "</place>");
    std::string line = witchcraft + " " + between(event, "<parameter>", "</parameter>") + " from " + master;
    // What the user typed at the input line: the order and its parameter, or free words.
    std::string incantation = between(request, "<incantation>", "</incantation>");
    if (witchcraft.find("FUNCTION") != std::string::npos && !between(incantation, "<param>", "</param>").empty())
        line += " order=" + between(incantation, "<order>", "</order>") +
                " param=" + between(incantation, "<param>", "</param>");
    if (!between(incantation, "<word>", "</word>").empty())
        line += " word=" + between(incantation, "<word>", "</word>");
    record(line);
    std::string ask = between(request, "<ask>", "</ask>");
    gicp_free(*buffer, "option", __FILE__, __LINE__);
    if (!ask.empty()) ask_host(ask);
    // FUNCTION EXECUTION of ASK: the envelopes in the named file of the folder
    // (separated by "----" lines) are sent one by one, each reply kept in askedN.txt.
    if (witchcraft.find("EXECUTION") != std::string::npos && between(incantation, "<order>", "</order>") == "ASK")
        ask_all(read_text(folder + "\\" + between(incantation, "<param>", "</param>")));
    // A plug-in that answers from inside a call: on_KEY.txt is sent every time
    // a notice of parameter KEY (or GETFUNCTION) arrives, once_KEY.txt only
    // the first time.
    std::string key = witchcraft.find("GETFUNCTION") != std::string::npos
                          ? "GETFUNCTION"
                          : between(event, "<parameter>", "</parameter>");
    if (!key.empty()) {
        ask_all(read_text(folder + "\\on_" + key + ".txt"));
        std::string once = folder + "\\once_" + key + ".txt";
        std::string text = read_text(once);
        if (!text.empty()) {
            DeleteFileA(once.c_str());
            ask_all(text);
        }
    }
    std::string reply = "<result>OK</result>";
    if (witchcraft.find("GETFUNCTION") != std::string::npos) {
        std::string items =
            offered_items(between(incantation, "<type>", "</type>"), between(incantation, "<order>", "</order>"));
        if (!items.empty()) reply += "<function><items>" + items + "</items></function>";
    }
    *buffer = gicp_build_reply(reply.c_str(), size, "option", __FILE__, __LINE__);
    return 1;
}
