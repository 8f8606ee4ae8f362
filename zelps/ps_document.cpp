// The document head of a pass, in the order a printer needs it.
#include "zelps/ps_document.h"

#include "zelps/ps_image_data.h"

namespace {

// Halftone angle and comment of each colour pass.
const float PASS_ANGLES[4] = {15.0f, 90.0f, 75.0f, 45.0f};
// These are written with fputs, so both percent signs reach the document. The pass number is the
// index; three passes, numbered 0 to 2, do not reach the fourth entry.
const char* const PASS_COMMENTS[4] = {"%% Red Pass\n", "%% Green Pass\n", "%% Blue Pass\n", "%% White Pass\n"};
const char* const PRINTER_PASS_COMMENTS[4] = {"%% Cyan Pass\n", "%% Magenta Pass\n", "%% Yellow Pass\n",
                                              "%% Black Pass\n"};

// Each takes one operand and replaces one of the current screen's
// frequency, angle and spot function with it.
const char* const SCREEN_PROCEDURES =
    "\n\n/setScrLines {\n"
    "\tcurrentscreen\n"
    "\t3 index\n"
    "\t2 index\n"
    "\t2 index\n"
    "\tsetscreen\n"
    "\tpop pop pop pop\n"
    "} def\n\n"
    "/setScrAngle {\n"
    "\tcurrentscreen\n"
    "\t2 index\n"
    "\t4 index\n"
    "\t2 index\n"
    "\tsetscreen\n"
    "\tpop pop pop pop\n"
    "} def\n\n"
    "/setScrProc {\n"
    "\tcurrentscreen\n"
    "\t2 index\n"
    "\t2 index\n"
    "\t5 index\n"
    "\tsetscreen\n"
    "\tpop pop pop pop\n"
    "} def\n\n";

// Raises the contrast: grey levels in hundredths mapped through a table.
const char* const TRANSFER_FUNCTION =
    "\t/transferarray\n"
    "\t\t[ 0  0  0  1  2  3  4  5  6  7\n"
    "\t\t  8  9 10 11 12 13 14 15 16 17\n"
    "\t\t 18 20 22 24 26 28 31 34 37 40\n"
    "\t\t 42 44 46 48 49 51 52 54 55 57\n"
    "\t\t 59 60 62 63 65 66 68 69 71 72\n"
    "\t\t 72 73 74 75 76 77 78 78 79 80\n"
    "\t\t 81 82 83 83 84 85 85 86 87 87\n"
    "\t\t 88 88 89 89 90 90 91 91 92 92\n"
    "\t\t 93 93 94 94 95 95 96 96 97 97\n"
    "\t\t 97 97 98 98 98 98 99 99 100 100 100\n"
    "\t] def\n"
    "\t{\n"
    "\t\t100 mul round cvi\n"
    "\t\ttransferarray exch get\n"
    "\t\t100 div\n"
    "\t} bind settransfer\n";

// The three procedures are defined whatever the settings, but a call is written only for a value
// that was set, so the printer keeps its own value for the rest. The definitions must come first
// because the calls run as soon as they are read.
void write_screen_settings(FILE* out, const PsSettings& s, float angle) {
    std::fputs(SCREEN_PROCEDURES, out);
    if (s.screen_lines > 0) std::fprintf(out, "%d setScrLines\n", s.screen_lines);
    if (angle != NO_SCREEN_ANGLE) std::fprintf(out, "%f setScrAngle\n", double(angle));
    // The spot function gets x and y within the cell, drops x and returns 1 - |y|, so y = 0.25
    // gives 0.75. Depending on y alone, it makes lines rather than round dots.
    if (s.screen_procedure == 1) std::fputs("{ exch pop abs 1 exch sub } setScrProc\n", out);
}

}   // namespace

std::string creation_date(const std::tm& t) {
    static const char* const DAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int hour = t.tm_hour;
    // The suffix is chosen before the hour is reduced; afterwards 13 would be 1 and read as AM.
    const char* suffix = hour < 12 ? "AM" : "PM";
    if (hour > 12) hour -= 12;
    char text[64];
    // The double remainder keeps a table index in range even for a negative field: -1 gives 6, so
    // "Sat". The remainders by 100 bound the width of each number, so the text fits the buffer.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %s", DAYS[((t.tm_wday % 7) + 7) % 7],
                  MONTHS[((t.tm_mon % 12) + 12) % 12], t.tm_mday % 100, hour % 100, t.tm_min % 100, t.tm_sec % 100,
                  suffix);
    return text;
}

std::string postscript_string_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // An unbalanced parenthesis would end the string early or run it on into the code behind
        // it, so each one is escaped, paired or not: a(b becomes a\(b.
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string comment_text(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Where char is signed, bytes from 128 up would be negative and pass for control
        // characters; the cast keeps them. A newline must not survive, as it would end the comment
        // and leave the rest of the name to be run as PostScript.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = '?';
    }
    return out;
}

void write_document_head(FILE* out, const PsSettings& s, const HeadPicture& picture, int pass, const std::tm& time) {
    const bool colour_passes = s.passes == 3 || s.passes == 4;
    const double right = double(s.x_origin + s.x_width);
    const double top = double(s.y_origin + s.y_width);

    std::fputs("%!PS-Adobe-2.0 EPSF-1.2\n", out);
    std::fprintf(out, "%%%%BoundingBox: %.3f %.3f %.3f %.3f\n", double(s.x_origin), double(s.y_origin), right, top);
    std::fputs("%%Creator: ZelPs - KESTRALUME to POSTSCRIPT Convertor\n", out);
    std::fprintf(out, "%%%%Title: File - %s\n", comment_text(picture.input_name).c_str());
    std::fprintf(out, "%%%%CreationDate: %s\n", creation_date(time).c_str());
    std::fputs("%%EndComments\n", out);

    if (colour_passes) {
        const int p = pass < 0 ? 0 : pass % 4;
        std::fputs(s.printer_colours ? PRINTER_PASS_COMMENTS[p] : PASS_COMMENTS[p], out);
        write_screen_settings(out, s, PASS_ANGLES[p]);
    } else {
        write_screen_settings(out, s, s.screen_angle);
    }

    if (s.compressed) write_lookup_table(out);

    // Each operator works in the coordinates left by the ones before it, so the point (400, 350)
    // lands on (250, 400) at any angle; at 90 degrees (x, y) goes to (600 - y, x). These are page
    // units, so this must precede the scale below.
    if (s.rotation != 0.0f && s.transform) {
        std::fputs("%% Rotated 90 degrees\n", out);
        std::fputs("250 400 translate\n", out);
        std::fprintf(out, "%f rotate\n", double(s.rotation));
        std::fputs("-400 -350 translate\n", out);
    }

    // The title also needs page units: after the scale below, an 18-unit font would be 18 picture
    // heights tall.
    if (s.title && !s.eps) {
        const std::string name = postscript_string_text(picture.input_name);
        std::fputs("/Times-Bold findfont 18 scalefont setfont\n", out);
        if (colour_passes)
            std::fprintf(out, "%.3f %.3f moveto \n (%s.%s) show\n", right, top, name.c_str(), pass_extension(s, pass));
        else
            std::fprintf(out, "%.3f %.3f moveto \n (%s) show\n", right, top, name.c_str());
    }

    if (s.transform) {
        std::fprintf(out, "%.3f %.3f translate\n", double(s.x_origin), double(s.y_origin));
        std::fprintf(out, "%.3f %.3f scale\n", double(s.x_width), double(s.y_width));
    }

    // At one byte per sample this holds exactly one row. The image procedure fills it, so it must
    // exist before doZelImage is called.
    std::fprintf(out, "/picstr %u string def\n", picture.width);
    // A level is rounded to hundredths and used as an index into 101 entries: 0.1 comes out as
    // 0.08 and 0.3 as 0.42.
    if (s.enhance) std::fputs(TRANSFER_FUNCTION, out);
    write_image_procedure(out, picture.width, picture.height, picture.top_down, s.compressed);
}
