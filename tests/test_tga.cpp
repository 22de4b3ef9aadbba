// TGA writer: the exact header and packet bytes, the uncompressed writer's red/blue swap in the
// caller's buffer, and pictures of many shapes written both ways and read back by ImageMagick.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx/tga.h"
#include "testutil.h"

namespace {

typedef std::vector<unsigned char> Pixels;      // RGB triplets, bottom row first

// Channels in the order the caller's buffer has them; the file holds them blue first, which bgr()
// takes care of.
struct Rgb {
    unsigned char r, g, b;
};

// These four differ from one another in all three channels, so two different ones side by side can
// never be taken for a run.
const Rgb A = {10, 20, 30};
const Rgb B = {40, 50, 60};
const Rgb C = {70, 80, 90};
const Rgb D = {200, 100, 0};

// ---------------------------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------------------------

Pixels pixelsOf(std::initializer_list<Rgb> colours) {
    Pixels p;
    for (Rgb c : colours) p.insert(p.end(), {c.r, c.g, c.b});
    return p;
}

Pixels repeat(Rgb c, int n) {
    Pixels p;
    for (int i = 0; i < n; i++) p.insert(p.end(), {c.r, c.g, c.b});
    return p;
}

// The two operands must be different vectors, because inserting a vector's own range into itself
// is undefined.
Pixels &operator+=(Pixels &a, const Pixels &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes the left side by value and extends that copy, so long sums of pieces leave their parts
// unchanged.
Pixels operator+(Pixels a, const Pixels &b) { return a += b; }

// Colour number i; neighbouring numbers differ in every channel.
Rgb colour(int i) { return {(unsigned char)i, (unsigned char)(i * 7), (unsigned char)(255 - i)}; }

// n colours, numbers first..first+n-1.
Pixels distinct(int n, int first = 0) {
    // Colours repeat after 256 numbers, since each channel is cut to a byte, but never side by
    // side. A row of distinct pixels therefore codes as raw packets only, whatever n is.
    Pixels p;
    for (int i = first; i < first + n; i++) p += repeat(colour(i), 1);
    return p;
}

// A small xorshift generator: the same seed gives the same picture on every run, so a failure can
// be repeated. The state must not start at 0, because shifts and exclusive ors would keep it
// there.
struct Noise {
    unsigned state;
    unsigned next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Random bytes rarely put two equal pixels next to each other, so these pictures are nearly all
// raw packets.
Pixels noise(int w, int h, unsigned seed) {
    Noise rng = {seed};
    Pixels p((size_t)w * h * 3);
    for (unsigned char &byte : p) byte = (unsigned char)rng.next();
    return p;
}

// Each pixel one of a few colours: short runs and raw packets mixed.
Pixels fewColours(int w, int h, unsigned seed) {
    // The third colour is A with blue 31 instead of 30. An encoder that compared only part of a
    // pixel would merge it into a run of A.
    const Rgb palette[3] = {A, B, {A.r, A.g, (unsigned char)(A.b + 1)}};
    Noise rng = {seed};
    Pixels p;
    for (int i = 0; i < w * h; i++) {
        Rgb c = palette[(rng.next() >> 8) % 3];
        p.insert(p.end(), {c.r, c.g, c.b});
    }
    return p;
}

// A rendered-looking frame: a sky gradient by rows, a sun glow graded in both directions,
// a flat ground band.
Pixels demoFrame(int w, int h) {
    Pixels p;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // The glow's centre lies at half the width and two thirds of the height: (256, 341) in
            // a frame of 512x512.
            int dx = x - w / 2, dy = y - h * 2 / 3;
            // Falls from 255 at the centre and stays positive while the squared distance is below
            // 64 * 255 = 16320, a radius of about 127 pixels.
            int glow = 255 - (dx * dx + dy * dy) / 64;
            Rgb c = {(unsigned char)(y * 255 / h), (unsigned char)(40 + y / 4), 120};
            // The ground is tested first, so in a small frame, where the glow would reach down
            // into it, the band stays flat and yields long runs.
            if (y < h / 4) c = {8, 8, 16};
            else if (glow > 0) c = {255, (unsigned char)glow, (unsigned char)(glow / 2)};
            p.insert(p.end(), {c.r, c.g, c.b});
        }
    }
    return p;
}

Pixels gradient(int w, int h) {
    // Up to a width of 255 the red value rises with each step in x, so no two neighbours are equal
    // and the picture gives the encoder no run at all.
    Pixels p;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p.insert(p.end(), {(unsigned char)(x * 255 / w), (unsigned char)(y * 255 / h), 99});
    return p;
}

// Runs of 10 in turning colours: on rows of 7, most runs start on one row and end on the next.
Pixels runsAcrossRows(int w, int h) {
    // The index runs on over the whole picture and ignores row ends. With 7x9 there are 63 pixels:
    // six runs of ten and a last one of three.
    const Rgb colours[4] = {A, B, C, D};
    Pixels p;
    for (int i = 0; i < w * h; i++) p += repeat(colours[(i / 10) % 4], 1);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Encoded bytes
// ---------------------------------------------------------------------------------------------

std::string bgr(Rgb c) { return {(char)c.b, (char)c.g, (char)c.r}; }

// The top bit marks a run and the other seven hold the count less one: 2 pixels give 129, 127 give
// 254.
std::string runPacket(int n, Rgb c) { return std::string(1, (char)(128 + n - 1)) + bgr(c); }

// The top bit stays clear, so 127 pixels give a header of 126, followed by three bytes for every
// pixel. The caller must pass between 1 and 128 pixels.
std::string rawPacket(const Pixels &p) {
    std::string s(1, (char)(p.size() / 3 - 1));
    for (size_t i = 0; i < p.size(); i += 3) s += bgr({p[i], p[i + 1], p[i + 2]});
    return s;
}

// Appends byte by byte, so zeros are kept; a string built from a literal would end at the first
// one.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += (char)v;
    return s;
}

// Collects in memory whatever the callback writes to the stream. The buffer and its size are only
// certain after fclose, so the copy comes after it, and the buffer belongs to the caller, who
// frees it.
template <typename Write> std::string written(Write write) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    write(f);
    fclose(f);
    std::string s(buf, size);
    free(buf);
    return s;
}

// Only the packets, without the 18 header bytes.
std::string encoded(const Pixels &p, int w, int h) {
    return written([&](FILE *f) { write_tga_rle_data(f, p.data(), w, h); });
}

// Works on its own copy and is its own inverse, which the test of two saves in a row relies on.
Pixels swappedRedBlue(Pixels p) {
    for (size_t i = 0; i < p.size(); i += 3) std::swap(p[i], p[i + 2]);
    return p;
}

// Pictures here start with the bottom row, decoded ones with the top row. With h = 3 the rows are
// copied in the order 2, 1, 0.
Pixels topRowFirst(const Pixels &p, int w, int h) {
    Pixels out;
    for (int y = h - 1; y >= 0; y--)
        out.insert(out.end(), p.begin() + (size_t)y * w * 3, p.begin() + (size_t)(y + 1) * w * 3);
    return out;
}

// Where two pictures first differ ("" when equal), for a short failure message.
std::string firstDifference(const Pixels &got, const Pixels &want, int w) {
    // The sizes are compared first, which also keeps the loop inside both vectors. With w = 4,
    // index 17 is pixel 5, reported as x 1, row 1, byte 2.
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i])
            return "pixel x " + std::to_string(i / 3 % w) + " row " + std::to_string(i / 3 / w) +
                   " from the top, byte " + std::to_string(i % 3);
    return "";
}

// The encoder's packets are the greedy ones: every run shorter than 127 is followed by a
// different pixel, every raw pixel differs from the one after it, no header is 255.
std::string packetFault(const std::string &data, size_t pixelCount) {
    // Decodes the packets into a flat list of pixels and notes where short runs end and which
    // pixels were raw. The greedy rules are checked afterwards, because they need the pixel that
    // follows, often from the next packet. An empty result means no fault.
    std::vector<std::string> stream;    // BGR of every pixel, in order
    std::vector<int> runEnds;           // stream index just past each run shorter than 127
    std::vector<size_t> rawPixels;
    size_t at = 0;
    while (at < data.size() && stream.size() < pixelCount) {
        int header = (unsigned char)data[at++];
        // A header of 255 would be a run of 128, one more than this encoder puts into a packet.
        if (header == 255) return "run header 255 at byte " + std::to_string(at - 1);
        // A header of 130 has 2 in its low seven bits and so stands for 3 pixels.
        int count = (header & 127) + 1;
        if (header >= 128) {
            if (count < 2) return "run of one pixel at byte " + std::to_string(at - 1);
            for (int k = 0; k < count; k++) stream.push_back(data.substr(at, 3));
            at += 3;
            // A full run of 127 may be followed by the same colour, since the packet had no room
            // left, so only shorter runs are remembered.
            if (count < 127) runEnds.push_back((int)stream.size());
        } else {
            for (int k = 0; k < count; k++, at += 3) {
                rawPixels.push_back(stream.size());
                stream.push_back(data.substr(at, 3));
            }
        }
    }
    // Both conditions are needed: the loop also stops once it has enough pixels, and bytes left
    // over after that would otherwise pass.
    if (stream.size() != pixelCount || at != data.size())
        return "packets hold " + std::to_string(stream.size()) + " pixels in " +
               std::to_string(at) + " of " + std::to_string(data.size()) + " bytes";
    // A run that ends with the picture has no pixel after it, hence the bound. Elsewhere an equal
    // next pixel should have been part of the run.
    for (int end : runEnds)
        if ((size_t)end < pixelCount && stream[end] == stream[end - 1])
            return "run ends early at pixel " + std::to_string(end);
    // Two equal neighbours should have started a run, even when they lie in different packets.
    for (size_t k : rawPixels)
        if (k + 1 < pixelCount && stream[k] == stream[k + 1])
            return "raw pixel " + std::to_string(k) + " equals the next one";
    return "";
}

// ImageMagick keeps a lower-left TGA's rows in file order and only marks the picture
// "Orientation: BottomLeft"; -auto-orient turns it top row first. The rest is test_decodePicture.
Pixels decodeTopRowFirst(const std::string &path, int *width, int *height) {
    std::string size, rgb;
    *width = *height = 0;
    // If the command gives no size, both numbers keep the 0 set before it, and the caller's
    // comparison with the real size fails.
    test_shell("identify -format '%w %h' '" + path + "'", &size);
    sscanf(size.c_str(), "%d %d", width, height);
    // The rgb: output is bare triplets without a header, so the captured bytes are the pixels
    // themselves.
    test_shell("convert '" + path + "' -auto-orient -depth 8 rgb:-", &rgb);
    return Pixels(rgb.begin(), rgb.end());
}

// Pixels that end exactly where an inaccessible page begins: reading past them crashes.
struct GuardedPixels {
    // Owns the mapping and releases it when destroyed. A copy would unmap the same memory a second
    // time, so it is used as a plain local variable.
    unsigned char *map = nullptr;
    size_t mapSize = 0;
    unsigned char *pixels = nullptr;

    explicit GuardedPixels(const Pixels &p) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        // Rounds up to whole pages, and one page more is mapped as the guard. For 45 bytes and
        // pages of 4096, that maps 8192 bytes.
        size_t dataPages = (p.size() + page - 1) / page;
        mapSize = (dataPages + 1) * page;
        map = (unsigned char *)mmap(nullptr, mapSize, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mprotect(map + dataPages * page, page, PROT_NONE);
        // Pushes the data against the guard page: 45 bytes start at offset 4051, so the byte after
        // the last pixel is at 4096, the first one that cannot be read.
        pixels = map + dataPages * page - p.size();
        memcpy(pixels, p.data(), p.size());
    }
    ~GuardedPixels() { munmap(map, mapSize); }
};

// ---------------------------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------------------------

// The 18-byte header of an expected file: type 2 or 10, width and height, 24 bits.
static void write_tga_header(FILE *f, int width, int height, int compress) {
    // Everything not set further down stays 0. This includes the descriptor in byte 17, where 0
    // means that the first row is the bottom one, as in the caller's buffer.
    unsigned char header[TGA_HEADER_SIZE] = {};
    header[2] = compress ? 10 : 2;
    // Sizes are stored low byte first: 640 is 0x280 and becomes 80 02.
    header[12] = (unsigned char)(width & 255);
    header[13] = (unsigned char)((width >> 8) & 255);
    header[14] = (unsigned char)(height & 255);
    header[15] = (unsigned char)((height >> 8) & 255);
    header[16] = 24;
    fwrite(header, 1, sizeof header, f);
}

struct HeaderCase {
    const char *name;
    int width, height, compress;
    std::string expected;
};

// The expected bytes are written out by hand instead of taken from write_tga_header, so the two do
// not share a mistake. The last row has the largest width two bytes can hold. The first row is
// also used by index in UncompressedFrameIsHeaderAndPixels and has to stay first.
const HeaderCase headerCases[] = {
    {"Uncompressed512x512", 512, 512, 0,
     bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x02, 24, 0})},
    {"Compressed640x480", 640, 480, 1,
     bytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 24, 0})},
    {"Compressed1x1", 1, 1, 1, bytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0})},
    {"Widest65535x3", 65535, 3, 0,
     bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 3, 0, 24, 0})},
};

// Without this, GoogleTest would print the raw bytes of the struct when a case fails.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class TgaHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(TgaHeader, IsEighteenBytesWithTypeSizeAndDepth) {
    const HeaderCase &c = GetParam();
    test_tempDir();
    Pixels frame = noise(c.width, c.height, 5);
    // The file is read next, so a save that reports an error ends the case here.
    ASSERT_EQ(tga_save("header.tga", frame.data(), c.width, c.height, c.compress), 0);
    EXPECT_EQ(test_readFile("header.tga").substr(0, TGA_HEADER_SIZE), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TgaHeader, testing::ValuesIn(headerCases),
                         [](const testing::TestParamInfo<HeaderCase> &i) { return i.param.name; });

// ---------------------------------------------------------------------------------------------
// Run-length packets
// ---------------------------------------------------------------------------------------------

struct PacketCase {
    // One picture and the packets it must produce, byte for byte, without the file header.
    const char *name;
    int width, height;
    Pixels pixels;
    std::string expected;
};

// The stage is sized for the widest picture so far: at width 4096, wider than any other
// here, eight bytes per (run of two, single pixel) fill it to exactly one row of output, then
// a run and a full raw packet come before it is written out: its largest fill.
PacketCase fullestStage() {
    // The loop runs 1536 times and adds 3 pixels and 8 bytes each time: 4608 pixels and 12288
    // bytes, which is exactly 4096 * 3. The run of two and the raw packet of 127 that follow add 4
    // + 382 bytes.
    const int w = 4096;
    PacketCase c = {"FullestStage", w, 2, {}, ""};
    int k = 0;
    for (; k < w * 3 / 4; k += 2) {
        c.pixels += repeat(colour(k), 2) + repeat(colour(k + 1), 1);
        c.expected += runPacket(2, colour(k)) + rawPacket(repeat(colour(k + 1), 1));
    }
    c.pixels += repeat(colour(k), 2) + distinct(127, k + 1);
    c.expected += runPacket(2, colour(k)) + rawPacket(distinct(127, k + 1));
    // Of the 8192 pixels 4737 are used, so 3455 of one colour remain: 27 full runs and one of 26.
    // A remainder of one pixel would have to be a raw packet, which the loop does not produce, so
    // the sizes cannot be changed freely.
    int rest = w * 2 - (int)c.pixels.size() / 3;
    c.pixels += repeat(colour(k + 128), rest);
    for (; rest > 0; rest -= 127) c.expected += runPacket(std::min(rest, 127), colour(k + 128));
    return c;
}

// 512 * 512 = 262144 pixels are 2064 full runs of 127, header 254, and 16 left over, header 128 +
// 16 - 1 = 143.
std::string oneColour512() {
    std::string s;
    for (int k = 0; k < 2064; k++) s += bytes({254}) + bgr(A);
    return s + bytes({143}) + bgr(A);
}

// The rows around 127 show the greedy rule. Of 128 equal pixels, 127 make a run and the last joins
// the raw packet with B; of 129, the two left over form a run of their own. Runs and raw packets
// continue across row ends, and an empty picture yields no bytes.
const PacketCase packetCases[] = {
    {"OneColour512x512", 512, 512, repeat(A, 512 * 512), oneColour512()},
    {"AlternatingRowsShareOneRawPacket", 4, 2, pixelsOf({A, B, A, B, A, B, A, B}),
     bytes({7}) + bgr(A) + bgr(B) + bgr(A) + bgr(B) + bgr(A) + bgr(B) + bgr(A) + bgr(B)},
    {"RunOfTwoThenThreeDifferent", 5, 1, pixelsOf({A, A, B, C, D}),
     bytes({129}) + bgr(A) + bytes({2}) + bgr(B) + bgr(C) + bgr(D)},
    {"SinglePixel", 1, 1, pixelsOf({D}), bytes({0}) + bgr(D)},
    {"RunCrossesRowEnd", 3, 2, pixelsOf({A, B, C, C, C, D}),
     rawPacket(pixelsOf({A, B})) + runPacket(3, C) + rawPacket(pixelsOf({D}))},
    {"LastTwoEqualEndOnRun", 3, 1, pixelsOf({A, B, B}),
     rawPacket(pixelsOf({A})) + runPacket(2, B)},
    {"RunOf127", 128, 1, repeat(A, 127) + pixelsOf({B}),
     runPacket(127, A) + rawPacket(pixelsOf({B}))},
    {"RunOf128LeavesOnePixelToRaw", 129, 1, repeat(A, 128) + pixelsOf({B}),
     runPacket(127, A) + rawPacket(pixelsOf({A, B}))},
    {"RunOf129LeavesRunOfTwo", 130, 1, repeat(A, 129) + pixelsOf({B}),
     runPacket(127, A) + runPacket(2, A) + rawPacket(pixelsOf({B}))},
    {"RawPacketHoldsAtMost127", 130, 1, distinct(130),
     rawPacket(distinct(127)) + rawPacket(distinct(3, 127))},
    {"OneChannelMakesPixelsDifferent", 4, 1,
     pixelsOf({A, {A.r, A.g, 31}, {A.r, 21, A.b}, {11, A.g, A.b}}),
     rawPacket(pixelsOf({A, {A.r, A.g, 31}, {A.r, 21, A.b}, {11, A.g, A.b}}))},
    fullestStage(),
    {"EmptyPicture", 0, 0, Pixels(), ""},
};

void PrintTo(const PacketCase &c, std::ostream *os) { *os << c.name; }

class TgaPackets : public testing::TestWithParam<PacketCase> {};

TEST_P(TgaPackets, AreExactly) {
    const PacketCase &c = GetParam();
    std::string got = encoded(c.pixels, c.width, c.height);
    EXPECT_EQ(got.size(), c.expected.size());
    // Compares inside EXPECT_TRUE so that a failure prints an offset and not two long binary
    // strings. std::mismatch gets both ends, so it stops properly when one string is shorter.
    EXPECT_TRUE(got == c.expected) << "first differing byte "
                                   << std::mismatch(got.begin(), got.end(), c.expected.begin(),
                                                    c.expected.end()).first - got.begin();
}

INSTANTIATE_TEST_SUITE_P(Cases, TgaPackets, testing::ValuesIn(packetCases),
                         [](const testing::TestParamInfo<PacketCase> &i) { return i.param.name; });

TEST(TgaEncoder, NeverReadsPastTheLastPixel) {
    // The endings cover the places where an encoder looks ahead: in the middle of a run, inside a
    // raw packet, and with no second pixel at all.
    struct {
        const char *name;
        int width, height;
        Pixels pixels;
    } cases[] = {
        {"ends in a run", 5, 3, repeat(C, 15)},
        {"ends in a raw packet", 7, 3, noise(7, 3, 5)},
        {"ends in a run of two", 3, 2, pixelsOf({A, B, A, B, D, D})},
        {"one pixel", 1, 1, pixelsOf({B})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedPixels guarded(c.pixels);
        std::string got = written(
            [&](FILE *f) { write_tga_rle_data(f, guarded.pixels, c.width, c.height); });
        // The same pixels in ordinary memory must give the same packets, so the output does not
        // depend on what lies after the buffer.
        EXPECT_EQ(got, encoded(c.pixels, c.width, c.height));
    }
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

TEST(TgaSave, UncompressedFrameIsHeaderAndPixels) {
    test_tempDir();
    Pixels frame = demoFrame(512, 512);
    // An uncompressed save changes the buffer it is given, so frame is kept as the reference.
    Pixels buffer = frame;
    tga_save("frame.tga", buffer.data(), 512, 512, 0);
    std::string file = test_readFile("frame.tga");
    // 786432 is 512 * 512 * 3: there are no padded rows and nothing follows the pixels.
    ASSERT_EQ(file.size(), 18u + 786432u);
    EXPECT_EQ(file.substr(0, 18), headerCases[0].expected);
    Pixels blueFirst = swappedRedBlue(frame);
    EXPECT_TRUE(file.substr(18) == std::string(blueFirst.begin(), blueFirst.end()));
}

TEST(TgaSave, UncompressedSwapsRedAndBlueInTheCallersBuffer) {
    test_tempDir();
    Pixels original = noise(13, 5, 77);
    Pixels buffer = original;
    tga_save("noise.tga", buffer.data(), 13, 5, 0);
    // The exchange is visible to the caller: after an uncompressed save the buffer is blue first,
    // and code that goes on using it has to allow for that.
    EXPECT_EQ(buffer, swappedRedBlue(original));
    // A second save swaps it back.
    tga_save("again.tga", buffer.data(), 13, 5, 0);
    EXPECT_EQ(buffer, original);
}

TEST(TgaSave, CompressedLeavesTheBufferAndWritesHeaderAndPackets) {
    test_tempDir();
    Pixels original = runsAcrossRows(7, 9);
    Pixels buffer = original;
    tga_save("runs.tga", buffer.data(), 7, 9, 1);
    EXPECT_EQ(buffer, original);
    std::string expected = written([&](FILE *f) { write_tga_header(f, 7, 9, 1); });
    // The file is the header followed by the same packets that write_tga_rle_data gives on its
    // own, and nothing after them.
    EXPECT_TRUE(test_readFile("runs.tga") == expected + encoded(original, 7, 9));
}

TEST(TgaSave, OneColourFrameCompressesTo2065Packets) {
    test_tempDir();
    Pixels frame = repeat(B, 512 * 512);
    tga_save("flat.tga", frame.data(), 512, 512, 1);
    // Each packet is one header byte and one pixel, 4 bytes, so the whole file takes 8278 bytes
    // instead of 786450.
    EXPECT_EQ(test_readFile("flat.tga").size(), 18u + 2065u * 4u);
}

TEST(TgaSave, FileThatCannotBeCreatedIsReportedAndLeavesThePixels) {
    test_tempDir();
    Pixels frame = noise(2, 2, 5);
    Pixels buffer = frame;
    for (int compress = 0; compress <= 1; compress++) {
        // The directory does not exist, so opening fails and the errno value is returned. The save
        // must not create the directory, and in the uncompressed mode it must not have swapped the
        // colours before it found out.
        EXPECT_EQ(tga_save("video/00000000.tga", buffer.data(), 2, 2, compress), ENOENT);
        EXPECT_FALSE(test_fileExists("video"));
        EXPECT_EQ(buffer, frame);
    }
    // The same buffer still saves under a name that can be created, so the failures came from the
    // path.
    EXPECT_EQ(tga_save("written.tga", buffer.data(), 2, 2, 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Round trip through ImageMagick
// ---------------------------------------------------------------------------------------------

struct Picture {
    const char *name;
    int width, height;
    Pixels pixels;
};

// The shapes aim at packet limits and row ends. Runs127_128_129 adds up to 1203 = 401 * 3 pixels,
// with runs just below, at and above 128. The single column puts a row end after every pixel, and
// WideRows changes from noise to one long run at its last row.
const Picture pictures[] = {
    {"Noise", 37, 23, noise(37, 23, 1)},
    {"FewColourNoise", 61, 17, fewColours(61, 17, 2)},
    {"DemoFrame", 512, 512, demoFrame(512, 512)},
    {"Gradient", 203, 101, gradient(203, 101)},
    {"RunsAcrossRowEnds", 7, 9, runsAcrossRows(7, 9)},
    {"Runs127_128_129", 401, 3,
     repeat(A, 127) + repeat(B, 128) + repeat(C, 129) + distinct(17) + repeat(D, 129) +
         repeat(A, 128) + repeat(B, 127) + distinct(418)},
    {"OneColumn", 1, 300, repeat(A, 130) + distinct(40) + repeat(B, 130)},
    {"OneRow", 299, 1, distinct(150) + repeat(C, 149)},
    {"WideRows", 2051, 3, noise(2051, 2, 3) + repeat(D, 2051)},
    {"NarrowRows", 3, 5, noise(3, 5, 4)},
    {"OnePixel", 1, 1, pixelsOf({C})},
};

void PrintTo(const Picture &c, std::ostream *os) { *os << c.name; }

class TgaRoundTrip : public testing::TestWithParam<Picture> {};

TEST_P(TgaRoundTrip, BothWaysDecodeToTheSamePixels) {
    const Picture &pic = GetParam();
    // Catches a table entry whose pieces do not add up to its size, before the writer reads beyond
    // the pixels.
    ASSERT_EQ(pic.pixels.size(), (size_t)pic.width * pic.height * 3);
    std::string dir = test_tempDir(false);
    Pixels buffer = pic.pixels;
    // The compressed save must come first, since it leaves the buffer alone. In the other order
    // the uncompressed save would have exchanged red and blue, and rle.tga would hold the wrong
    // colours.
    tga_save((dir + "/rle.tga").c_str(), buffer.data(), pic.width, pic.height, 1);
    tga_save((dir + "/raw.tga").c_str(), buffer.data(), pic.width, pic.height, 0);

    std::string rle = test_readFile(dir + "/rle.tga");
    ASSERT_GE(rle.size(), 18u);
    // Decoding alone would accept clumsy packets as well, so the packet rules are checked on the
    // bytes themselves.
    EXPECT_EQ(packetFault(rle.substr(18), (size_t)pic.width * pic.height), "");

    // Both files are compared with this one picture, made from the untouched pixels and not from
    // buffer, which the second save has changed.
    Pixels want = topRowFirst(pic.pixels, pic.width, pic.height);
    for (const char *file : {"rle.tga", "raw.tga"}) {
        SCOPED_TRACE(file);
        int w = 0, h = 0;
        Pixels got = decodeTopRowFirst(dir + "/" + file, &w, &h);
        EXPECT_EQ(w, pic.width);
        EXPECT_EQ(h, pic.height);
        EXPECT_EQ(firstDifference(got, want, pic.width), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, TgaRoundTrip, testing::ValuesIn(pictures),
                         [](const testing::TestParamInfo<Picture> &i) { return i.param.name; });

}  // namespace
