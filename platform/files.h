// File services: the status query, a closing holder for streams, and the
// safe replacement of a file by its rewritten copy.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct FileStatus {
    bool exists = false;
    bool is_regular = false;
    uint64_t size = 0;
};

// Status by name, not an open.  Names holding '?' or '*' are refused (no
// wildcard expansion): they are reported as not existing.  0 or -1.
int file_status(const std::string& name, FileStatus& status);

// Seeks to an absolute offset; an offset beyond the end of the file counts
// as a failed seek, since nothing can be read there.  0 or -1.
int seek_within_file(FILE* in, uint64_t offset);

// The size of a seekable stream's file: fstat for a stream on a descriptor,
// the position of its end for one without (a memory or callback stream,
// left where it was).  0 or -1.
int stream_size(FILE* in, uint64_t& size);

// Position of the '.' that starts a name's extension: the first '.' of its
// last path part, leading dots of that part not counting; npos when the
// name has no extension.  "dd.d/pic" and "../pic" have none, "a/pic.x" has.
size_t extension_dot(const std::string& name);

// Temporary name of an in-place rewrite: the last three characters become
// "$$$".  A file name (its folder not counted) too short for that, or one
// that would come out unchanged, gets "$$$" appended instead, so the
// temporary file is never the input and always lies in the input's folder.
std::string temporary_name(const std::string& name);

// Byte ranges are copied through one buffer of this size.
inline constexpr uint32_t COPY_CHUNK = 2048;

// Ranges of at least this many bytes are copied by the kernel
// (copy_file_range), file to file without passing through the program, in
// steps of KERNEL_COPY_STEP; shorter ones through the buffer.
inline constexpr uint64_t KERNEL_COPY_MIN = 64 * 1024;
inline constexpr uint64_t KERNEL_COPY_STEP = 8 * 1024 * 1024;

// What copy_bytes reports.
enum class CopyResult { copied, short_read, short_write };

// How copy_bytes may copy: the kernel first (long ranges), or only through the buffer.
enum class CopyWay { kernel_first, buffered };

// Copies count bytes from in's position to out's position, leaving both
// streams right after the bytes copied, and out's earlier buffered bytes
// written before them.  What the kernel copy refuses or leaves (streams that
// are no regular files, file systems that cannot copy between them, the end
// of the input, any error) goes on through the COPY_CHUNK buffer from where
// the kernel stopped, which reports a failing write as short_write.  A read that
// returns fewer bytes than asked (the input ends early) fails the copy with
// short_read.
CopyResult copy_bytes(FILE* in, FILE* out, uint64_t count, CopyWay way = CopyWay::kernel_first);

// Starts writing to disk, without waiting for it, what a stream written from
// its start has passed to its file since `started` (the offset up to which
// this was done before, updated), once that is at least WRITEBACK_STEP
// bytes.  The flush before the rename then finds most of the data on its way
// instead of all of it.  Nothing fails here: the flush reports errors.
inline constexpr uint64_t WRITEBACK_STEP = 4 * 1024 * 1024;
void start_writeback(FILE* out, uint64_t& started);

// Closes its stream when it goes out of scope.
struct FileHolder {
    FILE* f = nullptr;
    FileHolder() = default;
    explicit FileHolder(FILE* file) : f(file) {}
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder() { close(); }
    // Returns 0, or -1 when buffered data could not be written.
    int close() {
        int rc = 0;
        if (f) rc = std::fclose(f) == 0 ? 0 : -1;
        f = nullptr;
        return rc;
    }
    FILE* get() const { return f; }
    explicit operator bool() const { return f != nullptr; }
};

// Creates a temporary file new for writing, readable by its owner only until
// it takes the target's permission bits.  A file that already has the name
// is never overwritten: the result is then nullptr, as on any failure.
FILE* create_temporary_file(const std::string& temp_name);

// A temporary file's lock, which the run writing the file holds until the
// file is renamed into place or removed, so that another run that finds the
// name taken can tell a rewrite going on now from a file left by a run that
// was killed.  Locks temp (an exclusive flock) through a descriptor of its
// own, which holds the lock until it is closed: after the rename, which
// closes temp.  The descriptor, or -1 when the file cannot be locked.
int lock_temporary_file(FILE* temp);

// Whether a run holds the lock of the file of this name now (false for a
// file nobody locks, and for one that cannot be opened).
bool temporary_file_locked(const std::string& temp_name);

// What another program's change to a file alters: which file a name leads
// to, its size and the times of its last write and last change.
struct FileState {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t written_s = 0, written_ns = 0, changed_s = 0, changed_ns = 0;
    bool operator==(const FileState&) const = default;
};
// The state of an open stream's file, or of the file a name leads to
// (links followed).  0 or -1.
int file_state(FILE* file, FileState& state);
int file_state(const std::string& name, FileState& state);

// Finishes an in-place rewrite: flushes temp (still open) to disk, gives it
// the permission bits of target, closes it and renames it over target.  On
// failure prints nothing, removes the temporary file and returns -1; the
// target is then untouched.  With `unchanged`, the target must still be in
// that state right before the rename (the file the rewrite was made from):
// when another program has replaced, truncated or written it meanwhile, the
// temporary file is removed, the target kept as it is, and -2 returned.
// The stream is closed in every case.
int replace_with_temporary(FileHolder& temp, const std::string& temp_name, const std::string& target,
                           const FileState* unchanged = nullptr);

// The name a file given as `name` is written under: name itself, or for a
// symbolic link the name it points to, followed link by link (a relative
// link from the folder of the link), whether that file exists or not.
// Folders on the way are left as they are.  0, or -1 when the links go
// round in a loop or are nested too deep.
int follow_links(const std::string& name, std::string& target);

// Where a new output called `name` goes.  A name that leads (links
// followed) to an existing file that is neither a regular file nor a
// folder, a device or a FIFO, is written directly: `direct` set, `target`
// the name itself.  Otherwise `target` is the name with its symbolic links
// followed (follow_links), which gets a temporary file beside it.  0, or -1
// with errno: EISDIR for a folder, ELOOP for links that go round, or that
// of a name that cannot be looked up.
int output_target(const std::string& name, std::string& target, bool& direct);

// Opens an existing device or FIFO for writing (as it is: no creation, no
// truncation).  The descriptor, or -1.
int open_direct_output(const std::string& name);

// Creates a temporary file beside target, in its folder under the fresh
// name ".LEAF.XXXXXX" (no other file has it), readable by its owner only
// until commit_temporary.  The descriptor (temp_name set), or -1 with
// nothing left behind.
int create_temporary_beside(const std::string& target, std::string& temp_name);

// Finishes an output written to a temporary file: flushes it, gives it
// target's permission bits (a new target: 0666 less the umask), closes it
// and renames it to target.  `stream` is the stream over the file, or
// nullptr when fd is written directly; it (or fd) is closed in every case.
// On any failure the temporary file is removed, a file called target stays
// as it was, -1 is returned and errno is that of the first step that
// failed.  0 when done.
int commit_temporary(FILE* stream, int fd, const std::string& temp_name, const std::string& target);

// Opens an unnamed file for reading and writing in the temporary folder
// ($TMPDIR, else /tmp): it has no name from the start, so nothing is left
// behind however the program ends.  The descriptor, or -1.
int open_scratch_file();

// The same file as a stream ("w+b"), or nullptr.
FILE* open_scratch_stream();

// Closes and deletes an unfinished temporary file.
void discard_temporary(FileHolder& temp, const std::string& temp_name);
