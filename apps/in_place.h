// The in-place programs' file loop: find a named file, open it, read its
// header and footer, and replace it by a rewritten copy written under its
// temporary name.  Any failure leaves the file byte for byte as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/failure.h"
#include "lib/image_file.h"
#include "platform/files.h"

// What can go wrong on the way, with the texts of the failures; not_regular and unreadable are worded by each
// program (InPlaceTexts), not_written and not_replaced by the writer and the
// program, so their rows here are empty.  Details: the name shown, then the
// reason (unreadable), the library's message (footer) or the temporary
// file's name (left_over), the file's name and the temporary file's (in_use).
#define IN_PLACE_FAILURE_LIST(X)                                                                                      \
    X(ok, {"", Channel::out})                                                                                         \
    /* no file of the name, with or without its default extension */                                                  \
    X(not_found, {"Unable to open image file %s\n", Channel::out})                                                    \
    /* the name is no regular file (the program's text) */                                                            \
    X(not_regular, {"", Channel::out})                                                                                \
    /* the owner may not write the file */                                                                            \
    X(read_only, {"%s is read-only.\n", Channel::out})                                                                \
    /* the file cannot be opened (the program's text) */                                                              \
    X(unreadable, {"", Channel::out})                                                                                 \
    /* the footer cannot be read (the library's message) */                                                           \
    X(footer, {"%s\n", Channel::out})                                                                                 \
    /* the temporary file could not be created */                                                                     \
    X(not_created, {"Unable to create output file.\n", Channel::out})                                                 \
    /* ... because one of its name is left from a killed run */                                                       \
    X(left_over,                                                                                                      \
      {"Unable to create output file.\n%s is left from an interrupted run and may be removed.\n", Channel::out})      \
    /* ... because another run is rewriting the file with it now */                                                   \
    X(in_use,                                                                                                         \
      {"Unable to create output file.\nAnother run is rewriting %s now (its temporary file is %s).\n", Channel::out}) \
    /* the writer failed (and said why); the temporary file is gone */                                                \
    X(not_written, {"", Channel::out})                                                                                \
    /* the rename failed; the temporary file is gone */                                                               \
    X(not_replaced, {"", Channel::out})                                                                               \
    /* another program changed the file during the run; its version stays */                                          \
    X(changed, {"%s was changed by another program during the run and is left as it is now.\n", Channel::out})
enum class InPlaceFailure { IN_PLACE_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText IN_PLACE_FAILURES[] = {IN_PLACE_FAILURE_LIST(QLX_FAILURE_ROW)};

// The wording that differs between the programs.
struct InPlaceTexts {
    const char* heading;       // after the screen is cleared, e.g. "Editing QLX File: %s\n"
    FailureText not_regular;   // a name that is no regular file; detail: the name
    FailureText unreadable;    // a file that cannot be opened; details: the name, the reason
};

// One file of the loop, open for reading.
struct ImageFile {
    std::string typed;   // the name as given
    std::string name;    // the name found
    FileStatus status;
    std::vector<char> buffer;   // the input stream's buffer; outlives the stream
    FileHolder in;
    ImageFileInfo info;
    bool format_2 = false;
    FileState opened;   // the file as it was when it was opened
    // What a failure's text shows.
    int error = 0;                       // errno of an open that failed
    Status footer_status = Status::ok;   // why the footer could not be read
    std::string temp_name;               // the temporary copy's name
};

// Finds and opens a file and reads its header and footer, printing the
// heading once the file is found.
InPlaceFailure open_image_file(ImageFile& file, const std::string& typed, const InPlaceTexts& texts);

// Creates the temporary file, lets write() fill it from the open input (it
// returns false when it failed), and renames it over the file.  The run
// holds a lock on the temporary file until the rename (platform/files.h):
// a second run on the same file finds the name taken and the lock held
// (in_use), where a file left by a killed run is not locked (left_over).  The input
// is closed before the rename.  A file found through a symbolic link is
// replaced where the link points (the temporary file lies beside it there)
// and the link stays as it is.  The temporary file never outlives a failure.
//
// Another program that replaces, truncates or writes the file while this
// runs: a copy made from data that changed under it never replaces the
// file, which is left as that program made it (a read that falls short
// fails the copy, and the file's state is compared with its state at the
// open right before the rename).  The file is thus afterwards the other
// program's version, or the complete copy of the original; a change made
// in the moment between that comparison and the rename is replaced by that
// complete copy.
InPlaceFailure replace_in_place(ImageFile& file, const std::function<bool(FILE* in, FILE* out)>& write);

// Prints a failure of open_image_file or replace_in_place for the file in
// the program's wording; nothing for ok.
void print_in_place_failure(const ImageFile& file, InPlaceFailure failure, const InPlaceTexts& texts);
