/*
 * Runs the real engine DLL inside a test process. The constructor makes a fresh temporary
 * character folder and copies the engine into it as character.dll, and write and script fill that
 * folder. start loads the library, finds its communication export and calls load with kind 1, the
 * folder and the four host entries; request and notice then send envelopes through communication,
 * and stop calls load with kind 2 and unloads. The host entries are plain C functions with no
 * context argument, so they reach the host through the static current pointer, and a mutex guards
 * the requests and statuses they share with the test.
 */
#include "test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

namespace fs = std::filesystem;

// Set by the constructor and by start, and cleared by the destructor only while it still names
// that host; the entries dereference it unchecked.
test_host* test_host::current = nullptr;

namespace {

// Engine blocks go through the test program's memory_malloc and memory_free, the same pair request
// uses for the envelopes it hands over.
extern "C" void* host_malloci(int size, const char* unit, const char* file, int line) {
    return memory_malloc(static_cast<std::uint64_t>(static_cast<std::int64_t>(size)), unit, file, line);
}

extern "C" int host_freei(void* block, const char* unit, const char* file, int line) {
    memory_free(block, unit, file, line, 1);  // bad releases reach error.log
    return 1;
}

// The size from the measuring call includes the terminator, so dropping the last character leaves
// exactly the formatted text.
std::string reply_envelope(const std::string& incantation) {
    int n =
        gicp_format(nullptr, 0, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, incantation.c_str());
    std::string text(static_cast<std::size_t>(n), '\0');
    gicp_format(text.data(), n, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, incantation.c_str());
    text.resize(static_cast<std::size_t>(n - 1));
    return text;
}

extern "C" int host_communication(char** buffer, int* size) {
    test_host* host = test_host::current;
    // The sender's thread id is kept with the text so a test can check which thread a request came
    // from.
    recorded_request r{*buffer ? *buffer : "", GetCurrentThreadId()};
    std::string answer = "<result>OK</result>";
    {
        // Choosing the answer and recording happen under one lock, so requests() sees each request
        // whole and only once.
        std::lock_guard<std::mutex> hold(host->lock);
        if (r.witchcraft() == "<class>TALK</class><order>BREAK</order>") answer = host->break_reply;
        host->recorded.push_back(r);
    }
    // The engine's buffer is released and replaced by a new block holding the reply; size counts
    // the terminator, so a 2-character reply reports 3.
    host_freei(*buffer, "host", __FILE__, __LINE__);
    std::string reply = reply_envelope(answer);
    *buffer = static_cast<char*>(host_malloci(static_cast<int>(reply.size()) + 1, "host", __FILE__, __LINE__));
    std::memcpy(*buffer, reply.c_str(), reply.size() + 1);
    *size = static_cast<int>(reply.size()) + 1;
    return 1;
}

extern "C" int host_status(const char* text) {
    std::lock_guard<std::mutex> hold(test_host::current->lock);
    test_host::current->statuses.push_back(text);
    return 1;
}

std::string range_text(const xml_range& r) {
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

}  // namespace

std::string recorded_request::witchcraft() const {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, "<witchcraft>", "</witchcraft>")) return {};
    return range_text(r);
}

std::string recorded_request::element(const char* name) const {
    xml_range r;
    // The search is confined to the incantation first, so a same-named element elsewhere in the
    // envelope is ignored.
    std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, "<incantation>", "</incantation>") ||
        !xml_range_narrow(&r, open.c_str(), close.c_str()))
        return {};
    return range_text(r);
}

test_host::test_host(const std::string& character_name) {
    static int counter = 0;
    // The process id plus a per-process counter keep two hosts from sharing a folder; remove_all
    // then clears any leftover of that name so copy_file, which fails on an existing target, can
    // succeed.
    folder_ = (fs::temp_directory_path() / ("sorvik_" + std::to_string(GetCurrentProcessId()) + "_" +
                                            std::to_string(counter++) + "_" + character_name))
                  .string();
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "\\scripts");
    fs::create_directories(folder_ + "\\external");
    fs::copy_file(SORVIK_DLL, folder_ + "\\character.dll");
    current = this;
}

test_host::~test_host() {
    // A host destroyed while still loaded calls load(2) first; removal errors are swallowed so the
    // destructor never throws.
    if (module_) stop();
    std::error_code ec;
    fs::remove_all(folder_, ec);
    if (current == this) current = nullptr;
}

void test_host::write(const std::string& relative, const std::string& content) {
    // Binary mode keeps CRLF as written; only scripts and external exist, so a deeper relative
    // path needs its folder made first.
    std::ofstream(folder_ + "\\" + relative, std::ios::binary) << content;
}

std::string test_host::read(const std::string& relative) const {
    std::ifstream in(folder_ + "\\" + relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void test_host::script(int number, const char* parameter,
                       const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sorvik>\r\n<event><information>NOTICE</information>"
        "<parameter>" +
        std::string(parameter) + "</parameter></event>\r\n<items>\r\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "<item no=\"" + std::to_string(i + 1) + "\"><attribute>" + items[i].first + "</attribute><script>" +
                items[i].second + "</script></item>\r\n";
    text += "</items>\r\n</sorvik>\r\n";
    char name[40];
    // Number 7 becomes scripts\script007.xml; the text is built the way memory_script builds it.
    std::snprintf(name, sizeof name, "scripts\\script%03d.xml", number);
    write(name, text);
}

bool test_host::start() {
    // current is set again so this host answers the entries even if another was constructed after
    // it.
    current = this;
    module_ = LoadLibraryA((folder_ + "\\character.dll").c_str());
    if (!module_) return false;
    communication_ =
        reinterpret_cast<int (*)(char**, int*)>(reinterpret_cast<void*>(GetProcAddress(module_, "communication")));
    // Succeeds only when the communication export exists and load(1) answers 1.
    return communication_ && load_kind(1) == 1;
}

int test_host::load_kind(int kind) {
    auto load = reinterpret_cast<gicp_load_entry>(reinterpret_cast<void*>(GetProcAddress(module_, "load")));
    // Only kind 1 hands over the folder and the host entries; every other kind passes nulls.
    if (kind == 1) return load(1, folder_.c_str(), 0, host_malloci, host_freei, host_communication, host_status);
    return load(kind, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}

int test_host::stop() {
    // load(2) runs while the library is still mapped, and module_ is cleared so the destructor
    // does not stop it twice.
    int result = load_kind(2);
    FreeLibrary(module_);
    module_ = nullptr;
    return result;
}

void test_host::set_clock(long long seconds) {
    // Only the engine's test build (character_testing.dll) has this export.
    auto set = reinterpret_cast<void (*)(long long)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "sorvik_clock_override")));
    if (set) set(seconds);
    else ADD_FAILURE() << "the engine under test has no clock seam: is it the test build?";
}

std::string test_host::request(const char* witchcraft, const std::string& incantation) {
    int n = gicp_format(nullptr, 0, GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, witchcraft, incantation.c_str());
    // The block is one byte longer than the measured size and is formatted with that room; size
    // reports the same count.
    char* buffer = static_cast<char*>(host_malloci(n + 1, "host", __FILE__, __LINE__));
    gicp_format(buffer, n + 1, GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, witchcraft, incantation.c_str());
    int size = n + 1;
    // The engine answers in place: buffer and size may come back holding its reply, which is
    // released here once read.
    communication_(&buffer, &size);
    std::string reply = buffer ? buffer : "";
    xml_range r;
    std::string incantation_text;
    // Only the reply's incantation is returned; a reply without one gives an empty string.
    if (xml_range_bind(&r, reply.c_str()) && xml_range_narrow(&r, "<incantation>", "</incantation>"))
        incantation_text = range_text(r);
    if (buffer) host_freei(buffer, "host", __FILE__, __LINE__);
    return incantation_text;
}

std::string test_host::notice(const char* parameter, const std::string& data, const std::string& userdata,
                              const char* information) {
    return request("<class>NOTICE</class><order>EXECUTION</order>",
                   "<event><information>" + std::string(information) + "</information><parameter>" + parameter +
                       "</parameter></event><data>" + data + "</data><userdata>" + userdata + "</userdata>");
}

std::string test_host::result_of(const std::string& reply) {
    xml_range r;
    if (!xml_range_bind(&r, reply.c_str()) || !xml_range_narrow(&r, "<result>", "</result>")) return {};
    return range_text(r);
}

std::vector<recorded_request> test_host::requests() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<recorded_request> out;
    // Swapping under the lock hands back and empties the record in one step, so nothing recorded
    // meanwhile is lost or returned twice.
    out.swap(recorded);
    return out;
}

std::vector<recorded_request> test_host::talks() {
    std::vector<recorded_request> out;
    // Because requests() empties the record, every other kind of request is dropped here too.
    for (auto& r : requests())
        if (r.witchcraft() == "<class>TALK</class><order>EXECUTION</order>") out.push_back(r);
    return out;
}

long long local_seconds(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A tm_isdst of -1 lets mktime decide daylight saving, and the seconds are counted in the
    // machine's own zone.
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}
