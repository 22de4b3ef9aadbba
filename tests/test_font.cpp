// Bitmap font: which cell each character is drawn from, where glPrintf puts each glyph in any
// viewport, the additive blend, the 255-character cut and the player's own font, all read back
// from a real GL window.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/texture.h"
#include "gfx/tga.h"
#include "testutil.h"

namespace {

const int WIN_W = 640;
const int WIN_H = 480;
const int NONE = -1;        // nothing drawn
const int GARBLED = -2;     // something drawn, but not one upright cell

// Cell i of the test pictures: red gives its column, green its row, and blue tells the four
// quadrants of the cell apart (top-left, top-right, bottom-left, bottom-right), so a glyph
// drawn flipped or from the wrong cell reads back differently.
const int QUADRANT_BLUE[4] = {255, 205, 155, 105};

// Paints a 16 by 16 grid of cells. The loop walks rows from the top, but each is stored at side -
// 1 - yTop, so the buffer handed to tga_save has the bottom row first.
void writeFontPicture(const std::string &path, int cellSize) {
    int side = cellSize * 16;
    std::vector<unsigned char> pixels((size_t)side * side * 3);
    for (int yTop = 0; yTop < side; yTop++) {
        for (int x = 0; x < side; x++) {
            unsigned char *p = &pixels[((size_t)(side - 1 - yTop) * side + x) * 3];
            int u = x % cellSize, v = yTop % cellSize;
            int quadrant = (v >= cellSize / 2) * 2 + (u >= cellSize / 2);
            // The value sits mid-band, 8 above a multiple of 16, so a reading a few levels off
            // still divides back to the right column. Cell 33, in column 1 and row 2, gets red 24
            // and green 40; the highest value is 248, which fits a byte.
            p[0] = (unsigned char)(16 * (x / cellSize) + 8);
            p[1] = (unsigned char)(16 * (yTop / cellSize) + 8);
            p[2] = (unsigned char)QUADRANT_BLUE[quadrant];
        }
    }
    tga_save(path.c_str(), pixels.data(), side, side, 0);
}

// One read-back of the window. Tests count rows from the top, so at() flips them: yTop 0 is the
// last stored row, 479. Coordinates are not checked and must lie inside the window.
struct Frame {
    std::vector<unsigned char> rgb;     // bottom row first, as GL reads it
    const unsigned char *at(int x, int yTop) const {
        return &rgb[((size_t)(WIN_H - 1 - yTop) * WIN_W + x) * 3];
    }
};

// Reads the back buffer, where the text has just been drawn, so it has to be called before any
// swap.
Frame readFrame() {
    Frame f;
    f.rgb.resize((size_t)WIN_W * WIN_H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WIN_W, WIN_H, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
    return f;
}

bool near(int value, int expected) {
    return abs(value - expected) <= 3;
}

// No cell of the test pictures passes for black, since blue is at least 105 everywhere in them.
// Even the blank's cell 0 counts as lit.
bool black(const unsigned char *p) {
    return p[0] < 4 && p[1] < 4 && p[2] < 4;
}

// The cell whose glyph fills the square of the given size at (x, y), window pixels from the
// top-left; over a black background.
int glyphAt(const Frame &f, int x, int y, int size) {
    // One sample from each quadrant, in the order of QUADRANT_BLUE. Size 16 samples at offsets 4
    // and 12; size 2, the smallest used, at 0 and 1, one pixel per quadrant.
    const unsigned char *q[4];
    for (int i = 0; i < 4; i++)
        q[i] = f.at(x + size / 4 + (i % 2) * size / 2, y + size / 4 + (i / 2) * size / 2);
    // Only four black samples mean that nothing was drawn. A partly black square goes on and fails
    // one of the checks below, so it comes back as GARBLED.
    if (black(q[0]) && black(q[1]) && black(q[2]) && black(q[3])) return NONE;
    int r = q[0][0], g = q[0][1];
    // Accepts 3 levels either side of the mid-band 8. A blend of neighbouring cells or a tinted
    // glyph tends to fall outside that.
    if (r % 16 < 5 || r % 16 > 11 || g % 16 < 5 || g % 16 > 11) return GARBLED;
    for (int i = 0; i < 4; i++) {
        if (!near(q[i][0], r) || !near(q[i][1], g) || !near(q[i][2], QUADRANT_BLUE[i]))
            return GARBLED;
    }
    // Undoes writeFontPicture: red 24 and green 40 give 1 + 16 * 2 = 33.
    return r / 16 + 16 * (g / 16);
}

// Covers x up to but not including x + w, and y likewise, in window pixels from the top-left.
struct Box {
    int x, y, w, h;
};

// Every pixel inside one of the boxes is lit, every pixel outside all of them is black.
void expectLitExactly(const Frame &f, const std::vector<Box> &boxes) {
    int wrong = 0;
    for (int y = 0; y < WIN_H; y++) {
        for (int x = 0; x < WIN_W; x++) {
            bool inside = false;
            for (const Box &b : boxes)
                inside |= x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
            // Equal values are the mismatch: inside and black, or outside and lit. The counter
            // moves only on a mismatch, so the first five are reported one by one and the rest
            // only add to the total.
            if (inside == black(f.at(x, y)) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                              << (inside ? "black inside a glyph" : "lit outside every glyph");
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels drawn wrongly";
}

// Leaves both matrices at identity and GL_MODELVIEW as the current mode.
void clearFrame(float grey = 0.0f) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(grey, grey, grey, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Loaded once for the whole suite. Tests that change a position, size or spacing do so on a copy,
// so that the next test finds it untouched.
Font font16;        // 256-pixel picture: 16-pixel cells

class FontTest : public ::testing::Test {
protected:
    // The order matters: the picture must be on disk and the GL window open before the font is
    // loaded as a texture.
    static void SetUpTestSuite() {
        test_tempDir();
        writeFontPicture("font.tga", 16);
        test_openWindow(WIN_W, WIN_H);
        text_load_font(&font16, strDebugFont, 16, 16, "font.tga");
    }
};

// ---------------------------------------------------------------------------------------------
// Character order
// ---------------------------------------------------------------------------------------------

struct CellCase {
    const char *name;
    char ch;
    // Expected result of glyphAt, NONE for a character the order string does not hold.
    int cell;
};

// Up to the tilde, the cell is the character code less 32, as in 'A', 65 - 32 = 33. The accented
// letters are packed without that rule, so their cells are written out. They are given as
// single-byte escapes to keep this file's own encoding out of the test.
const CellCase CELL_CASES[] = {
    {"blank", ' ', 0},
    {"digit zero", '0', 16},
    {"minus", '-', 13},
    {"underscore has no cell", '_', NONE},
    {"capital A from its first cell", 'A', 33},
    {"small a from its first cell", 'a', 65},
    {"backquote after the minus in cell 63", '`', 64},
    {"tilde", '~', 94},
    {"feminine ordinal", '\xAA', 97},
    {"masculine ordinal from its first cell", '\xBA', 99},
    {"inverted question mark", '\xBF', 105},
    {"A grave", '\xC0', 106},
    {"C cedilla", '\xC7', 113},
    {"E acute", '\xC9', 115},
    {"N tilde", '\xD1', 122},
    {"U grave", '\xD9', 129},
    {"Y acute", '\xDD', 133},
    {"a grave", '\xE0', 136},
    {"e acute", '\xE9', 145},
    {"n tilde", '\xF1', 152},
    {"u acute", '\xFA', 160},
    {"y acute", '\xFD', 163},
    {"y diaeresis has no cell", '\xFF', NONE},
    {"A diaeresis has no cell", '\xC4', NONE},
};

TEST_F(FontTest, EachCharacterIsDrawnFromItsCell) {
    for (const CellCase &c : CELL_CASES) {
        SCOPED_TRACE(c.name);
        Font f = font16;
        f.x = 100;
        f.y = 40;
        clearFrame();
        glPrintf(f, "%c", c.ch);
        Frame frame = readFrame();
        EXPECT_EQ(glyphAt(frame, 100, 40, 16), c.cell);
        if (c.cell == NONE) expectLitExactly(frame, {});
        else expectLitExactly(frame, {{100, 40, 16, 16}});
    }
}

// strlen counts bytes. An accented letter stored as two bytes would lengthen the string and shift
// every cell after it.
TEST_F(FontTest, DebugOrderHoldsOneByteForEachOf167Cells) {
    EXPECT_EQ(strlen(strDebugFont), 167u);
    EXPECT_EQ(strDebugFont[166], ' ');
}

// ---------------------------------------------------------------------------------------------
// Pen movement
// ---------------------------------------------------------------------------------------------

struct Glyph {
    char ch;
    int x, y;
};

struct PenCase {
    const char *name;
    float x, y, size, spacing;
    const char *text;
    std::vector<Glyph> glyphs;
};

// The pen advances by size * spacing. A line feed puts x at minus one size and then advances like
// any character: with size 16 and spacing 1.5 the next line starts at -16 + 24 = 8, with spacing 1
// at 0.
const PenCase PEN_CASES[] = {
    {"two lines from the origin", 0, 0, 16, 1, "ab\ncd",
     {{'a', 0, 0}, {'b', 16, 0}, {'c', 0, 16}, {'d', 16, 16}}},
    {"a new line starts at x 0, not at the font's x", 100, 50, 16, 1, "ab\ncd",
     {{'a', 100, 50}, {'b', 116, 50}, {'c', 0, 66}, {'d', 16, 66}}},
    {"an underscore leaves a gap", 0, 0, 16, 1, "a_b", {{'a', 0, 0}, {'b', 32, 0}}},
    {"two line feeds leave an empty line", 8, 8, 16, 1, "a\n\nb", {{'a', 8, 8}, {'b', 0, 40}}},
    {"spacing stretches the advance", 20, 10, 16, 1.5f, "abc",
     {{'a', 20, 10}, {'b', 44, 10}, {'c', 68, 10}}},
    {"a line feed steps back one size before the advance", 0, 0, 16, 1.5f, "a\nb",
     {{'a', 0, 0}, {'b', 8, 16}}},
    {"size scales glyphs and lines", 0, 0, 32, 1, "ab\nc",
     {{'a', 0, 0}, {'b', 32, 0}, {'c', 0, 32}}},
};

TEST_F(FontTest, GlyphsLandAtThePenPosition) {
    for (const PenCase &c : PEN_CASES) {
        SCOPED_TRACE(c.name);
        Font f = font16;
        f.x = c.x;
        f.y = c.y;
        f.size = c.size;
        f.spacing = c.spacing;
        clearFrame();
        glPrintf(f, "%s", c.text);
        Frame frame = readFrame();
        std::vector<Box> boxes;
        for (const Glyph &g : c.glyphs) {
            // The code less 32 holds here because the expected glyphs are all plain small letters.
            EXPECT_EQ(glyphAt(frame, g.x, g.y, (int)c.size), g.ch - 32) << "glyph " << g.ch;
            boxes.push_back({g.x, g.y, (int)c.size, (int)c.size});
        }
        // Catches what glyphAt cannot see: a glyph in the underscore's gap, or one drawn for the
        // line feed.
        expectLitExactly(frame, boxes);
    }
}

TEST_F(FontTest, TextIsCutAfter255Characters) {
    Font f = font16;
    f.size = 2;         // 300 glyphs fit on one line of the window
    std::string text(300, 'a');
    // Index 254 is the 255th and last character drawn, index 255 the first one cut. Different
    // letters show an error of one either way, and the lit strip must end at 2 * 255 = 510 pixels.
    text[254] = 'X';
    text[255] = 'Y';
    clearFrame();
    glPrintf(f, "%s", text.c_str());
    Frame frame = readFrame();
    EXPECT_EQ(glyphAt(frame, 0, 0, 2), 'a' - 32);
    EXPECT_EQ(glyphAt(frame, 253 * 2, 0, 2), 'a' - 32);
    EXPECT_EQ(glyphAt(frame, 254 * 2, 0, 2), 'X' - 32);
    expectLitExactly(frame, {{0, 0, 2 * 255, 2}});
}

TEST_F(FontTest, TextAddsToWhatLiesBeneathAndLeavesTheStateAsFound) {
    clearFrame(100 / 255.0f);
    // depth nearer than any quad: the text is drawn over the picture whatever depth it left
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glBlendFunc(GL_ONE, GL_ZERO);
    GLfloat projection[16], modelview[16];
    glMatrixMode(GL_PROJECTION);
    glOrtho(-3, 5, -2, 7, -4, 9);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(30, -20, 0.5f);
    glRotatef(40, 0, 0, 1);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    glPrintf(font16, "A");
    Frame frame = readFrame();
    const unsigned char *topLeft = frame.at(4, 4);     // cell 33: column 1, row 2
    EXPECT_TRUE(near(topLeft[0], 100 + 24)) << (int)topLeft[0];
    EXPECT_TRUE(near(topLeft[1], 100 + 40)) << (int)topLeft[1];
    EXPECT_EQ(topLeft[2], 255);
    const unsigned char *beside = frame.at(20, 4);
    EXPECT_TRUE(near(beside[0], 100) && near(beside[1], 100) && near(beside[2], 100));

    GLint mode, source, destination;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ZERO);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_TRUE(colour[0] == 0.25f && colour[1] == 0.5f && colour[2] == 0.75f && colour[3] == 1.0f);
    GLfloat after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(after[i], projection[i]) << "projection " << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(after[i], modelview[i]) << "modelview " << i;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

// A picture in a window with bars has a viewport smaller than the window: the glyphs keep their
// size and sit at the viewport's top-left corner.
TEST_F(FontTest, GlyphsKeepTheirSizeInAnyViewport) {
    struct Case {
        const char *name;
        int x, y, w, h;     // viewport, GL's way (y from the bottom)
    } cases[] = {
        {"the whole window", 0, 0, WIN_W, WIN_H},
        {"16:9 with bars above and below", 0, 60, 640, 360},
        {"4:3 in a wide window, bars beside", 80, 0, 480, 480},
        {"a small picture off the middle", 30, 100, 200, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glViewport(0, 0, WIN_W, WIN_H);
        clearFrame();
        glViewport(c.x, c.y, c.w, c.h);
        glPrintf(font16, "ab\nc");
        GLint view[4];
        glGetIntegerv(GL_VIEWPORT, view);
        EXPECT_TRUE(view[0] == c.x && view[1] == c.y && view[2] == c.w && view[3] == c.h);
        glViewport(0, 0, WIN_W, WIN_H);
        Frame frame = readFrame();
        int left = c.x, top = WIN_H - c.y - c.h;
        EXPECT_EQ(glyphAt(frame, left, top, 16), 'a' - 32);
        EXPECT_EQ(glyphAt(frame, left + 16, top, 16), 'b' - 32);
        EXPECT_EQ(glyphAt(frame, left, top + 16, 16), 'c' - 32);
        expectLitExactly(frame, {{left, top, 32, 16}, {left, top + 16, 16, 16}});
    }
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

TEST_F(FontTest, LoadedFontTakesItsSizeFromThePictureWidth) {
    // The picture is 8 * 16 = 128 pixels wide, so 16 columns give a size of 8.
    writeFontPicture("small.tga", 8);
    Font f;
    text_load_font(&f, strDebugFont, 16, 16, "small.tga");
    EXPECT_STREQ(f.fileName, "small.tga");
    // Compares addresses, not text: the font points at the caller's order string, which must
    // therefore outlive it.
    EXPECT_EQ(f.charOrder, strDebugFont);
    EXPECT_EQ(f.cols, 16);
    EXPECT_EQ(f.rows, 16);
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_EQ(f.size, 8.0f);
    EXPECT_EQ(f.spacing, 1.0f);
    EXPECT_TRUE(f.red == 1.0f && f.green == 1.0f && f.blue == 1.0f && f.alpha == 1.0f);

    clearFrame();
    glPrintf(f, "ab\nc");
    Frame frame = readFrame();
    EXPECT_EQ(glyphAt(frame, 0, 0, 8), 'a' - 32);
    EXPECT_EQ(glyphAt(frame, 8, 0, 8), 'b' - 32);
    EXPECT_EQ(glyphAt(frame, 0, 8, 8), 'c' - 32);
    expectLitExactly(frame, {{0, 0, 16, 8}, {0, 8, 8, 8}});
}

// Without a picture the player's own font is the one the production's generator draws with
// FreeType from DejaVu Sans Mono, at 16 grey levels.
TEST_F(FontTest, WithoutAPictureThePlayersOwnFontIsLoaded) {
    Font f;
    text_load_font(&f, strDebugFont, 16, 16, "nowhere/font.tga");
    EXPECT_EQ(f.fileName, nullptr);
    EXPECT_EQ(f.charOrder, strDebugFont);
    EXPECT_EQ(f.size, 16.0f);
    EXPECT_EQ(tex_array[f.texture]->width, 256);
    EXPECT_EQ(tex_array[f.texture]->height, 256);

    std::string generated = test_generatedDemo("font") + "/data/fonts/font.tga";
    int width, height;
    std::vector<unsigned char> expected = test_decodePicture(generated, &width, &height);
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 256);
    std::vector<unsigned char> own = test_readTexture(f.texture);   // top row first, as decoded
    ASSERT_EQ(own.size(), expected.size());
    int wrong = 0, lit = 0;
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            for (int ch = 0; ch < 3; ch++) {
                int a = own[((size_t)y * 256 + x) * 3 + ch];
                int e = expected[((size_t)y * 256 + x) * 3 + ch];
                lit += a > 0;
                if (abs(a - e) > 9 && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") reads " << a << ", the generator's " << e;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 3 * 5000);   // glyphs, not a blank picture

    // and it prints: 'A' is its cell's glyph, drawn one pixel a texel
    clearFrame();
    glPrintf(f, "A");
    Frame frame = readFrame();
    int differing = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            differing += abs(frame.at(x, y)[0] - expected[((size_t)(32 + y) * 256 + 16 + x) * 3]) > 9;
    EXPECT_EQ(differing, 0);
}

// Only a missing picture gives way to the player's own: one that is there but cannot be read
// ends the player as any other picture does.
TEST(FontPlayer, FontPictureThatCannotBeReadEndsThePlayer) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "", "start 0\nend 0.5\n");
    ASSERT_EQ(unlink((dir + "/data/fonts/font.tga").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/data/fonts/font.tga").c_str(), 0755), 0);

    RunResult r = test_runPlayer(dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error loading texture data/fonts/font.tga: Is a directory\n");
}

}  // namespace
