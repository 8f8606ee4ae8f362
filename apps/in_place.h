// The in-place programs' file loop: find a named file, open it, read its
// header and footer, and replace it by a rewritten copy written under its
// temporary name.  Any failure leaves the file byte for byte as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib/image_file.h"
#include "platform/files.h"

// The messages that differ between the programs (printf formats with the
// file's name).
struct InPlaceTexts {
    const char* heading;       // after the screen is cleared, e.g. "Editing QLX File: %s\n"
    const char* not_regular;   // a name that is no regular file
    const char* unreadable;    // a file that cannot be opened; may take the reason as a second %s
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
};

// Finds and opens a file and reads its header and footer, printing the
// heading and every message on the way.  false when the file is skipped.
bool open_image_file(ImageFile& file, const std::string& typed, const InPlaceTexts& texts);

// What replace_in_place reports.
enum class ReplaceResult {
    replaced,
    not_created,    // the temporary file could not be created (message printed)
    not_written,    // write() failed; the temporary file is gone
    not_replaced,   // the rename failed; the temporary file is gone
    changed,        // another program changed the file during the run (message printed);
                    // its version stays and the temporary file is gone
};

// Creates the temporary file, lets write() fill it from the open input, and
// renames it over the file.  The input is closed before the rename.  A
// file found through a symbolic link is replaced where the link points (the
// temporary file lies beside it there) and the link stays as it is.
//
// Another program that replaces, truncates or writes the file while this
// runs: a copy made from data that changed under it never replaces the
// file, which is left as that program made it (a read that falls short
// fails the copy, and the file's state is compared with its state at the
// open right before the rename).  The file is thus afterwards the other
// program's version, or the complete copy of the original; a change made
// in the moment between that comparison and the rename is replaced by that
// complete copy.
ReplaceResult replace_in_place(ImageFile& file, const std::function<int(FILE* in, FILE* out)>& write);
