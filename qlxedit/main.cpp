// qlxedit: the command line, the options and the loop over the named files,
// each read, edited on the field screens and rewritten in place.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "edit_options.h"
#include "field_io.h"
#include "field_prompts.h"
#include "files.h"
#include "image_header.h"
#include "rewrite.h"
#include "trailer.h"

namespace {

const char* const BANNER = "";

const char* const USAGE_LINES[] = {
    "Usage: qlxedit [options] [file1] [file2...]",
    "  where options can be:",
    "    -noprompt\t\tprocess without prompting for changes",
    "    -nostamp\t\tsuppress postage stamp",
    "    -nodev\t\tsuppress developer area",
    "    -nocolor\t\tsuppress color correction table",
    "    -noscan\t\tsuppress scan line offset table",
    "    -all\t\tallow editing of all QLX fields",
    "    -noextend\t\toutput old QLX format",
    "    -version\t\treport version number",
};

// Exit status after Ctrl-C on a field screen, as for an interrupted program.
constexpr int STATUS_INTERRUPTED = 130;

void print_banner() { std::printf("%s\n", BANNER); }

void print_usage() {
    for (const char* line : USAGE_LINES) std::printf("%s\n", line);
}

// Whole-word comparison without regard to case.
bool same_word(const char* typed, const char* word) {
    for (; *typed && *word; ++typed, ++word) {
        if (std::tolower(static_cast<unsigned char>(*typed)) != std::tolower(static_cast<unsigned char>(*word)))
            return false;
    }
    return *typed == '\0' && *word == '\0';
}

// Sets the option flags from every argument that begins with '-' and
// collects the others as file names.  Returns 0, or -1 when the program is
// to end now (after -version or an unknown option, with their output).
int parse_options(int argc, char** argv, EditOptions& options, std::vector<std::string>& names) {
    struct OptionWord {
        const char* word;
        bool EditOptions::*flag;
    };
    const OptionWord words[] = {
        {"noprompt", &EditOptions::noprompt}, {"nostamp", &EditOptions::nostamp},
        {"nodev", &EditOptions::nodev},       {"nocolor", &EditOptions::nocolor},
        {"noscan", &EditOptions::noscan},     {"all", &EditOptions::all},
        {"noextend", &EditOptions::noextend},
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            names.emplace_back(arg);
            continue;
        }
        const char* text = arg + 1;
        bool matched = false;
        for (const OptionWord& w : words) {
            if (same_word(text, w.word)) {
                options.*w.flag = true;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (same_word(text, "version")) {
            print_banner();
        } else {
            print_usage();
        }
        return -1;
    }
    return 0;
}

enum class FileOutcome { rewritten, rewritten_after_error, skipped, fatal, interrupted };

// Whether a reader of the extension area printed an error and went on: a
// table or the stamp it points at could not be reached or loaded.  The file
// is still rewritten (without that section), but not as a full success.
bool trailer_section_unreadable(FILE* in, const ImageFileInfo& info) {
    const ExtensionArea& e = info.ext;
    if (e.color_correction_offset != 0 && !info.color_correction) return true;
    if (e.scan_line_offset != 0 && !info.scan_line_table) return true;
    return e.postage_stamp_offset != 0 && seek_within_file(in, e.postage_stamp_offset) != 0;
}

// One file of the loop: find, read, pause, edit, rewrite, replace.
FileOutcome process_file(const std::string& typed, const EditOptions& options) {
    std::string name = typed;
    FileStatus status;
    if (resolve_file_name(name, &status) != 1) {
        std::printf("Unable to open image file %s\n", typed.c_str());
        return FileOutcome::skipped;
    }
    std::fflush(stdout);
    console_clear_screen();
    std::printf("Editing QLX File: %s\n", name.c_str());

    if (!status.is_regular) {
        std::printf("Unable to read image file %s\n", name.c_str());
        return FileOutcome::skipped;
    }
    if (status.size > UINT32_MAX) {
        std::printf("Image file %s is too large.\n", name.c_str());
        return FileOutcome::skipped;
    }
    const uint32_t size = uint32_t(status.size);
    std::vector<char> in_buffer(STREAM_BUFFER);   // declared first: outlives the stream
    FileHolder in(std::fopen(name.c_str(), "rb"));
    if (!in) {
        std::printf("Unable to read image file %s\n", name.c_str());
        return FileOutcome::skipped;
    }
    std::setvbuf(in.get(), in_buffer.data(), _IOFBF, in_buffer.size());

    ImageFileInfo input;
    clear_image_file_info(input);
    read_image_header(in.get(), input);
    FooterResult footer = read_file_footer(in.get(), size, input);
    if (footer == FooterResult::failure) return FileOutcome::skipped;
    const bool format_2 = footer == FooterResult::format_2;
    check_uncompressed_size(input.header, size, format_2);
    bool read_error = false;
    if (format_2) {
        if (input.extension_offset != 0) {
            if (read_extension_area(in.get(), input) != 0) return FileOutcome::fatal;
            read_error = trailer_section_unreadable(in.get(), input);
        }
        if (input.developer_offset != 0 && read_developer_directory(in.get(), input) != 0) return FileOutcome::fatal;
    }

    if (!options.noprompt) {
        std::printf("Press ENTER to continue: ");
        std::string line;
        console_read_line(line);
    }

    ImageFileInfo edited = input;
    if (!options.noprompt) {
        if (edit_fields(edited, options) == ENTRY_INTERRUPTED) return FileOutcome::interrupted;
        std::printf("(Updating File)\n");
    }

    const std::string temp_name = temporary_name(name);
    std::vector<char> out_buffer(STREAM_BUFFER);
    FileHolder out(create_temporary_file(temp_name));
    if (!out) {
        std::printf("Unable to create output file.\n");
        return FileOutcome::skipped;
    }
    std::setvbuf(out.get(), out_buffer.data(), _IOFBF, out_buffer.size());
    if (rewrite_file(in.get(), out.get(), input, edited, format_2, size, options) != 0) {
        discard_temporary(out, temp_name);
        std::printf("Error writing output file. No changes made.\n");
        return FileOutcome::skipped;
    }
    in.close();
    if (replace_with_temporary(out, temp_name, name) != 0) {
        std::printf("Error writing output file. No changes made.\n");
        return FileOutcome::skipped;
    }
    return read_error ? FileOutcome::rewritten_after_error : FileOutcome::rewritten;
}

// Runs the loop over the names; the program's exit status.
int process_files(const std::vector<std::string>& names, const EditOptions& options) {
    int status = 0;
    for (const std::string& name : names) {
        switch (process_file(name, options)) {
            case FileOutcome::rewritten:
                break;
            case FileOutcome::rewritten_after_error:
            case FileOutcome::skipped:
                status = 1;
                break;
            case FileOutcome::fatal:
                return 1;
            case FileOutcome::interrupted:
                return STATUS_INTERRUPTED;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    EditOptions options;
    std::vector<std::string> names;
    int status = 0;
    if (argc < 2) {
        print_banner();
        std::printf("Enter name of file to examine: ");
        std::string line;
        console_read_line(line);
        if (line.empty()) return 0;
        names.push_back(line);
        status = process_files(names, options);
    } else {
        if (parse_options(argc, argv, options, names) != 0) return 0;
        if (names.empty()) return 0;
        status = process_files(names, options);
    }
    std::fflush(stdout);
    return status;
}
