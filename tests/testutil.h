// Shared test helpers: scratch folders, running the real player, a real GL window, an independent
// picture reader (ImageMagick), finding sections, reading pixels and drawing one section checked.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

struct RunResult {
    int status;             // exit status (255 for dkernel_error), or -signal, or -1000 on timeout
    std::string out;        // standard output
    std::string err;        // standard error
};

// A fresh empty folder under /tmp; with enter set, the process changes into it.
std::string test_tempDir(bool enter = true);
// Writes a file (parent folders are made), text or bytes.
void test_writeFile(const std::string &path, const std::string &content);
std::string test_readFile(const std::string &path);
bool test_fileExists(const std::string &path);

// Runs build/zelbar in dir with extra environment entries ("NAME=value") and arguments, stdin
// closed; its standard output and error are kept in dir.
RunResult test_runPlayer(const std::string &dir, const std::vector<std::string> &env = {},
                         double timeoutSeconds = 60.0, const std::vector<std::string> &args = {});
// Starts the player without waiting; returns its pid. test_waitPlayer collects it.
int test_startPlayer(const std::string &dir, const std::vector<std::string> &env = {},
                     const std::vector<std::string> &args = {});
RunResult test_waitPlayer(int pid, const std::string &dir, double timeoutSeconds = 60.0);
// Runs a shell command, returns its exit status; output to *out when given.
int test_shell(const std::string &command, std::string *out = nullptr);

// Starts a private Xvfb for this test program (its keyboard and pointer are nobody else's) and
// returns its display name (":N"); the server ends with the program.
std::string test_privateDisplay();

// The id of the window of that exact title, asked again until it shows or the seconds are up;
// "" when it never did.
std::string test_findWindow(const std::string &name, double seconds, const std::string &display = "");
// Waits for the player's window called `name` and gives it the keyboard; returns its X id ("" if
// none came).
std::string test_focusWindow(const std::string &name);
// Types keys (xdotool key names, separated by spaces) into the focused window.
void test_typeKeys(const std::string &keys);

// A tmpfs of its own at `at` (made if missing) for as long as the object lives; root only, so
// `mounted` says whether it took.
struct Mount {
    std::string path;
    bool mounted = false;
    Mount(const std::string &at, const std::string &options) : path(at) {
        test_shell("mkdir -p '" + at + "'");
        mounted = test_shell("mount -t tmpfs -o " + options + " zelbar-test '" + at + "' 2>/dev/null") == 0;
    }
    ~Mount() {
        if (mounted) test_shell("umount '" + path + "'");
    }
};

// Polls until ready() holds or the deadline passes (a loaded machine may take seconds a frame).
template <typename Ready>
bool test_waitUntil(Ready ready, double seconds = 30.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Opens the real driver window (windowed) in this process: the GL context for GL tests.
void test_openWindow(int width = 640, int height = 480, int rttWidth = 256, int rttHeight = 256);

// Decodes an Ogg Vorbis file with vorbisfile into 16-bit little-endian samples, up to its end or
// its first decoding error; channels and rate when asked for. "" when it does not open.
std::string test_decodeVorbis(const std::string &path, int *channels = nullptr, long *rate = nullptr);

// Decodes a picture file with ImageMagick into RGB bytes, top row first.
std::vector<unsigned char> test_decodePicture(const std::string &path, int *width, int *height);

// Script lines: one "param V" line per value; the start, end and layer lines of a section.
std::string test_params(const std::vector<float> &values);
std::string test_window(float start, float end, int layer);

// A minimal loading section and global keys that make a valid script; pictures are written.
// extra is appended after the loading section.
std::string test_minimalScript(const std::string &dir, const std::string &globals,
                               const std::string &loadingWindow, const std::string &extra = "");
// Writes a w x h picture filled with one colour (r, g, b) via ImageMagick, any format by name.
void test_writePicture(const std::string &path, int w, int h, int r, int g, int b);

// The generator's output in build/test-<scene>-demo, shared (under a lock) by the test programs
// and made again when the generator is newer.
std::string test_generatedDemo(const std::string &scene);
// Runs the player in dir recording 10 frames a second (video/NNNNNNNN.tga, 256 x 128): a minimal
// script whose loading section ends at 10 ms, then sections (no [EOF]), with the generator's
// data/<scene> linked in and its data/splines/<scene>_camera.spl copied.
RunResult test_recordGenerated(const std::string &dir, const std::string &scene, const std::string &sections);

// Section fixture: sections from script text, prepared as start-up prepares them (loading screen,
// preload, load, waiting queue) in a window of the script's size (globals may override the
// default 320 x 240 window and 256 x 128 render target; back.bmp and front.bmp are written for
// loading sections). After every section's drawing the GL state it left is checked (a leak ends
// the test with the type's name).
void fixture_prepare(const std::string &globals, const std::string &sections);
// The same in a folder the test has already filled with files of its own.
void fixture_prepareIn(const std::string &dir, const std::string &globals, const std::string &sections);
// A loading section drawing the picture back.bmp (blue) under front.bmp (green); keys are
// start, end, layer and the like.
std::string fixture_loadingSection(const std::string &keys);
// Draws the frame at demo time `time`, `step` after the previous one, as the main loop does, and
// returns the render target it drew: rttWidth x rttHeight RGB, bottom row first.
std::vector<unsigned char> fixture_frameAt(float time, float step);
// The render target as drawn so far (the framebuffer object, or the back buffer's area): RGB,
// bottom row first.
std::vector<unsigned char> test_readRenderTarget();
// An uploaded texture's level 0: width x height RGB, bottom row first; the bind cache stays true.
std::vector<unsigned char> test_readTexture(int id);
// Pixels that are not black; pixels that differ by more than `tolerance` in some channel.
int test_litPixels(const std::vector<unsigned char> &rgb);
int test_differingPixels(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                         int tolerance = 8);

// One pixel, 0-255 a channel.
struct Pixel {
    int r, g, b;
};
bool operator==(const Pixel &a, const Pixel &b);
std::ostream &operator<<(std::ostream &out, const Pixel &p);
// The pixel (x, y) of an RGB picture read back from GL (bottom row first), `width` pixels a row
// (the render target's when 0); a pixel outside the picture fails the test and reads black.
Pixel test_pixel(const std::vector<unsigned char> &rgb, int x, int y, int width = 0);
// The back buffer's pixel (x, y), bottom row first, read from GL now.
Pixel test_readPixel(int x, int y);

struct Section;
// The sections of one type in script order; the nth of them, or the one starting at `start` (a
// missing one fails the test and gives null).
std::vector<Section *> test_sectionsOfType(int type);
Section *test_sectionOfType(int type, int nth = 0);
Section *test_sectionStarting(int type, float start);
// Draws one section on its own as the scheduler does (mySection set, its render), then runs the
// kernel's check of the GL state it left: a leak fails the test with the check's message.
void test_render(Section *s);

// 3DS files for tests: little-endian fields, chunks (id, length with the 6-byte header, body),
// and a whole model of one object whose vertices are given in the player's axes (x, y up, z;
// the file holds them as x, -z, y) with three indices a face.
std::string test_le(unsigned value, int bytes);
std::string test_f32(float value);
std::string test_chunk(unsigned id, const std::string &body);
std::string test_model3ds(const std::string &object, const std::vector<float> &xyz,
                          const std::vector<unsigned> &faces);
