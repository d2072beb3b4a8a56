// Whole-file loading and small profile-file helpers.
#pragma once

#include <windows.h>

// True when the path exists and is not a folder.
bool file_exists(const char* path);

// A new tracked text with the file's whole contents, or none.  A leading UTF-8
// byte-order mark is dropped (only from files longer than 2 bytes).  With
// convert nonzero the UTF-8 contents are converted to the system code page.
char* file_load_text(const char* path, int convert);

// Writes value as "%d" with WritePrivateProfileStringA.
BOOL profile_write_int(const char* section, const char* key, int value, const char* file);
