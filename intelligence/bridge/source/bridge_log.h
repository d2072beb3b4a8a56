// The bridge's log, nivobridge.log beside the program: one dated line per run
// and per failure, so that a user can see why the character stayed silent.
// Lines never hold the key: every line passes through bridge_log_redact.
#pragma once

#include <string>

// Sets the log file and the secret that must never appear in it.
void bridge_log_open(const std::string& path, const std::string& secret);
// Appends one dated line (the secret, if present, replaced by "***").
void bridge_log(const std::string& line);
// The text with every occurrence of the secret replaced by "***".
std::string bridge_log_redact(std::string text, const std::string& secret);
