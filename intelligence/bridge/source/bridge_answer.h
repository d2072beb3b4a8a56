// What goes to a chat-completions server and what comes back: the request body
// built from the prompt, and the answer's text read from whatever shape the
// server chose (one JSON object, a streamed answer of "data:" lines or
// newline-separated JSON objects, content as a string or as an array of parts,
// the older "text" field, Ollama's own "message" and "response").
#pragma once

#include <string>

#include "bridge_settings.h"

// The JSON request body: the optional system message, the whole prompt as the
// user's message, the model when set, and no streaming asked for.
std::string bridge_request_body(const bridge_settings& settings, const std::string& prompt);

// Reads the answer's text out of a reply body.  Returns 1 with the text, or 0
// with the reason (the server's own error message when it sent one).
int bridge_reply_text(const std::string& body, std::string& text, std::string& reason);

// The line to say: a leading <think>...</think> section and blank lines are
// skipped, the first remaining line is taken and trimmed.  Empty when none.
std::string bridge_first_line(const std::string& text);
