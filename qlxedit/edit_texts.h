// qlxedit's fixed texts: the file loop's wording and the program's failures.
#pragma once

#include "apps/failure.h"
#include "apps/in_place.h"

inline constexpr InPlaceTexts EDIT_TEXTS = {
    "Editing QLX File: %s\n",
    {"Unable to read image file %s\n", Channel::out},
    {"Unable to read image file %s\n", Channel::out},
};

// qlxedit's failures, in the order of EDIT_FAILURES.  Those after
// not_written come from the rewrite; each is followed by not_written's text.
enum class EditFailure {
    ok,
    too_large,             // a file past the trailer's 32-bit offsets
    stamp_impossible,      // a stamp would be needed for a picture too small for one
    not_written,           // the copy could not be written or renamed: the file stays
    unknown_data_length,   // a format-2.0 file of a type whose data cannot be measured
    developer_memory,      // no memory for the new developer directory
    developer_seek,        // a developer block lies outside the file
    developer_write,       // writing the developer directory failed
    stamp_not_created,     // the stamp could not be sampled from the image
    stamp_too_small,       // the image is too small for a stamp
    stamp_write,           // writing the stamp's pixels failed
    copy_failed,           // any other read or write of the copy failed (no text of its own)
};

// Detail: the file's name (too_large).
inline constexpr FailureText EDIT_FAILURES[] = {
    {"", Channel::out},
    {"Image file %s is too large.\n", Channel::out},
    {"Image size too small for stamp\nUse -nostamp to edit this file without a postage stamp.\n", Channel::out},
    {"Error writing output file. No changes made.\n", Channel::out},
    {"Cannot determine amount of image data\n", Channel::out},
    {"Failed to allocate memory for new developer directory.\n", Channel::out},
    {"Error seeking to developer entry.\n", Channel::out},
    {"Error writing developer area.\n", Channel::out},
    {"Error creating postage stamp.\n", Channel::out},
    {"Image size too small for stamp\n", Channel::out},
    {"Error writing postage stamp.\n", Channel::out},
    {"", Channel::out},
};
