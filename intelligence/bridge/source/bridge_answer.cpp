#include "bridge_answer.h"

#include <nlohmann/json.hpp>
#include <sstream>

using json = nlohmann::json;

namespace {

// Invalid UTF-8 in the prompt is replaced rather than refused.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json parse(const std::string& text) { return json::parse(text, nullptr, false); }

// A content field: a string, or an array of parts with "text" (or strings).
bool content_text(const json& content, std::string& text) {
    if (content.is_string()) {
        text += content.get<std::string>();
        return true;
    }
    if (!content.is_array()) return false;
    bool found = false;
    for (const json& part : content) {
        if (part.is_string()) {
            text += part.get<std::string>();
            found = true;
        } else if (part.is_object() && part.contains("text") && part["text"].is_string()) {
            text += part["text"].get<std::string>();
            found = true;
        }
    }
    return found;
}

// The text of one reply object or stream chunk, in the shapes servers use.
bool object_text(const json& reply, std::string& text) {
    if (!reply.is_object()) return false;
    if (reply.contains("choices") && reply["choices"].is_array() && !reply["choices"].empty()) {
        const json& choice = reply["choices"][0];
        if (!choice.is_object()) return false;
        for (const char* holder : {"message", "delta"})
            if (choice.contains(holder) && choice[holder].is_object() && choice[holder].contains("content") &&
                content_text(choice[holder]["content"], text))
                return true;
        if (choice.contains("text") && content_text(choice["text"], text)) return true;
        // A stream chunk with only a role or a finish reason carries no text.
        return choice.contains("delta") || choice.contains("finish_reason");
    }
    if (reply.contains("message") && reply["message"].is_object() && reply["message"].contains("content"))
        return content_text(reply["message"]["content"], text);
    if (reply.contains("response")) return content_text(reply["response"], text);
    if (reply.contains("content")) return content_text(reply["content"], text);
    return false;
}

std::string error_message(const json& reply) {
    if (!reply.is_object() || !reply.contains("error")) return {};
    const json& error = reply["error"];
    if (error.is_string()) return error.get<std::string>();
    if (error.is_object() && error.contains("message") && error["message"].is_string())
        return error["message"].get<std::string>();
    return "an error without a message";
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Streamed answers: "data: {...}" lines (server-sent events, ending with
// "data: [DONE]"), or one JSON object a line (Ollama's own stream).
bool stream_text(const std::string& body, std::string& text, std::string& reason) {
    std::istringstream lines(body);
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (line.rfind("data:", 0) == 0) line = trim(line.substr(5));
        else if (line.empty() || line[0] != '{') continue;
        if (line.empty() || line == "[DONE]") continue;
        json chunk = parse(line);
        if (chunk.is_discarded()) continue;
        std::string error = error_message(chunk);
        if (!error.empty()) {
            reason = error;
            return false;
        }
        if (object_text(chunk, text)) any = true;
    }
    return any;
}

}  // namespace

std::string bridge_request_body(const bridge_settings& settings, const std::string& prompt) {
    json messages = json::array();
    if (!settings.system_prompt.empty()) messages.push_back({{"role", "system"}, {"content", settings.system_prompt}});
    messages.push_back({{"role", "user"}, {"content", prompt}});
    json body = {{"messages", messages}, {"stream", false}};
    if (!settings.model.empty()) body["model"] = settings.model;
    return dump(body);
}

int bridge_exchange_read(const std::string& text, bridge_exchange& exchange) {
    json parts = parse(text);
    if (!parts.is_object() || !parts.contains("system") || !parts.contains("user") || !parts["system"].is_string() ||
        !parts["user"].is_string())
        return 0;
    exchange = {};
    exchange.system = parts["system"].get<std::string>();
    exchange.user = parts["user"].get<std::string>();
    if (parts.contains("character") && parts["character"].is_string())
        exchange.character = parts["character"].get<std::string>();
    exchange.chat = parts.contains("kind") && parts["kind"] == "chat";
    return 1;
}

std::string bridge_request_body(const bridge_settings& settings, const bridge_exchange& exchange,
                                const std::vector<bridge_turn>& history) {
    // One system message: some servers' chat templates refuse a second one.
    std::string system = exchange.system;
    if (!settings.system_prompt.empty()) system += (system.empty() ? "" : "\n\n") + settings.system_prompt;
    json messages = json::array();
    if (!system.empty()) messages.push_back({{"role", "system"}, {"content", system}});
    if (exchange.chat) {
        for (const bridge_turn& turn : history) {
            messages.push_back({{"role", "user"}, {"content", turn.user}});
            messages.push_back({{"role", "assistant"}, {"content", turn.answer}});
        }
    }
    messages.push_back({{"role", "user"}, {"content", exchange.user}});
    json body = {{"messages", messages}, {"stream", false}};
    if (!settings.model.empty()) body["model"] = settings.model;
    return dump(body);
}

int bridge_reply_text(const std::string& body, std::string& text, std::string& reason) {
    text.clear();
    reason.clear();
    json reply = parse(body);
    if (!reply.is_discarded()) {
        std::string error = error_message(reply);
        if (!error.empty()) {
            reason = "the server reported: " + error;
            return 0;
        }
        if (object_text(reply, text)) return 1;
        reason = "the reply holds no answer text";
        return 0;
    }
    if (stream_text(body, text, reason)) return 1;
    if (!reason.empty()) reason = "the server reported: " + reason;
    else reason = body.empty() ? "the reply was empty" : "the reply is not JSON";
    return 0;
}

std::string bridge_first_line(const std::string& text) {
    std::string rest = text;
    std::size_t start = rest.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && rest.compare(start, 7, "<think>") == 0) {
        std::size_t end = rest.find("</think>", start);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 8);
    }
    std::istringstream lines(rest);
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (!line.empty()) return line;
    }
    return {};
}
