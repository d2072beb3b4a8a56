// The mascot window: the borderless layered window the character stands in,
// the host's hub for commands and private messages.
#pragma once

#include <windows.h>

LRESULT CALLBACK mascot_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

// Menu "Exit": whether to close now, a while after the EXIT notice went out.
// No goodbye line started yet: wait up to exit_goodbye_wait_ms for one (an
// outside generator answers late).  A goodbye started: close once it has been
// read, that is revealed and held for its hold time (its fade is not waited
// for), or once it ended.  Never later than exit_longest_wait_ms.  A click on
// her or on the goodbye, or Esc, closes at once (mascot_window).
inline constexpr DWORD exit_goodbye_wait_ms = 3000;
inline constexpr DWORD exit_longest_wait_ms = 20000;
bool exit_may_close(bool goodbye_started, bool goodbye_being_read, DWORD waited_ms);
