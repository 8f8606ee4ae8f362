// The field screens: one screen per header or extension field, with
// decimal, hexadecimal and text entry.
#pragma once

#include <cstdint>

#include "lib/image_file.h"
#include "qlxedit/edit_options.h"

// How an entry ended: a value accepted, no change (Escape, an empty entry,
// the end of the input), or Ctrl-C, when the program is to end at once
// without changing the file.
enum class Entry { accepted, unchanged, interrupted };

inline constexpr const char* WARNING_LINE = "WARNING: Changing this value may cause loss or corruption of data.";

// Offers the fields of the record one screen at a time (the header fields
// with options.all, the ID always, the extension fields unless
// options.noextend).  accepted, or interrupted.
Entry edit_fields(ImageFileInfo& record, const EditOptions& options);

// What ends the field sequence without a screen, also when no field is
// offered (-noprompt): unless options.noextend, an alpha attributes type of
// 0 becomes 2 when the descriptor declares attribute bits.
void finish_fields(ImageFileInfo& record, const EditOptions& options);

// One number screen; accepted with the value in value.  A value outside
// min..max redraws the screen.
Entry enter_decimal(const char* label, int32_t current, int32_t min, int32_t max, bool warn, int32_t& value);
Entry enter_hex(const char* label, uint32_t current, uint32_t min, uint32_t max, bool warn, uint32_t& value);

// One text entry under a label the caller has printed.  Shows at most shown
// characters of current, then reads up to max_chars characters into result
// (which holds max_chars + 1 bytes and is always terminated); accepted with
// the new text.
Entry enter_text(const char* current, int shown, char* result, int max_chars);
