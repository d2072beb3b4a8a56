// The generator bridge: reading replies in the shapes real servers send,
// settings from file and command line, and the real nivobridge.exe against a
// stand-in server on 127.0.0.1 (normal, streamed, several lines, error status,
// down, never answering), then the engine in external mode with the bridge as
// its generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge_answer.h"
#include "bridge_history.h"
#include "bridge_http.h"
#include "bridge_log.h"
#include "bridge_settings.h"
#include "stand_in_server.h"
#include "test_host.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- replies

struct reply_case {
    const char* what;
    std::string body;
    bool understood;
    // Compared whole when the body is understood; searched for as a part of the reason when it is
    // not.
    std::string text_or_reason;  // the text, or a part of the reason
};

// Each body is a reply as a server could send it: a chat message, content in parts that are
// joined, an older text field, other top-level shapes, streamed "data:" events whose deltas are
// joined until "[DONE]", and one JSON object per line. The failing shapes show what the reason
// must contain, including the server's own error message, even inside a stream.
TEST(BridgeReply, ShapesThatServersSend) {
    const std::vector<reply_case> cases = {
        {"message content", R"({"choices":[{"message":{"role":"assistant","content":"Hi there."}}]})", true,
         "Hi there."},
        {"content parts",
         R"({"choices":[{"message":{"content":[{"type":"text","text":"Hi "},{"type":"text","text":"you"}]}}]})", true,
         "Hi you"},
        {"older text field", R"({"choices":[{"text":"Plain completion"}]})", true, "Plain completion"},
        {"no id, no usage, no role", R"({"choices":[{"message":{"content":"Bare"}}]})", true, "Bare"},
        {"Ollama's own chat", R"({"model":"x","message":{"role":"assistant","content":"From Ollama"},"done":true})",
         true, "From Ollama"},
        {"Ollama's generate", R"({"response":"Generated","done":true})", true, "Generated"},
        {"server-sent events",
         "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\ndata: "
         "{\"choices\":[{\"delta\":{\"content\":\"Str\"}}]}"
         "\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"eamed\"},\"finish_reason\":null}]}\n\ndata: [DONE]\n\n",
         true, "Streamed"},
        {"events with CR LF and no blank after data:",
         "data:{\"choices\":[{\"delta\":{\"content\":\"A\"}}]}\r\n\r\ndata:{\"choices\":[{\"delta\":{\"content\":\"B\"}"
         "}]}\r\n\r\n",
         true, "AB"},
        {"one JSON object a line",
         "{\"message\":{\"content\":\"Line\"}}\n{\"message\":{\"content\":\"d\"},\"done\":true}\n", true, "Lined"},
        {"null content", R"({"choices":[{"message":{"content":null}}]})", false, "no answer text"},
        {"no choices", R"({"choices":[]})", false, "no answer text"},
        {"error object", R"({"error":{"message":"model not found","type":"invalid_request_error"}})", false,
         "model not found"},
        {"error text", R"({"error":"busy"})", false, "busy"},
        {"error inside a stream", "data: {\"error\":{\"message\":\"overloaded\"}}\n\n", false, "overloaded"},
        {"an HTML page", "<html><body>Bad gateway</body></html>", false, "not JSON"},
        {"nothing", "", false, "empty"},
    };
    for (const reply_case& c : cases) {
        std::string text, reason;
        int understood = bridge_reply_text(c.body, text, reason);
        EXPECT_EQ(understood != 0, c.understood) << c.what;
        if (c.understood) EXPECT_EQ(text, c.text_or_reason) << c.what;
        else EXPECT_NE(reason.find(c.text_or_reason), std::string::npos) << c.what << ": " << reason;
    }
}

// The line to say is the first line with text, trimmed of blanks and CR; a think block is skipped
// first, one never closed leaves nothing, and non-ASCII text comes through whole up to its
// newline.
TEST(BridgeReply, FirstLineToSay) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"One.\nTwo.\nThree.", "One."},
        {"\n\n  Spaced out  \r\nnext", "Spaced out"},
        {"<think>\nweighing it\n</think>\n\nAfter thinking.\nMore.", "After thinking."},
        {"<think>never closed", ""},
        {" \r\n \n", ""},
        {"こんにちは、元気？\n二行目", "こんにちは、元気？"},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(bridge_first_line(text), line) << text;
}

TEST(BridgeReply, RequestBodyCarriesThePromptWhole) {
    bridge_settings settings;
    settings.model = "tiny";
    settings.system_prompt = "Be brief.";
    std::string body = bridge_request_body(settings, "キャラ設定。The prompt\r\n\"quoted\"");
    // Keys come out in alphabetical order in every object and "stream":false is always present;
    // the CR LF and the quotes of the prompt are escaped.
    EXPECT_EQ(body,
              R"({"messages":[{"content":"Be brief.","role":"system"},)"
              R"({"content":"キャラ設定。The prompt\r\n\"quoted\"","role":"user"}],"model":"tiny","stream":false})");
    settings.model.clear();
    settings.system_prompt.clear();
    // With no model and no system prompt, both are left out rather than sent empty.
    EXPECT_EQ(bridge_request_body(settings, "x"), R"({"messages":[{"content":"x","role":"user"}],"stream":false})");
    // Bytes that are not UTF-8 are replaced, not refused.
    EXPECT_NE(bridge_request_body(settings,
                                  "a\xff"
                                  "b")
                  .find("a\xEF\xBF\xBD"
                        "b"),
              std::string::npos);
}

TEST(BridgeReply, CharacterInstructionAsSystemAndTheUsersLineOnItsOwn) {
    bridge_settings settings;
    settings.model = "tiny";
    settings.system_prompt = "One line only.";
    bridge_exchange exchange;
    ASSERT_TRUE(bridge_exchange_read(R"({"character":"mina","kind":"chat","system":"You are Mina.The tsundere level is 3.",)"
                                     R"("user":"How are you?"})",
                                     exchange));
    EXPECT_EQ(exchange.character, "mina");
    EXPECT_TRUE(exchange.chat);
    std::vector<bridge_turn> history = {{"Hello.", "Hi!"}, {"Nice day?", "Sunny."}};
    // The character's instruction and the setting's system prompt join with a blank line into one
    // system message; each earlier turn becomes a user and an assistant message, oldest first, and
    // the new line ends the list.
    EXPECT_EQ(bridge_request_body(settings, exchange, history),
              R"({"messages":[{"content":"You are Mina.The tsundere level is 3.\n\nOne line only.","role":"system"},)"
              R"({"content":"Hello.","role":"user"},{"content":"Hi!","role":"assistant"},)"
              R"({"content":"Nice day?","role":"user"},{"content":"Sunny.","role":"assistant"},)"
              R"({"content":"How are you?","role":"user"}],"model":"tiny","stream":false})");
    // An event asks for a line on its own: no conversation before it.
    ASSERT_TRUE(bridge_exchange_read(R"({"character":"mina","kind":"event","system":"S","user":"Say hello."})", exchange));
    EXPECT_FALSE(exchange.chat);
    settings.system_prompt.clear();
    // With the system prompt cleared the system message is only "S", and the history passed in is
    // left out because the kind is not "chat".
    EXPECT_EQ(bridge_request_body(settings, exchange, history),
              R"({"messages":[{"content":"S","role":"system"},{"content":"Say hello.","role":"user"}],)"
              R"("model":"tiny","stream":false})");
    // Rejected: empty text, non-JSON, a JSON array, an object without "user", and a "system" that
    // is not a string.
    for (const char* broken : {"", "not json", "[]", R"({"system":"S"})", R"({"system":1,"user":"u"})"})
        EXPECT_FALSE(bridge_exchange_read(broken, exchange)) << broken;
}

TEST(BridgeReply, HistoryIsKeptPerCharacterAndBounded) {
    std::string file;
    for (int i = 0; i < 10; ++i) file = bridge_history_add(file, "mina", {"line " + std::to_string(i), "answer"});
    file = bridge_history_add(file, "rin", {"to rin", "from rin"});
    std::vector<bridge_turn> mina = bridge_history_of(file, "mina");
    ASSERT_EQ(mina.size(), bridge_history_turns) << "the oldest go first";
    EXPECT_EQ(mina.front().user, "line 4");
    EXPECT_EQ(mina.back().user, "line 9");
    std::vector<bridge_turn> rin = bridge_history_of(file, "rin");
    ASSERT_EQ(rin.size(), 1u) << "each character has her own";
    EXPECT_EQ(rin[0].answer, "from rin");
    EXPECT_TRUE(bridge_history_of(file, "nobody").empty());
    // Bounded in bytes too: long lines push the older ones out sooner.
    std::string big;
    // Four adds of a 2500-byte line: only the last two survive, the newer of them starting with
    // 'd' from i = 3.
    for (int i = 0; i < 4; ++i) big = bridge_history_add(big, "mina", {std::string(2500, 'a' + i), "ok"});
    std::vector<bridge_turn> kept = bridge_history_of(big, "mina");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.back().user[0], 'd');
    EXPECT_TRUE(bridge_history_of("broken {", "mina").empty());
    // A broken history file reads as empty, and adding to it starts a new one holding only that
    // turn.
    EXPECT_EQ(bridge_history_of(bridge_history_add("broken {", "mina", {"u", "a"}), "mina").size(), 1u);
}

TEST(BridgeHttp, LoopbackIsAnAddressNotALookingLikeOne) {
    // The host is judged as written, never looked up: 127.x.x.x in four decimal parts, localhost
    // in any case, ::1 and ::ffff:127.x with or without brackets. Shortened or hexadecimal forms,
    // longer names that begin alike, other addresses and the empty string are refused.
    const std::vector<std::pair<std::string, bool>> hosts = {
        {"127.0.0.1", true},         {"127.0.0.2", true},        {"127.255.255.254", true},
        {"localhost", true},         {"LocalHost", true},        {"[::1]", true},
        {"::1", true},               {"[::ffff:127.0.0.1]", true}, {"127.example.net", false},
        {"127.0.0.1.example.net", false}, {"localhost.example.net", false}, {"128.0.0.1", false},
        {"10.0.0.1", false},         {"[::2]", false},           {"[::ffff:10.0.0.1]", false},
        {"127.1", false},            {"0x7f.0.0.1", false},      {"", false},
    };
    for (const auto& [host, loopback] : hosts) EXPECT_EQ(bridge_host_is_loopback(host), loopback) << host;
    // The host is taken from the full address, after the scheme and before the port or path; text
    // that is not an address is not loopback.
    const std::vector<std::pair<std::string, bool>> addresses = {
        {"http://127.0.0.1:8080/v1/chat/completions", true},
        {"http://[::1]:8080/v1", true},
        {"http://localhost/v1", true},
        {"http://127.example.net/v1", false},
        {"http://127.0.0.1.nip.io:8080/v1", false},
        {"not an address", false},
    };
    for (const auto& [address, loopback] : addresses)
        EXPECT_EQ(bridge_address_is_loopback(address), loopback) << address;
}

TEST(BridgeReply, KeyNeverInALogLine) {
    // Every occurrence is masked, not only the first; an empty secret leaves the text as it is.
    EXPECT_EQ(bridge_log_redact("rejected sk-123 twice: sk-123", "sk-123"), "rejected *** twice: ***");
    EXPECT_EQ(bridge_log_redact("nothing secret", ""), "nothing secret");
}

// ---------------------------------------------------------------- settings

std::string temporary_folder(const std::string& name) {
    // The process id and the name keep concurrent test runs apart; a folder left by an earlier run
    // is removed first.
    fs::path folder = fs::temp_directory_path() / ("bridge_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps CR LF and byte-order marks exactly as given.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A missing file reads as an empty string, which the tests compare against directly.
    text << in.rdbuf();
    return text.str();
}

TEST(BridgeSettings, FileThenCommandLineThenPreset) {
    std::string folder = temporary_folder("settings");
    // The file starts with a byte-order mark and has a MODEL in another section; the blanks around
    // "qwen" and the quotes around the system prompt test trimming and unquoting, and the empty
    // INPUT the rule that it keeps the default.
    write(folder + "\\nivobridge.ini",
          "\xEF\xBB\xBF; comment\r\n[OTHER]\r\nMODEL=not this\r\n[BRIDGE]\r\n"
          "PRESET=LMStudio\r\nMODEL = qwen \r\nKEY=sk-file\r\nTIMEOUT=12\r\n"
          "SYSTEM=\"  keep blanks  \"\r\nINPUT=\r\nOUTPUT=C:\\out.txt\r\n");
    bridge_settings settings;
    settings.input_file = "default-in";
    ASSERT_TRUE(bridge_settings_read_file(settings, folder + "\\nivobridge.ini"));
    // The command line comes after the file: --model replaces "qwen", --timeout 0 is raised to 1,
    // and "-o", not a "--" name, is ignored.
    ASSERT_TRUE(bridge_settings_read_arguments(settings, {"-o", "--model", "llama3", "--timeout", "0"}));
    bridge_settings_complete(settings);
    // PRESET=LMStudio was lowered to a preset's name, and the file gave no endpoint, so that
    // preset's address is used.
    EXPECT_EQ(settings.endpoint, "http://127.0.0.1:1234/v1/chat/completions");
    EXPECT_EQ(settings.model, "llama3");
    EXPECT_EQ(settings.key, "sk-file");
    EXPECT_EQ(settings.timeout_seconds, 1);
    EXPECT_EQ(settings.system_prompt, "  keep blanks  ");
    EXPECT_EQ(settings.input_file, "default-in") << "an empty INPUT keeps the default";
    EXPECT_EQ(settings.output_file, "C:\\out.txt");
    EXPECT_EQ(settings.ignored, std::vector<std::string>{"-o"});

    struct endpoint_case {
        std::vector<std::string> arguments;
        std::string endpoint, model;
    };
    // Without arguments the first preset is used; a preset with an empty model leaves the model
    // empty; a base address with or without "/v1" or a trailing slash becomes the full address,
    // and one already ending in "/chat/completions" stays as it is.
    const std::vector<endpoint_case> cases = {
        {{}, "http://127.0.0.1:11434/v1/chat/completions", "llama3.2"},
        {{"--preset", "llamacpp"}, "http://127.0.0.1:8080/v1/chat/completions", ""},
        {{"--preset", "openai"}, "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"},
        {{"--endpoint", "http://box:9000/v1/"}, "http://box:9000/v1/chat/completions", "llama3.2"},
        {{"--endpoint", "http://box:9000"}, "http://box:9000/v1/chat/completions", "llama3.2"},
        {{"--endpoint", "http://box/api/chat/completions", "--model", "m"}, "http://box/api/chat/completions", "m"},
    };
    for (const endpoint_case& c : cases) {
        bridge_settings s;
        bridge_settings_read_arguments(s, c.arguments);
        bridge_settings_complete(s);
        EXPECT_EQ(s.endpoint, c.endpoint);
        EXPECT_EQ(s.model, c.model);
        // Nothing set the timeout, so the default of 60 remains.
        EXPECT_EQ(s.timeout_seconds, 60);
    }
    fs::remove_all(folder);
}

// ---------------------------------------------------------------- the program

struct run_outcome {
    // 999 remains when the process could not be started; 998 marks one that had to be ended after
    // a minute.
    DWORD exit_code = 999;
    DWORD milliseconds = 0;
};

// Runs a copy of nivobridge.exe with the arguments and waits up to a minute.
run_outcome run_bridge(const std::string& exe, const std::string& arguments) {
    // The path is quoted because temporary folders may hold blanks.
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    run_outcome outcome;
    DWORD started = GetTickCount();
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return outcome;
    // A bridge still running after a minute is ended, so a hanging bridge fails the test instead
    // of blocking it.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 998);
    outcome.milliseconds = GetTickCount() - started;
    GetExitCodeProcess(process.hProcess, &outcome.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

// A character's "external" folder with the bridge copied in: it uses the
// exchange files beside itself.
struct external_folder {
    std::string path;
    // The copy lies in a folder named "external", so when the environment names no files it reads
    // and writes input.txt and output.txt beside itself; the stale output shows whether a run
    // emptied the file.
    explicit external_folder(const std::string& name, const std::string& settings) {
        path = temporary_folder(name) + "\\external";
        fs::create_directories(path);
        fs::copy_file(NIVOBRIDGE_EXE, path + "\\nivobridge.exe");
        write(path + "\\nivobridge.ini", "[BRIDGE]\r\n" + settings);
        write(path + "\\input.txt", "You are Mina.The tsundere level is 3.Say hello.");
        write(path + "\\output.txt", "a stale answer\n");
    }
    ~external_folder() {
        std::error_code ignored;
        // Removes the parent, the whole temporary folder, and ignores errors so a destructor never
        // throws.
        fs::remove_all(fs::path(path).parent_path(), ignored);
    }
    std::string exe() const { return path + "\\nivobridge.exe"; }
    std::string output() const { return read(path + "\\output.txt"); }
    std::string log() const { return read(path + "\\nivobridge.log"); }
};

// The content goes into the JSON unescaped, so callers write "\\n" to put a JSON newline escape
// into the answer.
std::string json_answer(const std::string& content) {
    return R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":")" +
           content + R"("},"finish_reason":"stop"}]})";
}

struct server_case {
    const char* what;
    canned_reply reply;
    bool server_down;
    std::string output;    // what output.txt holds afterwards
    std::string log_says;  // a part of the log's last line
};

TEST(BridgeProgram, AnswersAndFailuresAgainstALoopbackServer) {
    const std::string key = "sk-never-logged-4711";
    // Each case runs the real bridge against a server on this machine with a key. The streamed
    // case gives "Streamed " and "hello\nand more", so the first line is "Streamed hello"; the 401
    // case has the server repeat the key in its error, which the log must still mask.
    const std::vector<server_case> cases = {
        {"normal answer",
         {200, "application/json", {json_answer("Good morning, you.")}},
         false,
         "Good morning, you.\n",
         "Answered in"},
        {"Japanese answer",
         {200, "application/json; charset=utf-8", {json_answer("おはよう、今日も頑張ろう！")}},
         false,
         "おはよう、今日も頑張ろう！\n",
         "Answered in"},
        {"streamed answer",
         {200,
          "text/event-stream",
          {"data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n",
           "data: {\"choices\":[{\"delta\":{\"content\":\"Streamed \"}}]}\n\n",
           "data: {\"choices\":[{\"delta\":{\"content\":\"hello\\nand more\"}}]}\n\n", "data: [DONE]\n\n"}},
         false,
         "Streamed hello\n",
         "Answered in"},
        {"several lines",
         {200, "application/json", {json_answer("First line.\\nSecond line.\\nThird.")}},
         false,
         "First line.\n",
         "Answered in"},
        {"error status",
         {500, "application/json", {R"({"error":{"message":"model failed to load"}})"}},
         false,
         "",
         "the server answered HTTP 500: the server reported: model failed to load"},
        {"unauthorised",
         {401, "application/json", {R"({"error":{"message":"Incorrect API key sk-never-logged-4711"}})"}},
         false,
         "",
         "HTTP 401"},
        {"answer without text",
         {200, "application/json", {R"({"choices":[{"message":{}}]})"}},
         false,
         "",
         "the reply holds no answer text"},
        {"server down", {}, true, "", "cannot connect"},
    };
    for (const server_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<stand_in_server> server;
        // With the server down an unused port is taken and nothing listens on it, so the
        // connection fails.
        int port = stand_in_server::unused_port();
        if (!c.server_down) {
            server = std::make_unique<stand_in_server>(c.reply);
            port = server->port();
        }
        external_folder folder("program", "ENDPOINT=http://127.0.0.1:" + std::to_string(port) +
                                              "/v1\r\nMODEL=tiny\r\nKEY=" + key +
                                              "\r\nTIMEOUT=20\r\nSYSTEM=One line only.\r\n");
        run_outcome outcome = run_bridge(folder.exe(), "-o");
        // Exit code 0 exactly when an answer was written, 1 otherwise.
        EXPECT_EQ(outcome.exit_code, c.output.empty() ? 1u : 0u);
        EXPECT_EQ(folder.output(), c.output) << "a failure leaves the output empty, never the stale answer";
        std::string log = folder.log();
        EXPECT_NE(log.find(c.log_says), std::string::npos) << log;
        EXPECT_NE(log.find("Ignored the unknown argument -o"), std::string::npos) << log;
        // Redaction makes this hold even for the 401 reply that names the key.
        EXPECT_EQ(log.find(key), std::string::npos) << "the key never reaches the log: " << log;
        if (server) {
            std::string request = server->last_request();
            // The "/v1" endpoint in the settings was completed to "/v1/chat/completions".
            EXPECT_EQ(request.rfind("POST /v1/chat/completions HTTP/1.1\r\n", 0), 0u) << request;
            // The endpoint is loopback, so the key goes even over plain http.
            EXPECT_NE(request.find("Authorization: Bearer " + key + "\r\n"), std::string::npos)
                << "sent to this machine";
            // No messages file is named, so the whole input.txt is the user's message and SYSTEM
            // the system message.
            EXPECT_EQ(server->last_body(),
                      R"({"messages":[{"content":"One line only.","role":"system"},)"
                      R"({"content":"You are Mina.The tsundere level is 3.Say hello.","role":"user"}],)"
                      R"("model":"tiny","stream":false})");
        }
    }
}

TEST(BridgeProgram, NeverRunsPastItsTimeout) {
    // This server takes the request but gives no answer within the two seconds, as the log check
    // below expects.
    stand_in_server server({200, "application/json", {}, true});
    external_folder folder("silent",
                           "ENDPOINT=http://127.0.0.1:" + std::to_string(server.port()) + "\r\nTIMEOUT=2\r\n");
    run_outcome outcome = run_bridge(folder.exe(), "");
    // The main thread gives up after two seconds and ends the process with exit code 1.
    EXPECT_EQ(outcome.exit_code, 1u);
    // Generous: the point is that it ended by itself, long before the test's minute.
    EXPECT_LT(outcome.milliseconds, 20000u);
    EXPECT_EQ(folder.output(), "");
    EXPECT_NE(folder.log().find("no answer within 2 seconds"), std::string::npos) << folder.log();
    EXPECT_NE(server.last_request().find("POST /v1/chat/completions"), std::string::npos) << "it did ask";
}

TEST(BridgeProgram, CommandLineWinsAndKeyStaysOffPlainHttpToOtherMachines) {
    stand_in_server server({200, "application/json", {json_answer("From the command line.")}});
    // The port in the file is overridden by --endpoint, so the file's address is never asked.
    external_folder folder("arguments", "ENDPOINT=http://127.0.0.1:1/v1\r\nTIMEOUT=20\r\n");
    std::string other_input = folder.path + "\\other in.txt", other_output = folder.path + "\\other out.txt";
    write(other_input, "Another prompt.");
    // Paths with a blank are quoted so that the command-line split keeps each one a single word.
    run_outcome outcome =
        run_bridge(folder.exe(), "--endpoint http://127.0.0.1:" + std::to_string(server.port()) + "/v1 --input \"" +
                                     other_input + "\" --output \"" + other_output + "\" --model cli-model");
    EXPECT_EQ(outcome.exit_code, 0u) << folder.log();
    EXPECT_EQ(read(other_output), "From the command line.\n");
    // Only the output named on the command line is emptied and written; the default output.txt
    // keeps its stale line.
    EXPECT_EQ(folder.output(), "a stale answer\n") << "the default output is not touched";
    EXPECT_NE(server.last_body().find(R"("content":"Another prompt.")"), std::string::npos);
    EXPECT_NE(server.last_body().find(R"("model":"cli-model")"), std::string::npos);

    // Over plain http to anything the loopback rule does not accept, the key
    // is held back.  "127.1" is such a name that still reaches this machine
    // (so no traffic leaves it): the request arrives, without the key.
    stand_in_server plain({200, "application/json", {json_answer("No key here.")}});
    // "127.1" is refused by the loopback rule, so over plain http the key is held back, yet the
    // connection still reaches this machine.
    external_folder remote("remote", "ENDPOINT=http://127.1:" + std::to_string(plain.port()) +
                                         "/v1\r\nKEY=sk-secret-99\r\nTIMEOUT=20\r\n");
    run_bridge(remote.exe(), "");
    EXPECT_NE(remote.log().find("The key is not sent over plain http"), std::string::npos) << remote.log();
    EXPECT_EQ(remote.log().find("sk-secret-99"), std::string::npos);
    // Exactly one request arrived, and it carried no Authorization header.
    EXPECT_EQ(plain.request_count(), 1) << remote.log();
    EXPECT_EQ(plain.last_request().find("sk-secret-99"), std::string::npos) << plain.last_request();
    EXPECT_EQ(plain.last_request().find("Authorization"), std::string::npos);
}

TEST(BridgeProgram, ARedirectIsNotFollowedWithTheKey) {
    // The server the key was meant for answers 307 to another address (a
    // second stand-in on another loopback port takes the place of another
    // machine): the key must not go there.
    const std::string key = "sk-redirected-1234";
    stand_in_server elsewhere({200, "application/json", {json_answer("Took the key.")}});
    const std::string target = "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/v1/chat/completions";
    // A 307 whose Location header names the second server.
    canned_reply redirect{307, "text/plain", {"moved"}};
    redirect.headers = "Location: " + target + "\r\n";
    stand_in_server endpoint(redirect);
    external_folder folder("redirect", "ENDPOINT=http://127.0.0.1:" + std::to_string(endpoint.port()) +
                                           "/v1\r\nKEY=" + key + "\r\nTIMEOUT=20\r\n");
    run_outcome outcome = run_bridge(folder.exe(), "");
    // A key was sent, so the bridge stops at the 307, logs the address it names and leaves the
    // output empty.
    EXPECT_EQ(outcome.exit_code, 1u);
    EXPECT_EQ(endpoint.request_count(), 1);
    EXPECT_NE(endpoint.last_request().find("Authorization: Bearer " + key), std::string::npos) << "the endpoint got it";
    EXPECT_EQ(elsewhere.request_count(), 0) << "the redirect was followed: " << elsewhere.last_request();
    EXPECT_EQ(folder.output(), "");
    std::string log = folder.log();
    EXPECT_NE(log.find("HTTP 307 and points to " + target), std::string::npos) << log;
    EXPECT_EQ(log.find(key), std::string::npos);
}

TEST(BridgeProgram, ShippedInTheProgramFolderFindsTheCurrentCharacter) {
    stand_in_server server({200, "application/json", {json_answer("Found you.")}});
    std::string program = temporary_folder("shipped");
    fs::create_directories(program + "\\bridge");
    fs::copy_file(NIVOBRIDGE_EXE, program + "\\bridge\\nivobridge.exe");
    // No path after the port, so the endpoint gets "/v1/chat/completions".
    write(program + "\\bridge\\nivobridge.ini",
          "[BRIDGE]\r\nENDPOINT=http://127.0.0.1:" + std::to_string(server.port()) + "\r\n");
    write(program + "\\config.ini", "[CHARACTER]\r\nCHARACTER=mina\r\n");
    write(program + "\\character\\mina\\external\\input.txt", "Mina's prompt.");
    run_outcome outcome = run_bridge(program + "\\bridge\\nivobridge.exe", "");
    EXPECT_EQ(outcome.exit_code, 0u) << read(program + "\\bridge\\nivobridge.log");
    EXPECT_EQ(read(program + "\\character\\mina\\external\\output.txt"), "Found you.\n");
    EXPECT_NE(server.last_body().find("Mina's prompt."), std::string::npos);
    fs::remove_all(program);
}

// ---------------------------------------------------------------- with the engine

TEST(BridgeEngine, ExternalModeAnswersATypedLineThroughTheBridge) {
    // The answer holds two lines; only the first may be spoken.
    stand_in_server server({200, "application/json", {json_answer("Fine, thank you.\\nAnd you?")}});
    test_host host;
    std::string bridge = host.folder() + "\\external\\nivobridge.exe";
    fs::copy_file(NIVOBRIDGE_EXE, bridge);
    host.write("external\\nivobridge.ini",
               "[BRIDGE]\r\nENDPOINT=http://127.0.0.1:" + std::to_string(server.port()) + "/v1\r\nTIMEOUT=30\r\n");
    // The engine's external generator is the copied bridge, with "-o" as its command line; the
    // bridge lists such a word as ignored and goes on.
    host.write("config.ini", "[CONFIG]\r\nTWEETMODE=2\r\nCHATMODE=2\r\nPERSONALITY=2\r\n[EXTERNAL]\r\nPROGRAM=" +
                                 bridge + "\r\nCOMMANDLINE=\"-o\"\r\nCHARACTER=Be proud.\r\nNYAN=0\r\n");
    ASSERT_TRUE(host.start());
    std::string typed = "<order>TALK</order><param>How are you?</param>";
    EXPECT_EQ(test_host::result_of(host.request("<class>FUNCTION</class><order>EXECUTION</order>", typed)), "OK");
    std::vector<recorded_request> talks;
    // Polls every 50 ms for up to 30 seconds until the engine has sent a line to the host.
    for (int waited = 0; waited < 30000 && talks.empty(); waited += 50) {
        Sleep(50);
        talks = host.talks();
    }
    ASSERT_EQ(talks.size(), 1u) << host.read("external\\nivobridge.log");
    EXPECT_EQ(talks[0].element("script"), "Fine, thank you.\n");
    EXPECT_EQ(host.read("external\\output.txt"), "Fine, thank you.\n");
    // The input file holds instruction and line together, as every generator
    // reads it; the server gets them apart.
    std::string prompt = host.read("external\\input.txt");
    // input.txt holds instruction and line joined without a break, as the engine wrote it.
    EXPECT_EQ(prompt, "Be proud.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side )How are you?");
    // The server gets the two apart; with no SYSTEM and no MODEL setting, the system message is
    // the engine's instruction alone and the model is the first preset's.
    EXPECT_EQ(server.last_body(),
              R"x({"messages":[{"content":"Be proud.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side )",)x"
              R"("role":"system"},{"content":"How are you?","role":"user"}],"model":"llama3.2","stream":false})");
    host.stop();
}

// Waits for the engine's next line to the host.
std::vector<recorded_request> next_talk(test_host& host, int milliseconds = 30000) {
    // Sleeps before each look, so it takes at least 50 ms; an empty result means nothing came
    // within the limit.
    std::vector<recorded_request> talks;
    for (int waited = 0; waited < milliseconds && talks.empty(); waited += 50) {
        Sleep(50);
        talks = host.talks();
    }
    return talks;
}

// The user's typed line as the host hands it to the engine (escaped as all envelope text).
std::string typed_line(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        // Each character is escaped on its own, so the "&amp;" added here is never escaped again:
        // "a<b&c" becomes "a&lt;b&amp;c".
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else escaped += c;
    }
    return "<order>TALK</order><param>" + escaped + "</param>";
}

// A program folder as users have it: the bridge in its "bridge" folder, and
// config.ini naming the character the host started with (it is written only
// at exit, so after a switch it still names the first).
struct shipped_bridge {
    std::string program;
    explicit shipped_bridge(int port) {
        program = temporary_folder("program");
        fs::create_directories(program + "\\bridge");
        fs::copy_file(NIVOBRIDGE_EXE, program + "\\bridge\\nivobridge.exe");
        // SYSTEM is empty, so the system message is the engine's instruction alone.
        write(program + "\\bridge\\nivobridge.ini",
              "[BRIDGE]\r\nENDPOINT=http://127.0.0.1:" + std::to_string(port) + "/v1\r\nTIMEOUT=30\r\nSYSTEM=\r\n");
        write(program + "\\config.ini", "[CHARACTER]\r\nCHARACTER=mina\r\n");
        // Stale files in the first character's folder show whether the bridge ever uses that
        // folder.
        write(program + "\\character\\mina\\external\\input.txt", "Mina's stale prompt.");
        write(program + "\\character\\mina\\external\\output.txt", "Mina's old answer.\n");
    }
    ~shipped_bridge() {
        std::error_code ignored;
        fs::remove_all(program, ignored);
    }
    std::string exe() const { return program + "\\bridge\\nivobridge.exe"; }
    std::string log() const { return read(program + "\\bridge\\nivobridge.log"); }
};

void external_chat(test_host& host, const std::string& bridge, const std::string& character) {
    // An empty COMMANDLINE leaves the exchange files to the environment the engine sets.
    host.write("config.ini", "[CONFIG]\r\nTWEETMODE=1\r\nCHATMODE=2\r\nPERSONALITY=2\r\n[EXTERNAL]\r\nPROGRAM=" +
                                 bridge + "\r\nCOMMANDLINE=\"\"\r\nCHARACTER=" + character + "\r\nNYAN=0\r\n");
}

TEST(BridgeEngine, AfterACharacterChangeTheNewCharacterIsAnswered) {
    stand_in_server server({200, "application/json", {json_answer("Rin here.")}});
    shipped_bridge shipped(server.port());
    {
        // The first character's engine starts and stops, as the host does before a switch.
        test_host mina("mina");
        external_chat(mina, shipped.exe(), "You are Mina.");
        ASSERT_TRUE(mina.start());
        mina.stop();
    }
    // The switch: Mina's engine gone, Rin's started; config.ini still names Mina.
    test_host rin("rin");
    external_chat(rin, shipped.exe(), "You are Rin.");
    // A stale answer in the new character's folder must be emptied, not spoken.
    rin.write("external\\output.txt", "Rin's old answer.\n");
    ASSERT_TRUE(rin.start());
    EXPECT_EQ(test_host::result_of(rin.request("<class>FUNCTION</class><order>EXECUTION</order>", typed_line("Hi Rin"))),
              "OK");
    std::vector<recorded_request> talks = next_talk(rin);
    ASSERT_EQ(talks.size(), 1u) << shipped.log();
    EXPECT_EQ(talks[0].element("script"), "Rin here.\n") << "never an old answer left in a file";
    // The request carries the new character's line and instruction and nothing of the one before.
    EXPECT_NE(server.last_body().find(R"("content":"Hi Rin")"), std::string::npos) << server.last_body();
    EXPECT_NE(server.last_body().find("You are Rin."), std::string::npos);
    EXPECT_EQ(server.last_body().find("Mina"), std::string::npos) << "nothing of the character before";
    EXPECT_EQ(rin.read("external\\output.txt"), "Rin here.\n");
    // The bridge found the new character's files in the environment, not through config.ini, so
    // the folder it names stays as it was.
    EXPECT_EQ(read(shipped.program + "\\character\\mina\\external\\output.txt"), "Mina's old answer.\n")
        << "the first character's folder is not touched";
    rin.stop();

    // The server down: the character says nothing, not her old answer.
    test_host again("rin");
    // This bridge points at an unused port, so its request fails to connect.
    shipped_bridge down(stand_in_server::unused_port());
    external_chat(again, down.exe(), "You are Rin.");
    again.write("external\\output.txt", "Rin's old answer.\n");
    ASSERT_TRUE(again.start());
    EXPECT_EQ(test_host::result_of(again.request("<class>FUNCTION</class><order>EXECUTION</order>", typed_line("Hello?"))),
              "OK");
    // Waits three seconds, then up to twenty more until "Failed" is in the bridge's log, then half
    // a second for the engine to act on the empty output.
    Sleep(3000);
    for (int waited = 0; waited < 20000 && down.log().find("Failed") == std::string::npos; waited += 100) Sleep(100);
    Sleep(500);
    // An emptied output file must lead to silence, not the old answer.
    EXPECT_TRUE(again.talks().empty()) << "nothing is said when the generator wrote nothing";
    again.stop();
}

TEST(BridgeEngine, AConversationFollowsOnAndTypedLinesArriveWhole) {
    stand_in_server server({200, "application/json", {json_answer("Noted.")}});
    shipped_bridge shipped(server.port());
    test_host mina("mina");
    external_chat(mina, shipped.exe(), "You are Mina.");
    ASSERT_TRUE(mina.start());
    // A long line with markup characters, quotes and Japanese reaches the server whole.
    std::string long_line = "I said \"<b>hi</b>\" & left; ";
    while (long_line.size() < 3000) long_line += "長い行のテキスト、";
    // Each line waits for its spoken answer before the next is sent, so the history holds both
    // earlier exchanges when the last line goes out.
    const std::vector<std::string> lines = {"My name is Kai.", long_line, "What is my name?"};
    for (const std::string& line : lines) {
        EXPECT_EQ(test_host::result_of(mina.request("<class>FUNCTION</class><order>EXECUTION</order>", typed_line(line))),
                  "OK");
        ASSERT_EQ(next_talk(mina).size(), 1u) << shipped.log();
    }
    std::string body = server.last_body();
    // System, the two earlier exchanges, the new line.
    std::string json_long_line = long_line;
    // A backslash goes before each quote; stepping two places passes the new backslash and the
    // quote, so the same quote is not found again.
    for (std::size_t at = 0; (at = json_long_line.find('"', at)) != std::string::npos; at += 2)
        json_long_line.insert(at, "\\");
    // The system message, the two earlier exchanges each answered "Noted.", then the new line; the
    // markup characters arrive unescaped and the long line arrives whole.
    EXPECT_EQ(body, R"x({"messages":[{"content":"You are Mina.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side )",)x"
                    R"("role":"system"},{"content":"My name is Kai.","role":"user"},{"content":"Noted.","role":"assistant"},)"
                    R"({"content":")" + json_long_line + R"(","role":"user"},{"content":"Noted.","role":"assistant"},)"
                    R"({"content":"What is my name?","role":"user"}],"model":"llama3.2","stream":false})");
    mina.stop();
}

}  // namespace
