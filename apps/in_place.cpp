// The in-place file loop: find, open, header and footer, temporary copy, rename.
#include "apps/in_place.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "apps/file_names.h"
#include "apps/stream_buffer.h"
#include "platform/console.h"
#include "platform/escape.h"
#include "platform/signals.h"

namespace {

// The temporary copy while it is written: closed, removed and no longer
// removed on an interrupt when it goes out of scope, unless the rename
// took it (which closes it).
struct TemporaryCopy {
    FileHolder out;
    const std::string& name;
    int slot = -1;
    int lock = -1;   // holds the file's lock until after the rename or the removal

    explicit TemporaryCopy(const std::string& temp_name) : name(temp_name) {}
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    ~TemporaryCopy() {
        if (out) discard_temporary(out, name);
        forget_on_interrupt(slot);
        if (lock >= 0) close(lock);
    }
};

}   // namespace

InPlaceFailure open_image_file(ImageFile& file, const std::string& typed, const InPlaceTexts& texts) {
    file.typed = typed;
    file.name = typed;
    if (!resolve_file_name(file.name, &file.status)) return InPlaceFailure::not_found;
    std::fflush(stdout);
    console_clear_screen();
    std::printf(texts.heading, shown_name(file.name).c_str());
    if (!file.status.is_regular) return InPlaceFailure::not_regular;
    // The mode bits decide, so the file is not replaced behind the back of
    // its owner even when the program runs as root.
    struct stat st;
    if (stat(file.name.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) return InPlaceFailure::read_only;
    file.buffer.assign(STREAM_BUFFER_SIZE, 0);
    file.in.f = std::fopen(file.name.c_str(), "rb");
    if (!file.in) {
        file.error = errno;
        return InPlaceFailure::unreadable;
    }
    std::setvbuf(file.in.get(), file.buffer.data(), _IOFBF, file.buffer.size());
    if (file_state(file.in.get(), file.opened) != 0) {
        file.error = errno;
        return InPlaceFailure::unreadable;
    }
    clear_image_file_info(file.info);
    read_image_header(file.in.get(), file.info);
    file.footer_status = read_file_footer(file.in.get(), file.status.size, file.info.footer, &file.format_2);
    return file.footer_status == Status::ok ? InPlaceFailure::ok : InPlaceFailure::footer;
}

InPlaceFailure replace_in_place(ImageFile& file, const std::function<bool(FILE* in, FILE* out)>& write) {
    // A symbolic link stays: the file it names is replaced, so the copy is
    // made beside that file, where the rename can reach it.
    std::string target;
    if (follow_links(file.name, target) != 0) return InPlaceFailure::not_created;
    file.temp_name = temporary_name(target);
    std::vector<char> out_buffer(STREAM_BUFFER_SIZE);
    TemporaryCopy copy(file.temp_name);
    int reason = 0;
    {
        const InterruptsHeld held;   // created and registered as one step
        copy.out.f = create_temporary_file(file.temp_name);
        reason = errno;
        if (copy.out) {
            copy.lock = lock_temporary_file(copy.out.get());
            copy.slot = remove_on_interrupt(file.temp_name.c_str());
        }
    }
    // A temporary file of that name is never overwritten; one left by a
    // killed run would block the file for good without its own message,
    // and one that another run holds locked is that run's work.
    if (!copy.out) {
        if (reason != EEXIST) return InPlaceFailure::not_created;
        return temporary_file_locked(file.temp_name) ? InPlaceFailure::in_use : InPlaceFailure::left_over;
    }
    std::setvbuf(copy.out.get(), out_buffer.data(), _IOFBF, out_buffer.size());
    if (!write(file.in.get(), copy.out.get())) return InPlaceFailure::not_written;
    file.in.close();
    switch (replace_with_temporary(copy.out, file.temp_name, file.name, &file.opened)) {
        case 0:
            return InPlaceFailure::ok;
        case -2:
            return InPlaceFailure::changed;
        default:
            return InPlaceFailure::not_replaced;
    }
}

void print_in_place_failure(const ImageFile& file, InPlaceFailure failure, const InPlaceTexts& texts) {
    switch (failure) {
        case InPlaceFailure::not_found:
            print_failure(failure_row(IN_PLACE_FAILURES, failure), {shown_name(file.typed)});
            break;
        case InPlaceFailure::not_regular:
            print_failure(texts.not_regular, {shown_name(file.name)});
            break;
        case InPlaceFailure::unreadable:
            print_failure(texts.unreadable, {shown_name(file.name), std::strerror(file.error)});
            break;
        case InPlaceFailure::footer:
            print_failure(failure_row(IN_PLACE_FAILURES, failure), {status_message(file.footer_status)});
            break;
        case InPlaceFailure::left_over:
            print_failure(failure_row(IN_PLACE_FAILURES, failure), {shown_name(file.temp_name)});
            break;
        case InPlaceFailure::in_use:
            print_failure(failure_row(IN_PLACE_FAILURES, failure), {shown_name(file.name), shown_name(file.temp_name)});
            break;
        default:
            print_failure(failure_row(IN_PLACE_FAILURES, failure), {shown_name(file.name)});
            break;
    }
}
