// Typed text answered from the character's word list intelligence.txt (or by
// the external generator in external chat mode).
#pragma once

#include <string>

// 1 when a line was sent (or the worker started), 0 otherwise.
int sorvik_intelligence_answer(const std::string& typed);
// The answer the word list gives for a text: false when it has none.
bool sorvik_intelligence_lookup(const char* word_list, const std::string& typed, std::string& answer);
// Whether a word list's bytes are text: no NUL byte and valid UTF-8.
bool sorvik_word_list_is_text(const std::string& bytes);
