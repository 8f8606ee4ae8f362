/* The C side of the Python reading benchmark: opens a picture by path and
 * decodes it whole into QLX_RGB8 with the public API, RUNS times, and
 * prints the median milliseconds of one open + decode. */
#define _POSIX_C_SOURCE 199309L
#include <qlx/qlx.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: qlx_decode_bench PICTURE RUNS\n");
        return 1;
    }
    const int runs = atoi(argv[2]);
    double* times = calloc((size_t)runs, sizeof *times);
    void* out = NULL;
    for (int i = 0; i < runs; ++i) {
        const double start = now_ms();
        qlx_reader* r = NULL;
        size_t size = 0;
        int rc = qlx_reader_new(&r);
        if (rc == QLX_OK) rc = qlx_reader_open_path(r, argv[1]);
        if (rc == QLX_OK) rc = qlx_decoded_size(r, QLX_RGB8, &size);
        if (rc == QLX_OK && out == NULL) out = malloc(size);
        if (rc == QLX_OK) rc = qlx_decode_image(r, QLX_RGB8, out, size);
        qlx_reader_free(r);
        if (rc != QLX_OK) {
            fprintf(stderr, "qlx_decode_bench: %s\n", qlx_strerror(rc));
            return 1;
        }
        times[i] = now_ms() - start;
    }
    qsort(times, (size_t)runs, sizeof *times, by_value);
    printf("%.2f\n", times[runs / 2]);
    free(out);
    free(times);
    return 0;
}
