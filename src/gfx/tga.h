// Truevision TGA writer: 24-bit pictures, uncompressed or run-length encoded, bottom row first.
#pragma once

#include <stdio.h>

// pixels: width*height RGB triplets, bottom row first. The uncompressed path swaps red and
// blue in the caller's buffer; a file that cannot be created is skipped silently.
void tga_save(const char *name, unsigned char *pixels, int width, int height, int compress);
void write_tga_header(FILE *f, int width, int height, int compress);
void write_tga_rle_data(FILE *f, const unsigned char *pixels, int width, int height);
