// Where a resident driver answers: the runtime folder, one socket per
// interrupt number in it, and reading such a "vector".
#pragma once

#include <cstdint>
#include <string>

// $GRAVO_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/gravo, else
// /tmp/gravo-UID (empty values count as not set).
std::string runtime_folder_name();

// What is wrong with a runtime folder; ok when nothing is.  The programs
// that report it give each its text.
enum class RuntimeFailure {
    ok,
    unreadable,    // stat failed (errno tells why)
    uncreatable,   // mkdir failed (errno tells why)
    not_a_folder,
    foreign,          // it belongs to another user
    open_to_others,   // group or others may write to it
};

// Checks that folder is a folder of this user that nobody else may write
// to, creating it with mode 0700 first when create is set and it is
// missing.
RuntimeFailure check_runtime_folder(const std::string& folder, bool create);

// The socket of an interrupt: folder/int-N.
std::string socket_name(const std::string& folder, int64_t number);
// Whether a socket name fits a Unix-domain address (107 bytes).
bool socket_name_fits(const std::string& name);

// What reading a vector finds.
enum class VectorState {
    empty,     // no socket: a zero vector
    unused,    // a socket (or other file) where nobody answers: the unused-interrupt handler
    handler,   // a driver accepted the connection
};

// Connects to the socket; handler sets *fd to the connected socket
// (close-on-exec), which the caller closes.
VectorState open_vector(const std::string& socket, int* fd);
