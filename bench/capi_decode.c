/* The libqlx benchmark driver, built by bench/capi_bench.sh against the
 * build's libqlx.a and the public header alone:
 *   capi_decode read FILE     the file's bytes into one buffer (read(2))
 *   capi_decode decode FILE   qlx_decode_image into QLX_RGB8, one buffer
 *   capi_decode rows FILE     qlx_read_row into QLX_RGB8, one row buffer
 *   capi_decode twice FILE    qlx_decode_image twice into the same buffer
 *                             (less one decode: the cost into a buffer in use)
 * Prints a checksum so no work can be skipped. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "include/qlx/qlx.h"

static unsigned long sum_of(const unsigned char* p, size_t n) {
    unsigned long s = 0;
    size_t i;
    for (i = 0; i < n; i += 4096) s += p[i];
    return s + (n > 0 ? p[n - 1] : 0);
}

static int read_bytes(const char* path) {
    struct stat st;
    unsigned char* buffer;
    size_t done = 0;
    const int fd = open(path, O_RDONLY);
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    buffer = malloc((size_t)st.st_size + 1);
    if (buffer == NULL) return 1;
    while (done < (size_t)st.st_size) {
        const ssize_t n = read(fd, buffer + done, (size_t)st.st_size - done);
        if (n <= 0) return 1;
        done += (size_t)n;
    }
    close(fd);
    printf("%lu\n", sum_of(buffer, done));
    free(buffer);
    return 0;
}

static int decode_into(const char* path, unsigned char** buffer, size_t* size) {
    qlx_reader* r = NULL;
    size_t need = 0;
    int rc = qlx_reader_new(&r);
    if (rc == QLX_OK) rc = qlx_reader_open_path(r, path);
    if (rc == QLX_OK) rc = qlx_decoded_size(r, QLX_RGB8, &need);
    if (rc == QLX_OK && *buffer == NULL) {
        *buffer = malloc(need + 1);
        *size = need;
    }
    if (rc == QLX_OK)
        rc = *buffer != NULL && *size >= need ? qlx_decode_image(r, QLX_RGB8, *buffer, need) : QLX_ERR_NO_MEMORY;
    qlx_reader_free(r);
    return rc;
}

static int twice(const char* path) {
    unsigned char* buffer = NULL;
    size_t size = 0;
    int rc = decode_into(path, &buffer, &size);
    if (rc == QLX_OK) rc = decode_into(path, &buffer, &size);
    if (rc == QLX_OK) printf("%lu\n", sum_of(buffer, size));
    free(buffer);
    return rc == QLX_OK ? 0 : 1;
}

static int decode(const char* path, int whole) {
    qlx_reader* r = NULL;
    const qlx_info* info = NULL;
    unsigned char* buffer;
    size_t size = 0;
    unsigned long sum = 0, y;
    int rc = qlx_reader_new(&r);
    if (rc == QLX_OK) rc = qlx_reader_open_path(r, path);
    if (rc == QLX_OK) rc = qlx_reader_info(r, &info);
    if (rc == QLX_OK) rc = whole ? qlx_decoded_size(r, QLX_RGB8, &size) : qlx_row_size(r, QLX_RGB8, &size);
    if (rc != QLX_OK) {
        fprintf(stderr, "%s: %s\n", path, qlx_strerror(rc));
        return 1;
    }
    buffer = malloc(size + 1);
    if (buffer == NULL) return 1;
    if (whole) {
        rc = qlx_decode_image(r, QLX_RGB8, buffer, size);
        sum = sum_of(buffer, size);
    } else {
        for (y = 0; y < info->height && rc == QLX_OK; ++y) {
            rc = qlx_read_row(r, QLX_RGB8, buffer, size);
            sum += buffer[y % size];
        }
    }
    printf("%lu\n", sum);
    free(buffer);
    qlx_reader_free(r);
    return rc == QLX_OK ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (strcmp(argv[1], "read") == 0) return read_bytes(argv[2]);
    if (strcmp(argv[1], "decode") == 0) return decode(argv[2], 1);
    if (strcmp(argv[1], "rows") == 0) return decode(argv[2], 0);
    if (strcmp(argv[1], "twice") == 0) return twice(argv[2]);
    return 2;
}
