// One file of qlxpack's loop.
#include "qlxpack/pack_file.h"

#include <cstdio>
#include <string>

#include "apps/in_place.h"
#include "platform/escape.h"
#include "qlxpack/pack_texts.h"

// Converts one file by handing convert_image_data to replace_in_place as a callback. The file is
// opened first, and a format-2 file is refused before the replacement starts. A failure at any
// stage is printed here and ends in FileOutcome::failed.
FileOutcome pack_one_file(const std::string& typed, const PackMode& mode) {
    ImageFile file;
    if (const InPlaceFailure f = open_image_file(file, typed, PACK_TEXTS); f != InPlaceFailure::ok) {
        print_in_place_failure(file, f, PACK_TEXTS);
        return FileOutcome::failed;
    }
    if (file.format_2) {
        print_failure(failure_row(PACK_FAILURES, PackFailure::not_original));
        return FileOutcome::failed;
    }
    PackFailure failure = PackFailure::ok;
    // The callback can only answer true or false, so the exact failure leaves through the captured
    // variable and is read in the not_written case.
    const InPlaceFailure replaced = replace_in_place(file, [&](FILE* in, FILE* out) {
        failure = convert_image_data(in, out, file.info.header, file.info.image_id, mode);
        return failure == PackFailure::ok;
    });
    switch (replaced) {
        case InPlaceFailure::ok:
            return FileOutcome::done;
        case InPlaceFailure::not_written:
            // The depth is passed whatever the failure, but among the conversion's texts only
            // pixel_depth's has a place for it.
            print_failure(failure_row(PACK_FAILURES, failure),
                          {std::to_string(unsigned(file.info.header.pixel_depth))});
            break;
        case InPlaceFailure::not_replaced:
            print_failure(failure_row(PACK_FAILURES, PackFailure::not_replaced), {shown_name(file.name)});
            break;
        default:
            print_in_place_failure(file, replaced, PACK_TEXTS);
            break;
    }
    return FileOutcome::failed;
}
