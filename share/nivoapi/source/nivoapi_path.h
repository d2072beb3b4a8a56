// Paths: the 260-byte rule, module folders and deleting folder trees.
//
// Every path of the system is joined into a buffer of path_size bytes with a
// backslash between the parts.  A path that does not fit is an error: the caller
// reports "The path is too deep" and gives up what it was doing.
#pragma once

#include <cstddef>
#include <initializer_list>

#include <windows.h>

inline constexpr std::size_t path_size = 260;
inline constexpr const char* path_too_deep_text = "The path is too deep";

// Joins the parts with single backslashes ("%s\\%s", "%s\\%s\\%s", ...).  1 when
// it fits; otherwise 0, the buffer cleared, and "The path is too deep" reported
// under unit.
int path_join(char* buffer, std::size_t size, std::initializer_list<const char*> parts, const char* unit = "NIVOAPI");

// The folder of a module's file (none: the executable), without a trailing backslash.
int path_module_folder(HMODULE module, char* buffer, std::size_t size);

// 0 when the path does not exist; 1 after deleting a file, or a folder's contents
// and the folder itself.  Entries whose names begin with a dot are kept, and so
// then is the folder that holds them.
int path_delete_tree(const char* path);
