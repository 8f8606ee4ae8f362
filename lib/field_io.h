// Field input/output: little-endian integer and fixed-length text fields,
// and the blank-skipping helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

// Readers never report the end of the file: any byte that cannot be read
// counts as 0, so a field read past the end is 0 in its missing bytes.
uint8_t read_u8(FILE* in);
uint16_t read_u16(FILE* in);
uint32_t read_u32(FILE* in);
// Reads n bytes into buf in file order; bytes past the end of the file are
// left as the caller cleared them.  No terminator is added.
void read_text(FILE* in, char* buf, size_t n);

// Writers return 0, or -1 when the field was not written completely.
int write_u8(FILE* out, uint32_t value);
int write_u16(FILE* out, uint32_t value);
int write_u32(FILE* out, uint32_t value);
int write_text(FILE* out, const char* text, size_t n);

// Position of the first character that is neither a space nor a tab.
const char* skip_blanks(const char* text);
