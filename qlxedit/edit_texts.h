// qlxedit's fixed texts: the file loop's wording and the program's failures.
#pragma once

#include "apps/failure.h"
#include "apps/in_place.h"

inline constexpr InPlaceTexts EDIT_TEXTS = {
    "Editing QLX File: %s\n",
    {"Unable to read image file %s\n", Channel::out},
    {"Unable to read image file %s\n", Channel::out},
};

// qlxedit's failures and their texts.  Those after
// not_written come from the rewrite; each is followed by not_written's text.
// Detail: the file's name (too_large).
#define EDIT_FAILURE_LIST(X)                                                                                       \
    X(ok, {"", Channel::out})                                                                                      \
    /* a file past the trailer's 32-bit offsets */                                                                 \
    X(too_large, {"Image file %s is too large.\n", Channel::out})                                                  \
    /* a stamp would be needed for a picture too small for one */                                                  \
    X(stamp_impossible,                                                                                            \
      {"Image size too small for stamp\nUse -nostamp to edit this file without a postage stamp.\n", Channel::out}) \
    /* the copy could not be written or renamed: the file stays */                                                 \
    X(not_written, {"Error writing output file. No changes made.\n", Channel::out})                                \
    /* a format-2.0 file of a type whose data cannot be measured */                                                \
    X(unknown_data_length, {"Cannot determine amount of image data\n", Channel::out})                              \
    /* no memory for the new developer directory */                                                                \
    X(developer_memory, {"Failed to allocate memory for new developer directory.\n", Channel::out})                \
    /* a developer block lies outside the file */                                                                  \
    X(developer_seek, {"Error seeking to developer entry.\n", Channel::out})                                       \
    /* writing the developer directory failed */                                                                   \
    X(developer_write, {"Error writing developer area.\n", Channel::out})                                          \
    /* the stamp could not be sampled from the image */                                                            \
    X(stamp_not_created, {"Error creating postage stamp.\n", Channel::out})                                        \
    /* the image is too small for a stamp */                                                                       \
    X(stamp_too_small, {"Image size too small for stamp\n", Channel::out})                                         \
    /* writing the stamp's pixels failed */                                                                        \
    X(stamp_write, {"Error writing postage stamp.\n", Channel::out})                                               \
    /* any other read or write of the copy failed (no text of its own) */                                          \
    X(copy_failed, {"", Channel::out})
enum class EditFailure { EDIT_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText EDIT_FAILURES[] = {EDIT_FAILURE_LIST(QLX_FAILURE_ROW)};
