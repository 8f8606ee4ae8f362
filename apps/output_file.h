// New output files that are complete or absent: written under a temporary
// name in the output's folder, removed on failure or interruption, renamed
// into place when done.  An existing device or FIFO is written directly.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "apps/stream_buffer.h"

// How the output is written: front to back, or with seeks back into what
// was written already.
enum class OutputAccess { sequential, seekable };

// What went wrong with an output; the programs word it themselves, errno
// still tells the cause.
enum class OutputFailure {
    ok,
    cannot_create,   // output_create: cannot be opened or created
    cannot_write,    // output_commit: a write, flush or rename failed
};

// An output discards itself (output_discard) when it goes out of scope
// without output_commit, so no error path has to.
struct OutputFile {
    std::string name;        // the name as given
    std::string target;      // the file that gets the output: name with symbolic links followed
    std::string temp_name;   // where it is written until then; empty for a direct output
    int fd = -1;
    FILE* stream = nullptr;           // set by output_stream
    std::unique_ptr<char[]> buffer;   // the stream's buffer, released after the stream
    int interrupt_slot = -1;
    bool direct = false;   // an existing device or FIFO, written as it is
    int device_fd = -1;    // a direct output that cannot seek, while fd is the unnamed file it is copied from

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Opens the output for name.
//
// A name that leads (links followed) to an existing file that is not a
// regular file, a device or a FIFO such as /dev/stdout, is opened and
// written directly: no temporary file, no rename, nothing to remove on an
// interrupt.  When the writer seeks (OutputAccess::seekable) and that output
// cannot, the writing goes to an unnamed scratch file whose bytes are copied
// to the output at output_commit.
//
// Otherwise the temporary file is created beside the target (same folder,
// a fresh name that no other file has) and registered for removal on an
// interrupt.  A symbolic link is followed to the name it points to, even
// when that file does not exist yet; the link itself stays.  A folder is
// no output (errno EISDIR).
//
// OutputFailure::cannot_create when the output cannot be opened or created
// (nothing is left behind).
OutputFailure output_create(OutputFile& out, const std::string& name, OutputAccess access = OutputAccess::sequential);

// A buffered stream over the output (created on first call), with a buffer
// of buffer_size bytes the output owns (0: stdio's own, which glibc sizes
// at 4 KiB for most files).  nullptr when it cannot be made.
FILE* output_stream(OutputFile& out, size_t buffer_size = STREAM_BUFFER_SIZE);

// Flushes and closes the output and renames it to its target, keeping the
// permission bits of a file it replaces (new files get 0666 less the umask).
// OutputFailure::cannot_write after any write or rename failure, when the
// temporary file is removed and a file of that name stays as it was.  A
// direct output is flushed (the scratch file copied) and closed;
// cannot_write when a write failed.  After cannot_write errno is that of
// the first step that failed (ENOSPC for a full disk), not of the clean-up.
OutputFailure output_commit(OutputFile& out);

// Closes and removes an unfinished output (a direct output is only closed);
// nothing for an output that was committed or discarded already.
void output_discard(OutputFile& out);

// Whether name is the file already open as `input` (same device and inode,
// links followed).
bool names_file(const std::string& name, const struct stat& input);
