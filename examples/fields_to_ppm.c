/* fields_to_ppm: prints what a QLX picture says about itself (size, kind,
 * the fields of its extension area, developer blocks, stamp) and writes its
 * pixels as a binary PPM.  Uses only the installed <qlx/qlx.h>.
 *
 *     fields_to_ppm IN.qlx OUT.ppm
 */
#include <stdio.h>
#include <stdlib.h>

#include <qlx/qlx.h>

/* Turns the kind number into a word by using it as an index, so the order of the names must follow
   the numbering of the kinds. A number outside 0 to 4 gives "?" and never reaches the array. */
static const char* kind_name(int kind) {
    static const char* const names[] = {"colour-mapped", "grey", "5-5-5", "24-bit", "32-bit"};
    return kind >= 0 && kind <= 4 ? names[kind] : "?";
}

/* Prints a text of the file so that it cannot drive the terminal: every
 * byte outside printable ASCII as \xNN, a backslash as \\. */
static void put_text(const char* text) {
    for (; *text != '\0'; ++text) {
        /* Plain char may be signed: without the cast a byte such as 0xE9 would be negative, pass
           for a control character and print as \xffffffe9 where \xe9 is meant. */
        const unsigned char c = (unsigned char)*text;
        if (c == '\\')
            fputs("\\\\", stdout);
        else if (c < 0x20 || c > 0x7E)
            printf("\\x%02x", c);
        else
            putchar(c);
    }
}

/* Numbers go straight to printf, while the texts taken from the file pass through put_text. The
   casts make each argument match its conversion whatever integer type the field has. */
static void print_fields(const qlx_info* info) {
    const qlx_fields* f = info->fields;
    char letter[2] = {' ', '\0'};
    size_t i;
    printf("size: %lu x %lu\n", (unsigned long)info->width, (unsigned long)info->height);
    printf("kind: %s, %lu bits a pixel%s\n", kind_name(info->kind), (unsigned long)info->pixel_depth,
           info->run_length ? ", run-length" : "");
    printf("format: %s\n", info->format_version == 2 ? "2.0" : "old");
    printf("image ID: %lu bytes\n", (unsigned long)f->image_id_size);
    if (info->color_map_length > 0)
        printf("colour map: %lu entries of %lu bits from index %lu\n", (unsigned long)info->color_map_length,
               (unsigned long)info->color_map_entry_size, (unsigned long)info->color_map_origin);
    if (f->has_extension) {
        printf("author: ");
        put_text(f->author);
        printf("\n");
        /* Empty comments are skipped but the others keep their place: if just the third is filled,
           it prints as "comment 3". */
        for (i = 0; i < 4; ++i)
            if (f->comments[i][0] != '\0') {
                printf("comment %lu: ", (unsigned long)i + 1);
                put_text(f->comments[i]);
                printf("\n");
            }
        printf("date: %04u-%02u-%02u %02u:%02u:%02u\n", (unsigned)f->date_year, (unsigned)f->date_month,
               (unsigned)f->date_day, (unsigned)f->date_hour, (unsigned)f->date_minute, (unsigned)f->date_second);
        printf("job: ");
        put_text(f->job);
        printf(" (%u:%02u:%02u)\nsoftware: ", (unsigned)f->job_hours, (unsigned)f->job_minutes,
               (unsigned)f->job_seconds);
        put_text(f->software_id);
        /* A zero or control character becomes a space, so letter always holds one character before
           its terminator and can go through put_text as a string. */
        letter[0] = f->software_letter > ' ' ? f->software_letter : ' ';
        /* The version is held in hundredths: 100 prints as 1.00 and 205 as 2.05. */
        printf(" %u.%02u", (unsigned)f->software_version / 100, (unsigned)f->software_version % 100);
        put_text(letter);
        printf("\n");
        /* Both ratios are printed as stored, not divided, so a zero denominator does no harm here. */
        printf("aspect: %u:%u, gamma: %u/%u, alpha attributes: %d\n", (unsigned)f->aspect_numerator,
               (unsigned)f->aspect_denominator, (unsigned)f->gamma_numerator, (unsigned)f->gamma_denominator,
               f->alpha_attributes);
    }
    for (i = 0; i < f->developer_count; ++i)
        printf("developer block %u: %lu bytes\n", (unsigned)f->developer_blocks[i].tag,
               (unsigned long)f->developer_blocks[i].size);
    if (f->has_stamp)
        printf("postage stamp: %lu x %lu\n", (unsigned long)f->stamp_width, (unsigned long)f->stamp_height);
    printf("scan-line table: %s\n", f->has_scan_line_table ? "yes" : "no");
}

int main(int argc, char** argv) {
    qlx_reader* reader = NULL;
    const qlx_info* info = NULL;
    unsigned char* row = NULL;
    size_t row_size = 0;
    unsigned long y;
    FILE* out;
    int rc;

    if (argc != 3) {
        fprintf(stderr, "usage: %s IN.qlx OUT.ppm\n", argv[0]);
        return 2;
    }
    /* Each step runs only if the one before succeeded, and rc keeps the first failure. The reader
       can still be NULL afterwards, hence the choice of message source below. */
    rc = qlx_reader_new(&reader);
    if (rc == QLX_OK) rc = qlx_reader_open_path(reader, argv[1]);
    if (rc == QLX_OK) rc = qlx_reader_info(reader, &info);
    if (rc != QLX_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], reader != NULL ? qlx_reader_message(reader) : qlx_strerror(rc));
        qlx_reader_free(reader);
        return 1;
    }
    print_fields(info);

    out = fopen(argv[2], "wb");
    qlx_row_size(reader, QLX_RGB8, &row_size);
    /* malloc(0) may return NULL, which the check below would take for a failure, so at least one
       byte is requested. */
    row = malloc(row_size > 0 ? row_size : 1);
    if (out == NULL || row == NULL) {
        fprintf(stderr, "%s: cannot write\n", argv[2]);
        rc = QLX_ERR_WRITE;
    } else {
        fprintf(out, "P6\n%lu %lu\n255\n", (unsigned long)info->width, (unsigned long)info->height);
        /* one row at a time, top-down, converted to 8-bit RGB */
        for (y = 0; y < info->height && rc == QLX_OK; ++y) {
            rc = qlx_read_row(reader, QLX_RGB8, row, row_size);
            if (rc == QLX_OK && fwrite(row, 1, row_size, out) != row_size) rc = QLX_ERR_WRITE;
        }
        /* The loop steps y once more before it sees the failure, so the number counts from 1: a
           failure in the first row reports row 1. */
        if (rc != QLX_OK) fprintf(stderr, "%s: row %lu: %s\n", argv[1], y, qlx_strerror(rc));
    }
    /* Buffered bytes may reach the disk only at fclose, so a full disk can first show here and
       must still change the exit status. */
    if (out != NULL && fclose(out) != 0) rc = QLX_ERR_WRITE;
    free(row);
    qlx_reader_free(reader);
    return rc == QLX_OK ? 0 : 1;
}
