// Truevision TGA writer: 24-bit pictures, uncompressed or run-length encoded, bottom row first.
#pragma once

#include <stdio.h>
#include <sys/uio.h>

#define TGA_HEADER_SIZE 18

// pixels: width*height RGB triplets, bottom row first. The uncompressed path swaps red and
// blue in the caller's buffer (not when the file cannot be opened). Returns 0 when the whole file was written, else the system's
// error number (errno); a file that could not be written whole is removed.
int tga_save(const char *name, unsigned char *pixels, int width, int height, int compress);
void write_tga_rle_data(FILE *f, const unsigned char *pixels, int width, int height);
// Writes every part whole (retrying short writes); 0 or the system's error number. parts changes.
int tga_writeAll(int fd, struct iovec *parts, int count);
