/* gradient: writes a colour gradient as a run-length, format-2.0 QLX file
 * with an author and a software field.  Uses only the installed
 * <qlx/qlx.h>.
 *
 *     gradient OUT.qlx [WIDTH HEIGHT]      (default 256 x 192)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qlx/qlx.h>

int main(int argc, char** argv) {
    qlx_write_options options;
    qlx_fields fields;
    qlx_writer* writer = NULL;
    unsigned char* row;
    unsigned long width = 256, height = 192, x, y;
    int rc;

    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: %s OUT.qlx [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    if (argc == 4) {
        width = strtoul(argv[2], NULL, 10);
        height = strtoul(argv[3], NULL, 10);
    }
    if (width < 2 || height < 2 || width > 65535 || height > 65535) {
        fprintf(stderr, "%s: the size must be 2 to 65535 each way\n", argv[0]);
        return 2;
    }

    qlx_fields_init(&fields);
    strcpy(fields.author, "libqlx example");
    strcpy(fields.software_id, "gradient");
    fields.software_version = 100;

    qlx_write_options_init(&options); /* format 2.0, stamp and scan-line table */
    options.width = (uint32_t)width;
    options.height = (uint32_t)height;
    options.kind = QLX_KIND_RGB24;
    options.row_format = QLX_RGB8;
    options.run_length = 1;
    options.fields = &fields;

    row = malloc(3 * width);
    if (row == NULL) return 1;
    rc = qlx_writer_open_path(&writer, argv[1], &options);
    for (y = 0; y < height && rc == QLX_OK; ++y) {
        for (x = 0; x < width; ++x) {
            row[3 * x] = (unsigned char)(x * 255 / (width - 1));
            row[3 * x + 1] = (unsigned char)(y * 255 / (height - 1));
            row[3 * x + 2] = 128;
        }
        rc = qlx_write_row(writer, row, 3 * width);
    }
    if (rc == QLX_OK) rc = qlx_writer_finish(writer); /* the file appears complete, or not at all */
    if (rc != QLX_OK) fprintf(stderr, "%s: %s\n", argv[1], qlx_strerror(rc));
    qlx_writer_free(writer);
    free(row);
    return rc == QLX_OK ? 0 : 1;
}
