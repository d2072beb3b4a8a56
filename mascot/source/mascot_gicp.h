// The host's GICP entry: messages addressed to the character engine are passed
// to it; the host's own classes answer what they know.
#pragma once

int gicp_host_communication(char** buffer, int* size);
// Sends a host notice (information NOTICE) to the character engine.
void notice_send(const char* parameter, const char* data);
