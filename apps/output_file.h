// New output files that are complete or absent: written under a temporary
// name in the output's folder, removed on failure or interruption, renamed
// into place when done.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

struct OutputFile {
    std::string name;        // the name the finished file gets
    std::string temp_name;   // where it is written until then
    int fd = -1;
    FILE* stream = nullptr;   // set by output_stream
    int interrupt_slot = -1;
};

// Creates the temporary file beside name (same folder, a fresh name that no
// other file has) and registers it for removal on an interrupt.  0, or -1
// when it cannot be created (nothing is left behind).
int output_create(OutputFile& out, const std::string& name);

// A buffered stream over the output (created on first call); buffer_size 0
// keeps the standard buffer.  nullptr when it cannot be made.
FILE* output_stream(OutputFile& out, size_t buffer_size = 0);

// Flushes and closes the output and renames it to its name, keeping the
// permission bits of a file it replaces (new files get 0666 less the umask).
// 0, or -1 after any write or rename failure, when the temporary file is
// removed and a file of that name stays as it was.
int output_commit(OutputFile& out);

// Closes and removes an unfinished output.
void output_discard(OutputFile& out);

// Whether name is the file already open as `input` (same device and inode).
bool names_file(const std::string& name, const struct stat& input);
