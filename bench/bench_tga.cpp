// TGA writer throughput on 512 x 512 frames (the default render target): a rendered-looking
// frame, one flat colour and noise, run-length encoded and uncompressed, written to /dev/null
// (and once to a tmpfs file).
// Bytes processed are the frame's RGB bytes, so MB/s compares the two writers directly.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <vector>

#include "gfx/tga.h"

static const int frameSize = 512;
static const char devNull[] = "/dev/null";
static const char tmpfsFile[] = "/dev/shm/zelbar-bench-frame.tga";

enum { FRAME_DEMO, FRAME_FLAT, FRAME_NOISE };

// Bottom row first, like glReadPixels.
static std::vector<unsigned char> makeFrame(int kind) {
    std::vector<unsigned char> p;
    p.reserve((size_t)frameSize * frameSize * 3);
    unsigned state = 2463534242u;
    for (int y = 0; y < frameSize; y++) {
        for (int x = 0; x < frameSize; x++) {
            unsigned char r = 30, g = 60, b = 90;
            if (kind == FRAME_NOISE) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                r = (unsigned char)state;
                g = (unsigned char)(state >> 8);
                b = (unsigned char)(state >> 16);
            } else if (kind == FRAME_DEMO) {
                // Flat ground, a sky graded both ways, a sun glow, letterbox bars.
                int dx = x - frameSize / 2, dy = y - frameSize * 2 / 3;
                int glow = 255 - (dx * dx + dy * dy) / 64;
                r = (unsigned char)(y / 2);
                g = (unsigned char)(40 + y / 4);
                b = (unsigned char)(100 + x / 8);
                if (y < frameSize / 4) r = g = b = 12;
                else if (glow > 0) r = 255, g = (unsigned char)glow, b = (unsigned char)(glow / 2);
                if (y < 32 || y >= frameSize - 32) r = g = b = 0;
            }
            p.insert(p.end(), {r, g, b});
        }
    }
    return p;
}

static long compressedSize(const std::vector<unsigned char> &frame) {
    FILE *f = tmpfile();
    write_tga_rle_data(f, frame.data(), frameSize, frameSize);
    long size = ftell(f);
    fclose(f);
    return size;
}

static void BM_TgaSave(benchmark::State &state, int kind, int compress, const char *path) {
    FILE *probe = fopen(path, "wb");
    if (!probe) {
        state.SkipWithError("cannot create the output file");
        return;
    }
    fclose(probe);
    std::vector<unsigned char> frame = makeFrame(kind);
    for (auto _ : state) {
        tga_save(path, frame.data(), frameSize, frameSize, compress);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)frame.size());
    if (compress) state.counters["out/in"] = (double)compressedSize(frame) / (double)frame.size();
    if (path != devNull) remove(path);
}

// The encoder alone, into one stream kept open.
static void BM_TgaRleData(benchmark::State &state, int kind) {
    std::vector<unsigned char> frame = makeFrame(kind);
    FILE *f = fopen(devNull, "wb");
    for (auto _ : state) write_tga_rle_data(f, frame.data(), frameSize, frameSize);
    fclose(f);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)frame.size());
}

BENCHMARK_CAPTURE(BM_TgaSave, demo_rle, FRAME_DEMO, 1, devNull);
BENCHMARK_CAPTURE(BM_TgaSave, demo_raw, FRAME_DEMO, 0, devNull);
BENCHMARK_CAPTURE(BM_TgaSave, flat_rle, FRAME_FLAT, 1, devNull);
BENCHMARK_CAPTURE(BM_TgaSave, flat_raw, FRAME_FLAT, 0, devNull);
BENCHMARK_CAPTURE(BM_TgaSave, noise_rle, FRAME_NOISE, 1, devNull);
BENCHMARK_CAPTURE(BM_TgaSave, noise_raw, FRAME_NOISE, 0, devNull);
// A real file in memory: adds the page-cache copy of what is written.
BENCHMARK_CAPTURE(BM_TgaSave, demo_rle_tmpfs, FRAME_DEMO, 1, tmpfsFile);
BENCHMARK_CAPTURE(BM_TgaSave, demo_raw_tmpfs, FRAME_DEMO, 0, tmpfsFile);
BENCHMARK_CAPTURE(BM_TgaRleData, demo, FRAME_DEMO);
BENCHMARK_CAPTURE(BM_TgaRleData, flat, FRAME_FLAT);
BENCHMARK_CAPTURE(BM_TgaRleData, noise, FRAME_NOISE);

BENCHMARK_MAIN();
