// External engine mode: a prompt written to a file, an outside generator run on
// a worker thread, and the first line it writes sent as the character's talk.
//
// Threads: start runs on the host's user-interface thread; the worker runs on
// its own.  The worker holds a reference on the engine's module for as long as
// it runs (it ends through FreeLibraryAndExitThread), so the code it runs stays
// mapped even after the host has unloaded the engine.  Tear-down marks the host
// gone; a worker that finishes later sends nothing.  A session number tells a
// worker whether the host it was started for is still the one attached (the
// same module may be set up again while an old worker still waits).
#pragma once

#include <string>

// The worker is started by sorvik_external_start (sorvik_platform.h): for an
// event, false when the previous one is still running; a typed line waits for
// it instead (up to three lines; past that the character says she is still
// thinking and the line is refused).
//
// Exchange with the generator: the input file holds the instruction and the
// prompt one after the other (the format every generator reads); the
// messages file beside it ("input.messages.json" for "input.txt") holds the
// same parts apart as JSON: {"character": the character folder's name,
// "kind": "chat" for a typed line or "event", "system": the instruction,
// "user": the typed line or the event's request}.  The generator finds the
// three files through the environment variables NIVO_EXTERNAL_INPUT,
// NIVO_EXTERNAL_OUTPUT and NIVO_EXTERNAL_MESSAGES.  The output file is emptied
// before each run, so only what the generator wrote in that run is said.

// The instruction: character text, personality sentence, nyan.
std::string sorvik_external_instruction();
// The prompt file's text (the instruction, then the prompt).
std::string sorvik_external_prompt(const std::string& prompt_utf8);

// Called by load: a host is attached (type 1) or about to go (type 2).
void sorvik_external_attach_host();
void sorvik_external_detach_host();
