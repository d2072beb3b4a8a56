// What the bridge remembers of a conversation, so that an answer follows on
// from the lines before it: the last few exchanges (the user's line and the
// line the character said) of each character, kept in one small JSON file
// beside the exchange files, {"character name": [{"user": ..., "answer": ...}]}.
// Bounded in count and in size: the oldest exchanges go first.
#pragma once

#include <string>
#include <vector>

struct bridge_turn {
    std::string user, answer;
};

// The most exchanges, and the most bytes of text, kept for one character.
constexpr std::size_t bridge_history_turns = 6;
constexpr std::size_t bridge_history_bytes = 6000;

// The character's exchanges, oldest first, from the file's text (none when
// the text is empty or broken).
std::vector<bridge_turn> bridge_history_of(const std::string& file_text, const std::string& character);
// The file's new text with one exchange added to the character's, the
// oldest dropped past the limits; the other characters' are kept as they were.
std::string bridge_history_add(const std::string& file_text, const std::string& character, const bridge_turn& turn);
