// gicp.log: every exchange that reaches the host, when GICPLOG is on.
#pragma once

int gicp_log_start(const char* program_folder);
int gicp_log_write(const char* program_folder, int kind, const char* text, bool result);
