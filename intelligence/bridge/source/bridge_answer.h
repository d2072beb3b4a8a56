// What goes to a chat-completions server and what comes back: the request body
// built from the prompt, and the answer's text read from whatever shape the
// server chose (one JSON object, a streamed answer of "data:" lines or
// newline-separated JSON objects, content as a string or as an array of parts,
// the older "text" field, Ollama's own "message" and "response").
#pragma once

#include <string>
#include <vector>

#include "bridge_history.h"
#include "bridge_settings.h"

// The JSON request body: the optional system message, the whole prompt as the
// user's message, the model when set, and no streaming asked for.
std::string bridge_request_body(const bridge_settings& settings, const std::string& prompt);

// The parts of one exchange as the engine's messages file gives them.
struct bridge_exchange {
    std::string character;  // the character folder's name: whose conversation
    bool chat = false;      // a line the user typed (else an event's request)
    std::string system;     // the character's instruction
    std::string user;       // the typed line, or the event's request
};

// Reads the messages file's JSON; 0 when it is not one (the bridge then sends
// the input file whole, as for any other engine).
int bridge_exchange_read(const std::string& text, bridge_exchange& exchange);

// The request body for an exchange in parts: one system message (the
// character's instruction, then the SYSTEM setting), the earlier exchanges of
// a chat as user and assistant messages, then the user's line on its own.
std::string bridge_request_body(const bridge_settings& settings, const bridge_exchange& exchange,
                                const std::vector<bridge_turn>& history);

// Reads the answer's text out of a reply body.  Returns 1 with the text, or 0
// with the reason (the server's own error message when it sent one).
int bridge_reply_text(const std::string& body, std::string& text, std::string& reason);

// The line to say: a leading <think>...</think> section and blank lines are
// skipped, the first remaining line is taken and trimmed.  Empty when none.
std::string bridge_first_line(const std::string& text);
