#include "bridge_history.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

json parse_object(const std::string& text) {
    json whole = json::parse(text, nullptr, false);
    return whole.is_object() ? whole : json::object();
}

std::vector<bridge_turn> turns_of(const json& list) {
    std::vector<bridge_turn> turns;
    if (!list.is_array()) return turns;
    for (const json& entry : list) {
        if (!entry.is_object() || !entry.contains("user") || !entry.contains("answer") || !entry["user"].is_string() ||
            !entry["answer"].is_string())
            continue;
        turns.push_back({entry["user"].get<std::string>(), entry["answer"].get<std::string>()});
    }
    return turns;
}

// Drops the oldest exchanges until the count and the size fit.
void bound(std::vector<bridge_turn>& turns) {
    auto size = [&turns] {
        std::size_t bytes = 0;
        for (const bridge_turn& turn : turns) bytes += turn.user.size() + turn.answer.size();
        return bytes;
    };
    while (!turns.empty() && (turns.size() > bridge_history_turns || size() > bridge_history_bytes))
        turns.erase(turns.begin());
}

}  // namespace

std::vector<bridge_turn> bridge_history_of(const std::string& file_text, const std::string& character) {
    json whole = parse_object(file_text);
    std::vector<bridge_turn> turns = whole.contains(character) ? turns_of(whole[character]) : std::vector<bridge_turn>{};
    bound(turns);
    return turns;
}

std::string bridge_history_add(const std::string& file_text, const std::string& character, const bridge_turn& turn) {
    json whole = parse_object(file_text);
    std::vector<bridge_turn> turns = whole.contains(character) ? turns_of(whole[character]) : std::vector<bridge_turn>{};
    turns.push_back(turn);
    bound(turns);
    json list = json::array();
    for (const bridge_turn& kept : turns) list.push_back({{"user", kept.user}, {"answer", kept.answer}});
    whole[character] = list;
    return whole.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}
