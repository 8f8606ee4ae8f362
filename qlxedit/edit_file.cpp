// One file of the editor's loop.
#include "qlxedit/edit_file.h"

#include <cstdint>
#include <cstdio>

#include "apps/in_place.h"
#include "apps/report.h"
#include "lib/stamp.h"
#include "platform/console.h"
#include "platform/escape.h"
#include "qlxedit/edit_texts.h"
#include "qlxedit/field_prompts.h"
#include "qlxedit/rewrite_file.h"

namespace {

// Reads the trailer of a format-2.0 file.  False when the extension area or
// the developer directory cannot be read (the program then ends).  A table
// or stamp named in the extension area that could not be read is printed
// and sets *section_missing: the file is rewritten without it.
bool read_trailer(ImageFile& file, bool* section_missing) {
    ImageFileInfo& info = file.info;
    if (info.footer.extension_offset != 0) {
        Notices notices;
        const Status s = read_extension_area(file.in.get(), info, notices);
        if (s != Status::ok) {
            print_status(stdout, s, info.footer.extension_offset);
            return false;
        }
        for (const Notice& n : notices) print_notice(stdout, n);
        *section_missing = !notices.empty();
    }
    if (info.footer.developer_offset != 0) {
        const Status s = read_developer_directory(file.in.get(), info);
        if (s != Status::ok) {
            print_status(stdout, s, info.footer.developer_offset);
            return false;
        }
    }
    return true;
}

// Whether the rewrite would have to make a stamp for a picture too small to
// have one.
bool stamp_impossible(const ImageFileInfo& info, const EditOptions& options) {
    if (options.nostamp || options.noextend || info.ext.postage_stamp_offset != 0) return false;
    const uint8_t t = info.header.image_type;
    if (!is_uncompressed_type(t) && !is_run_length_type(t)) return false;
    return info.header.width < STAMP_MIN_IMAGE || info.header.height < STAMP_MIN_IMAGE;
}

}   // namespace

FileOutcome edit_one_file(const std::string& typed, const EditOptions& options) {
    ImageFile file;
    if (const InPlaceFailure f = open_image_file(file, typed, EDIT_TEXTS); f != InPlaceFailure::ok) {
        print_in_place_failure(file, f, EDIT_TEXTS);
        return FileOutcome::failed;
    }
    if (file.status.size > UINT32_MAX) {
        print_failure(failure_row(EDIT_FAILURES, EditFailure::too_large), {shown_name(file.name)});
        return FileOutcome::failed;
    }
    const uint32_t size = uint32_t(file.status.size);
    ImageFileInfo& input = file.info;
    uint32_t expected = 0;
    if (check_uncompressed_size(input.header, size, file.format_2, &expected) != Status::ok)
        print_status(stdout, Status::size_mismatch, expected);
    bool section_missing = false;
    if (file.format_2 && !read_trailer(file, &section_missing)) return FileOutcome::fatal;
    // Told now rather than after every screen was typed in (with -all the
    // sizes may still change on the screens, so the rewrite checks again).
    if (!options.all && stamp_impossible(input, options)) {
        print_failure(failure_row(EDIT_FAILURES, EditFailure::stamp_impossible));
        return FileOutcome::failed;
    }

    if (!options.noprompt) {
        std::printf("Press ENTER to continue: ");
        std::string line;
        console_read_line(line);
    }
    ImageFileInfo edited = input;
    if (!options.noprompt) {
        if (edit_fields(edited, options) == Entry::interrupted) return FileOutcome::interrupted;
        std::printf("(Updating File)\n");
    } else {
        finish_fields(edited, options);
    }

    EditFailure failure = EditFailure::ok;
    const InPlaceFailure replaced = replace_in_place(file, [&](FILE* in, FILE* out) {
        failure = rewrite_file(in, out, input, edited, file.format_2, size, options);
        return failure == EditFailure::ok;
    });
    switch (replaced) {
        case InPlaceFailure::ok:
            return section_missing ? FileOutcome::failed : FileOutcome::done;
        case InPlaceFailure::not_written:
            print_failure(failure_row(EDIT_FAILURES, failure));
            [[fallthrough]];
        case InPlaceFailure::not_replaced:
            print_failure(failure_row(EDIT_FAILURES, EditFailure::not_written));
            break;
        default:
            print_in_place_failure(file, replaced, EDIT_TEXTS);
            break;
    }
    return FileOutcome::failed;
}
