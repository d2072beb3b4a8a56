// Building, sending and reading GICP messages.
//
// A message is one zero-terminated UTF-8 envelope in a buffer that always comes
// from the host's tracked allocator.  Ownership across a call of communication:
// the caller owns the request up to the call; the callee releases it and leaves
// its reply (allocated the same way) in its place, or passes both pointers on;
// after the call the caller releases whatever buffer the pointer holds.
//
// Threads: the four stored entries are written once by gicp_setup before any
// other thread exists; everything else keeps no state.
#pragma once

// The plug-in contract's entry points (plain C calling convention across DLLs).
extern "C" {
typedef void* (*gicp_malloc_entry)(int size, const char* unit, const char* file, int line);
typedef int (*gicp_free_entry)(void* block, const char* unit, const char* file, int line);
typedef int (*gicp_communication_entry)(char** buffer, int* size);
typedef int (*gicp_status_entry)(const char* text);
typedef int (*gicp_load_entry)(int kind, const char* folder, int reserved, gicp_malloc_entry malloc_entry,
                               gicp_free_entry free_entry, gicp_communication_entry communication_entry,
                               gicp_status_entry status_entry);
}

// The results a reply can carry: one list for the host, the engine and every
// plug-in.  The first four are the protocol's status codes, the numbers that
// gicp_send reads back from a reply.  The last three are refusals only the host
// gives; the protocol has no number for them, so a reader takes them as ERROR
// (500) like any result it does not know, and a reply that can carry only the
// four (gicp_result_text_coded) says ERROR for them.  Their values here only
// tell them apart.
enum gicp_status {
    gicp_ok = 200,
    gicp_bad_request = 400,
    gicp_error = 500,
    gicp_not_supported = 501,
    gicp_conflict = 1001,   // a talk of equal or higher priority is playing
    gicp_not_exist = 1002,  // no plug-in answers to the addressed place
    gicp_standby = 1003,    // the mascot is in standby
};

// The result's text as written inside <result>: "OK", "BADREQUEST", ...,
// "STANDBY"; "ERROR" for any other value.
const char* gicp_result_text(int status);
// The same limited to the four results with a status code: the three host
// refusals and any other value give "ERROR".
const char* gicp_result_text_coded(int status);
// The status code a result text stands for: 500 for the host's refusals and
// for any text not in the list.
int gicp_result_status(const char* text, int length);

// Places as written by the system.
#define GICP_PLACE_MASCOT "<place>MASCOT</place><detail></detail>"
#define GICP_PLACE_CHARACTER "<place>CHARACTER</place><detail></detail>"
#define GICP_PLACE_SOMEONE "<place>SOMEONE</place><detail></detail>"
#define GICP_PLACE_OPTION "<place>OPTION</place><detail><name>%s</name></detail>"
#define GICP_PLACE_NETWORK "<place>NETWORK</place><detail><address>%d.%d.%d.%d:%d</address></detail>"
#define GICP_WITCHCRAFT "<class>%s</class><order>%s</order>"
#define GICP_WITCHCRAFT_RETURN "<class>RETURN</class><order>RETURN</order>"

extern const char* const gicp_envelope_template;

void gicp_setup(gicp_malloc_entry malloc_entry, gicp_free_entry free_entry,
                gicp_communication_entry communication_entry, gicp_status_entry status_entry);
char* gicp_malloc(int size, const char* unit, const char* file, int line);
void gicp_free(void* buffer, const char* unit, const char* file, int line);
int gicp_communicate(char** buffer, int* size);
// The envelope's length plus one, written into buffer when one is given; 0 when
// a value is missing or formatting fails.
int gicp_format(char* buffer, int size, const char* master, const char* follower, const char* witchcraft,
                const char* incantation);
// Builds, sends and releases one request; returns the reply's status code
// (500 for any reply that cannot be read).
int gicp_send(const char* master, const char* follower, const char* witchcraft, const char* incantation);
// The status code that a reply text's result stands for.
int gicp_reply_status(const char* reply);
// Formats a text and hands it to the stored status entry.
int gicp_status_text(const char* format, ...);
// Builds a reply envelope (master and follower SOMEONE) for the given incantation
// into a new buffer of the host's allocator; size receives its buffer size.
char* gicp_build_reply(const char* incantation, int* size, const char* unit, const char* file, int line);
