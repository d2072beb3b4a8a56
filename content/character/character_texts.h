// What each character says: her document, her script files (one per event)
// and her chatbot word list.  The lines are the characters' own; corvelle
// speaks Japanese, maple English.
#pragma once

#include <string>
#include <vector>

struct character_texts {
    std::string document;
    std::string intelligence;
    std::vector<std::string> scripts;
};

const character_texts& corvelle_texts();
const character_texts& maple_texts();

// An item of a script file: its attributes and its line.
struct script_line {
    const char* attributes;
    const char* line;
};
std::string script_file(const char* parameter, const std::vector<script_line>& lines);
