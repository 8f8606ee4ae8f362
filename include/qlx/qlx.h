/* libqlx: reading and writing QLX pictures from C99 and C++ programs.
 *
 * The one public header of the library.  Everything is reached through two
 * opaque handles, a reader and a writer; there is no global state, the
 * library never prints and never ends the program.  Every call that can
 * fail returns an int status: QLX_OK (0) or one of the negative codes of
 * enum qlx_status; qlx_strerror() gives its text.
 *
 * Threads: independent handles may be used from different threads at the
 * same time.  One handle must not be used from two threads at once.
 *
 * Reading, in short:
 *
 *     qlx_reader* r = NULL;
 *     const qlx_info* info = NULL;
 *     int rc = qlx_reader_new(&r);
 *     if (rc == QLX_OK) rc = qlx_reader_open_path(r, "picture.qlx");
 *     if (rc == QLX_OK) rc = qlx_reader_info(r, &info);
 *     ... qlx_read_row(r, QLX_RGB8, row, 3 * info->width) for each row ...
 *     qlx_reader_free(r);
 *
 * Rows always come top-down, left to right, whatever corner the file stores
 * first.  Row reading holds one row and the file's fields in memory, never
 * the picture.
 *
 * Structures the caller fills (qlx_limits, qlx_write_options, qlx_fields)
 * are first set by their _init function, which also records the size the
 * caller was built with; later versions only add members at their end.
 * Structures the library fills (qlx_info, qlx_fields of a reader) belong to
 * the handle and stay valid until it is freed.
 */
#ifndef QLX_QLX_H
#define QLX_QLX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(QLX_BUILDING_LIBRARY) && defined(__GNUC__)
#define QLX_API __attribute__((visibility("default")))
#else
#define QLX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- version ---------------------------------------------------------- */

#define QLX_VERSION_MAJOR 1
#define QLX_VERSION_MINOR 0
#define QLX_VERSION_PATCH 0
#define QLX_VERSION_STRING "1.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if. */
#define QLX_VERSION_NUMBER (QLX_VERSION_MAJOR * 10000 + QLX_VERSION_MINOR * 100 + QLX_VERSION_PATCH)

/* The version of the library linked at run time, "MAJOR.MINOR.PATCH". */
QLX_API const char* qlx_version(void);

/* ---- status codes ----------------------------------------------------- */

enum qlx_status {
    QLX_OK = 0,
    QLX_ERR_INVALID_ARGUMENT = -1,  /* a null handle or pointer, a bad value, a buffer too small */
    QLX_ERR_NO_MEMORY = -2,         /* an allocation failed */
    QLX_ERR_CANNOT_OPEN = -3,       /* the file cannot be opened */
    QLX_ERR_READ = -4,              /* a read (or a read callback) failed */
    QLX_ERR_SHORT_DATA = -5,        /* the file ends where data must be */
    QLX_ERR_NOT_A_PICTURE = -6,     /* an image type that holds no readable pixels */
    QLX_ERR_UNSUPPORTED_PIXEL = -7, /* a pixel depth that does not fit the image type */
    QLX_ERR_BAD_COLOR_MAP = -8,     /* a mapped picture without a usable colour map */
    QLX_ERR_INTERLEAVED = -9,       /* interleaved scan lines */
    QLX_ERR_CORRUPT_DATA = -10,     /* run-length packets that overrun their scan line */
    QLX_ERR_LIMIT = -11,            /* the picture is larger than the reader's limits */
    QLX_ERR_SPOOL = -12,            /* a temporary file could not be made or written */
    QLX_ERR_ALL_ROWS_READ = -13,    /* a row asked for after the last one */
    QLX_ERR_WRITE = -14,            /* a write (or a write callback) failed */
    QLX_ERR_TOO_MANY_ROWS = -15,    /* a row given after the picture's last one */
    QLX_ERR_TOO_FEW_ROWS = -16,     /* the picture finished before its last row */
    QLX_ERR_TOO_LARGE = -17,        /* an offset of the file's trailer would pass 4 GiB */
    QLX_ERR_BAD_FIELDS = -18,       /* fields or options the writer cannot store */
    QLX_ERR_CONVERSION = -19,       /* a row format that cannot be made from (or into) the pixels */
    QLX_ERR_STATE = -20,            /* a call out of order (before open, after a failure, twice) */
    QLX_ERR_NOT_SEEKABLE = -21      /* reserved: an input that cannot seek where seeking is needed */
};

/* The text of a status (a sentence ending in '.'), "Unknown status." for a
 * value that is none of them.  A static string. */
QLX_API const char* qlx_strerror(int status);

/* ---- pixel kinds and row formats -------------------------------------- */

/* What a picture's pixels are (qlx_info.kind, qlx_write_options.kind). */
enum qlx_kind {
    QLX_KIND_MAPPED = 0, /* colour-map indices, 1 byte */
    QLX_KIND_GREY = 1,   /* grey levels, 1 byte */
    QLX_KIND_RGB555 = 2, /* 15 or 16 bits: a little-endian word, blue bits 0-4, green 5-9,
                            red 10-14, bit 15 the attribute bit; 2 bytes */
    QLX_KIND_RGB24 = 3,  /* red, green, blue; 3 bytes */
    QLX_KIND_RGBA32 = 4  /* red, green, blue, attribute (alpha); 4 bytes */
};

/* The layout of the rows a caller reads or writes.
 *   QLX_OWN    the picture's own kind, bytes per pixel as in enum qlx_kind
 *   QLX_RGB8   red, green, blue, 8 bits each: colour maps looked up, grey
 *              repeated, 5-bit components widened as (c << 3) | (c >> 2),
 *              the attribute byte dropped
 *   QLX_RGBA8  as QLX_RGB8 with alpha: the colour map entry's alpha, the
 *              attribute byte or bit (255 or 0) when qlx_info.alpha_used,
 *              else 255
 *   QLX_GREY8  grey levels: grey pictures as they are, everything else as
 *              (299 R + 587 G + 114 B + 500) / 1000 of its QLX_RGB8 colour
 * Writing: QLX_OWN for every kind; QLX_RGB8 and QLX_RGBA8 for RGB555,
 * RGB24 and RGBA32 pictures (components narrowed as c >> 3, alpha 128 and
 * up setting the attribute bit; no alpha kept in RGB24); QLX_GREY8 for grey
 * pictures and the three colour kinds.  Other pairs give QLX_ERR_CONVERSION. */
enum qlx_format { QLX_OWN = 0, QLX_RGB8 = 1, QLX_RGBA8 = 2, QLX_GREY8 = 3 };

/* One colour, 8 bits a component. */
typedef struct qlx_rgba {
    uint8_t red, green, blue, alpha;
} qlx_rgba;

/* ---- fields ----------------------------------------------------------- */

/* One developer data block: its tag and its bytes. */
typedef struct qlx_developer_block {
    uint16_t tag;
    uint32_t size;
    const uint8_t* data;
} qlx_developer_block;

/* Everything a file says besides its pixels and its header.  A reader fills
 * one (owned by the reader); a writer takes one (qlx_write_options.fields,
 * owned by the caller, copied when the writer is opened).  Text fields are
 * zero-terminated within their width. */
typedef struct qlx_fields {
    uint32_t struct_size; /* set by qlx_fields_init */

    /* The image ID: 0 to 255 bytes, zero bytes included. */
    const uint8_t* image_id;
    size_t image_id_size;

    /* The extension area (format 2.0).  Reading: has_extension tells
     * whether the file had one.  Writing: the members below are stored in
     * the extension area whenever the file is written in format 2.0
     * (has_extension is not looked at). */
    int has_extension;
    char author[41];
    char comments[4][81];
    uint16_t date_month, date_day, date_year, date_hour, date_minute, date_second;
    char job[41];
    uint16_t job_hours, job_minutes, job_seconds;
    char software_id[41];
    uint16_t software_version; /* version * 100 */
    char software_letter;      /* ' ' or 0 when none */
    uint32_t key_color;        /* A,R,G,B from the top byte down */
    uint16_t aspect_numerator, aspect_denominator;
    uint16_t gamma_numerator, gamma_denominator;
    /* 0 no alpha, 1 undefined (may be ignored), 2 undefined (to be kept),
     * 3 useful alpha, 4 pre-multiplied alpha; other values up to 255 as
     * stored.  Writing: -1 (set by qlx_fields_init) stores 3 when the
     * picture declares attribute bits, else 0. */
    int alpha_attributes;

    /* The developer blocks, in directory order; has_developer_directory:
     * the file has a directory (possibly empty).  Writing: a directory is
     * stored when has_developer_directory is set or there are blocks. */
    int has_developer_directory;
    size_t developer_count;
    const qlx_developer_block* developer_blocks;

    /* The colour correction table: 256 entries of alpha, red, green, blue
     * (1024 values), or NULL when there is none. */
    const uint16_t* color_correction;

    /* The postage stamp.  Reading: has_stamp tells the file has one;
     * stamp_pixels holds its stamp_width * stamp_height pixels in the
     * picture's own kind (QLX_OWN layout), top-down, left to right, and
     * stamp_rgba the same pixels as QLX_RGBA8 (both NULL when the stamp's
     * pixels could not be read).  Writing (qlx_write_options.stamp on):
     * stamp_pixels, when not NULL, is the stamp stored, in QLX_OWN layout
     * top-down; otherwise the writer samples a 64 x 64 stamp from the rows
     * (pictures under 128 x 128 get none).  has_stamp and stamp_rgba are
     * not looked at. */
    int has_stamp;
    uint32_t stamp_width, stamp_height; /* at most 255 each */
    const uint8_t* stamp_pixels;
    const qlx_rgba* stamp_rgba;

    /* Reading: the file has a scan-line table.  Writing: not looked at
     * (qlx_write_options.scan_line_table decides). */
    int has_scan_line_table;
} qlx_fields;

/* Empties fields and sets struct_size; date, text and tables absent. */
QLX_API void qlx_fields_init(qlx_fields* fields);

/* ---- reading ---------------------------------------------------------- */

typedef struct qlx_reader qlx_reader;

/* What a reader will load.  max_pixels: pictures of more than width x
 * height pixels are refused at open (QLX_ERR_LIMIT); max_width and
 * max_height the same for each side.  max_metadata: developer blocks
 * together larger than this are left out (the picture still reads, with
 * notice QLX_NOTICE_DEVELOPER_TOO_LARGE).  Defaults: every picture the
 * format can hold (65535 x 65535; row reading never holds more than a row,
 * so a large declared size costs nothing until its rows are read) and 16 MiB
 * of developer data. */
typedef struct qlx_limits {
    uint32_t struct_size; /* set by qlx_limits_init */
    uint32_t max_width;
    uint32_t max_height;
    uint64_t max_pixels;
    uint64_t max_metadata;
    /* Read the postage stamp's pixels into the fields (default 1); 0 keeps
     * only its size, for a program that does not use them. */
    int stamp_pixels;
} qlx_limits;

/* Sets the defaults and struct_size. */
QLX_API void qlx_limits_init(qlx_limits* limits);

/* Read callbacks.  read: up to size bytes into buffer; the count read, 0 at
 * the end, -1 on an error.  seek: as fseek (whence SEEK_SET, SEEK_CUR or
 * SEEK_END), giving the new absolute position or -1; NULL for a stream
 * that cannot seek. */
typedef int64_t (*qlx_read_fn)(void* user, void* buffer, size_t size);
typedef int64_t (*qlx_seek_fn)(void* user, int64_t offset, int whence);

/* A new reader, not yet open. */
QLX_API int qlx_reader_new(qlx_reader** reader);
/* Frees the reader and closes what it opened (NULL does nothing). */
QLX_API void qlx_reader_free(qlx_reader* reader);

/* The limits for the next open (QLX_ERR_STATE once open). */
QLX_API int qlx_set_limits(qlx_reader* reader, const qlx_limits* limits);

/* Opens a picture; each reader opens once (QLX_ERR_STATE after).
 *  _path:      a file by name.
 *  _file:      an open stream holding the picture alone (a stream that can
 *              seek is read from its offset 0, as the file's offsets count
 *              from there); the caller keeps it and closes it after freeing
 *              the reader.
 *  _memory:    size bytes at data, which must stay valid until the reader
 *              is freed.
 *  _callbacks: read and seek callbacks (seek may be NULL).
 * A stream that cannot seek is read as it comes when its picture is stored
 * top-down (its trailer is then not read: format_version is 1); otherwise
 * it is first copied to an anonymous temporary file.
 * Failures: QLX_ERR_CANNOT_OPEN, QLX_ERR_SHORT_DATA, QLX_ERR_NOT_A_PICTURE,
 * QLX_ERR_UNSUPPORTED_PIXEL, QLX_ERR_BAD_COLOR_MAP, QLX_ERR_INTERLEAVED,
 * QLX_ERR_LIMIT, QLX_ERR_SPOOL, QLX_ERR_NO_MEMORY; qlx_reader_message()
 * then tells more. */
QLX_API int qlx_reader_open_path(qlx_reader* reader, const char* path);
QLX_API int qlx_reader_open_file(qlx_reader* reader, FILE* file);
QLX_API int qlx_reader_open_memory(qlx_reader* reader, const void* data, size_t size);
QLX_API int qlx_reader_open_callbacks(qlx_reader* reader, qlx_read_fn read, qlx_seek_fn seek, void* user);

/* The picture an open reader holds. */
typedef struct qlx_info {
    uint32_t width, height;
    uint16_t x_origin, y_origin;
    int image_type;          /* the header's code: 1-3 raw, 9-11 run-length */
    int run_length;          /* image types 9 to 11 */
    int kind;                /* enum qlx_kind */
    uint32_t pixel_depth;    /* bits a pixel as stored: 1-8, 15, 16, 24 or 32 */
    uint32_t attribute_bits; /* descriptor bits 0-3 */
    int corner;              /* first stored pixel: 0 bottom left, 1 bottom right,
                                2 top left, 3 top right */
    int format_version;      /* 1 old format, 2 format 2.0 (the file ends in the 2.0 footer) */
    int alpha_used;          /* RGB555 / RGBA32: the attribute bit or byte is alpha worth
                                showing (attribute bits declared and the extension area
                                does not say they hold no alpha) */
    /* The colour map as stored: color_map_length entries of color_map_entry_size
     * bits for indices color_map_origin onward, decoded to RGBA (15/16-bit
     * and 24-bit entries get alpha 255); NULL when there is none or its
     * entries are of another size than 15, 16, 24 or 32 bits. */
    uint32_t color_map_length;
    uint32_t color_map_entry_size;
    uint32_t color_map_origin;
    const qlx_rgba* color_map;
    /* Mapped pictures: the colour of every index a pixel can hold (256
     * entries, indices outside the map black); palette_has_alpha: some entry
     * of the map has alpha below 255.  NULL for other kinds. */
    const qlx_rgba* palette;
    int palette_has_alpha;
    /* Bytes of one row in the picture's own kind. */
    uint32_t row_bytes;
    /* The fields (never NULL once open). */
    const qlx_fields* fields;
} qlx_info;

/* The open picture's description, valid until the reader is freed. */
QLX_API int qlx_reader_info(const qlx_reader* reader, const qlx_info** info);

/* Bytes of one row in a format (width times 1, 2, 3 or 4). */
QLX_API int qlx_row_size(const qlx_reader* reader, int format, size_t* size);

/* The next row, top-down, in the format, into row (size at least
 * qlx_row_size).  QLX_ERR_ALL_ROWS_READ after the last row; QLX_ERR_SHORT_DATA
 * or QLX_ERR_CORRUPT_DATA when the image data fails (the reader then
 * refuses further rows). */
QLX_API int qlx_read_row(qlx_reader* reader, int format, void* row, size_t size);

/* Bytes of the whole picture in a format: height times the row size
 * (QLX_ERR_LIMIT when that does not fit a size_t). */
QLX_API int qlx_decoded_size(const qlx_reader* reader, int format, size_t* size);

/* Every row not read yet, top-down, into out, one after another with no
 * padding; size at least qlx_decoded_size (less the rows already read). */
QLX_API int qlx_decode_image(qlx_reader* reader, int format, void* out, size_t size);

/* What the reader left out or did not trust while reading, going on (the
 * picture still reads): a QLX_NOTICE_* code and its text with any value it
 * names.  count: how many there are so far. */
enum qlx_notice {
    QLX_NOTICE_DEVELOPER_TOO_LARGE = 1, /* developer data past max_metadata left out */
    QLX_NOTICE_SCAN_TABLE_IGNORED = 2,  /* a scan-line table that does not match the data */
    QLX_NOTICE_TRAILER_OUTSIDE = 3,     /* a trailer section outside the file left out */
    QLX_NOTICE_OTHER = 4
};
QLX_API int qlx_reader_notice_count(const qlx_reader* reader, size_t* count);
QLX_API int qlx_reader_notice(const qlx_reader* reader, size_t index, int* code, const char** text);

/* The message of the reader's last failure, with any value it names (the
 * image type of QLX_ERR_NOT_A_PICTURE, for one); "" when none.  Valid
 * until the next call on the reader. */
QLX_API const char* qlx_reader_message(const qlx_reader* reader);

/* ---- writing ---------------------------------------------------------- */

typedef struct qlx_writer qlx_writer;

/* Write callback: writes size bytes from buffer; the count written (less
 * than size or -1 is a failure). */
typedef int64_t (*qlx_write_fn)(void* user, const void* buffer, size_t size);

/* How a picture is written. */
typedef struct qlx_write_options {
    uint32_t struct_size;   /* set by qlx_write_options_init */
    uint32_t width, height; /* 0 to 65535 */
    int kind;               /* enum qlx_kind; default QLX_KIND_RGB24 */
    /* Bits a pixel: 0 for the kind's usual depth (8, 8, 16, 24, 32);
     * MAPPED and GREY 1-8, RGB555 15 or 16. */
    uint32_t pixel_depth;
    /* Descriptor bits 0-3; -1 for the usual value (8 for RGBA32, 1 for a
     * 16-bit RGB555, else 0). */
    int attribute_bits;
    uint16_t x_origin, y_origin;
    int row_format;      /* enum qlx_format of the rows given; default QLX_OWN */
    int run_length;      /* image type 9-11 instead of 1-3; default 0 */
    int bottom_up;       /* store the bottom line first; default 0 */
    int right_to_left;   /* store lines right to left; default 0 */
    int format_2;        /* write the format-2.0 trailer (extension area, footer); default 1 */
    int stamp;           /* (format 2.0) a postage stamp; default 1 (see qlx_fields.has_stamp) */
    int scan_line_table; /* (format 2.0) a scan-line table; default 1 */
    /* The colour map: color_map_length entries for indices color_map_origin
     * onward, stored with color_map_entry_size bits (15, 16, 24 or 32; 0
     * for 24, or 32 when some entry has alpha below 255).  Needed by
     * MAPPED pictures; others may carry one too. */
    const qlx_rgba* color_map;
    uint32_t color_map_length;
    uint32_t color_map_origin;
    uint32_t color_map_entry_size;
    /* ID and trailer fields, NULL for none (as qlx_fields_init: an empty
     * extension area saying "useful alpha" when attribute bits are
     * declared, else "no alpha"). */
    const qlx_fields* fields;
} qlx_write_options;

/* Sets the defaults above and struct_size. */
QLX_API void qlx_write_options_init(qlx_write_options* options);

/* Opens a writer and writes the header, ID and colour map.
 *  _path:      the file by name, complete or absent: written to a temporary
 *              file beside it and renamed over it by qlx_writer_finish (an
 *              existing FIFO or device is written directly, a symbolic link
 *              followed); a writer freed unfinished leaves no file.
 *  _file:      an open stream (the caller keeps it, flushes and closes it).
 *  _callbacks: write callback.
 * None needs a seekable output.  Failures: QLX_ERR_INVALID_ARGUMENT,
 * QLX_ERR_UNSUPPORTED_PIXEL, QLX_ERR_BAD_COLOR_MAP, QLX_ERR_BAD_FIELDS,
 * QLX_ERR_CONVERSION, QLX_ERR_CANNOT_OPEN, QLX_ERR_WRITE, QLX_ERR_SPOOL,
 * QLX_ERR_NO_MEMORY; *writer is then NULL. */
QLX_API int qlx_writer_open_path(qlx_writer** writer, const char* path, const qlx_write_options* options);
QLX_API int qlx_writer_open_file(qlx_writer** writer, FILE* file, const qlx_write_options* options);
QLX_API int qlx_writer_open_callbacks(qlx_writer** writer, qlx_write_fn write, void* user,
                                      const qlx_write_options* options);

/* The next row, top-down, left to right, in options.row_format, size bytes
 * (at least width times its bytes a pixel).  QLX_ERR_TOO_MANY_ROWS past
 * the last row; QLX_ERR_WRITE.  After any failure the writer refuses
 * everything (QLX_ERR_STATE). */
QLX_API int qlx_write_row(qlx_writer* writer, const void* row, size_t size);

/* Every row not written yet, one after another, size bytes. */
QLX_API int qlx_write_image(qlx_writer* writer, const void* pixels, size_t size);

/* Completes the file: bottom-up lines, the trailer, then flushes (a path:
 * renames the temporary file into place).  QLX_ERR_TOO_FEW_ROWS,
 * QLX_ERR_TOO_LARGE, QLX_ERR_WRITE. */
QLX_API int qlx_writer_finish(qlx_writer* writer);

/* Frees the writer (NULL does nothing).  A path writer not finished
 * removes its temporary file: the target is left as it was. */
QLX_API void qlx_writer_free(qlx_writer* writer);

/* The message of the writer's last failure, "" when none. */
QLX_API const char* qlx_writer_message(const qlx_writer* writer);

#ifdef __cplusplus
}
#endif

#endif /* QLX_QLX_H */
