// The field screens: one screen per header or extension field, with
// decimal, hexadecimal and text entry.
#pragma once

#include <cstdint>

#include "qlxedit/edit_options.h"
#include "lib/image_file.h"

// What an entry routine returns when the user pressed Ctrl-C: the program is
// to end at once without changing the file.  0 is an accepted entry, -1 no
// change.
inline constexpr int ENTRY_INTERRUPTED = -2;

inline constexpr const char* WARNING_LINE = "WARNING: Changing this value may cause loss or corruption of data.";

// Offers the fields of the record one screen at a time (the header fields
// with options.all, the ID always, the extension fields unless
// options.noextend).  0, or ENTRY_INTERRUPTED.
int edit_fields(ImageFileInfo& record, const EditOptions& options);

// What ends the field sequence without a screen, also when no field is
// offered (-noprompt): unless options.noextend, an alpha attributes type of
// 0 becomes 2 when the descriptor declares attribute bits.
void finish_fields(ImageFileInfo& record, const EditOptions& options);

// One number screen.  0 with the accepted value in value, -1 for no change,
// ENTRY_INTERRUPTED.  A value outside min..max redraws the screen.
int enter_decimal(const char* label, int32_t current, int32_t min, int32_t max, bool warn, int32_t& value);
int enter_hex(const char* label, uint32_t current, uint32_t min, uint32_t max, bool warn, uint32_t& value);

// One text entry under a label the caller has printed.  Shows at most shown
// characters of current, then reads up to max_chars characters into result
// (which holds max_chars + 1 bytes and is always terminated).  0 with the new
// text, -1 for no change, ENTRY_INTERRUPTED.
int enter_text(const char* current, int shown, char* result, int max_chars);
