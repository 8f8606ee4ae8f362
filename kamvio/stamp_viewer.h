// The viewer's file side: its own file search, the format-2.0 checks, and
// writing the postage stamp's rows to the board through the driver.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "gravo/binding.h"
#include "kamvio/kamvio_failures.h"
#include "lib/header.h"
#include "lib/trailer.h"

// The search of the viewer: the name as given; then with ".qlx" appended,
// whatever it ends with; then with everything from the extension's '.' (of
// the last path part, a leading '.' not counting) replaced by ".rvn",
// ".kdl", ".jwb" and ".win" in turn.  true with found set to the first
// name that exists; a name holding '*' or '?' is never found.
bool find_stamp_file(const std::string& name, std::string& found);

// The name a failed search reports: name + ".qlx" cut at that '.'.
std::string unfound_name(const std::string& name);

enum class StampResult {
    drawn,            // every row went to the board
    short_data,       // the file ended inside the stamp; the complete rows before were drawn
    no_memory,        // no row buffer; nothing drawn
    driver_lost,      // the driver did not answer a call
    driver_refused,   // the driver refused a call (*code says which)
};

// Writes the stamp's rows, read from in (positioned at the first stamp
// pixel), to board rows 0 to height - 1 at column 0: a bottom-up stamp
// (descriptor bit 5 clear) from row height - 1 upward, a top-down one from
// row 0 down; each row as stored, with the image's pixel depth.  A stamp
// without pixels (width or height 0) makes no call.
StampResult show_postage_stamp(FILE* in, GravoConnection& conn, const ImageHeader& header, const PostageStamp& stamp,
                               uint16_t* code);

// Finds the file of name, prints its name, checks it and shows its stamp;
// then, when scale_given, hands scale to the driver as the zoom.  The
// failures met, in order (none once the stamp was drawn and the zoom sent):
// a stamp that cannot be reached, ends early or finds no memory still lets
// the zoom go out.
std::vector<KamvioReport> view_stamp_file(GravoConnection& conn, const std::string& name, bool scale_given,
                                          float scale);

// The scale factor of the second argument: its leading number when that
// is greater than 0, else 1.
float scale_argument(const char* text);
