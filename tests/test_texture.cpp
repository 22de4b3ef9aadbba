// Texture manager: ids, the limit, the extension gate, channel order and alpha from the decoded
// picture, property flags, one-time upload, the bind cache, and the palette helpers.
#include <GL/gl.h>
#include <SDL.h>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "testutil.h"

using ::testing::EndsWith;
using ::testing::StartsWith;
using ::testing::StrEq;

// The texel at (0, 0) of an uploaded texture, read back from GL.
static void texelOf(int id, int *r, int *g, int *b) {
    // The first three bytes of the read-back are the red, green and blue of texel (0, 0), so no
    // row arithmetic is needed. The pictures checked through this helper are one flat colour, so
    // it does not matter which corner row 0 holds.
    std::vector<unsigned char> px = test_readTexture(id);
    *r = px[0];
    *g = px[1];
    *b = px[2];
}

// Counts from the current tex_number instead of 0, because tests run earlier in the same process
// may already hold ids. An empty texture and two loaded pictures share one numbering: with first
// at 5, the three calls must give 5, 6 and 7 and leave tex_number at 8.
TEST(Texture, IdsFollowCreationOrderWhateverTheKind) {
    test_tempDir();
    test_writePicture("a.bmp", 4, 4, 10, 20, 30);
    test_writePicture("b.jpg", 4, 4, 10, 20, 30);
    int first = tex_number;   // 0 in a fresh process
    EXPECT_EQ(tex_new(8, 8, GL_RGB, 3), first);
    EXPECT_EQ(tex_load("a.bmp"), first + 1);
    EXPECT_EQ(tex_load("b.jpg"), first + 2);
    EXPECT_EQ(tex_number, first + 3);
    Texture *t = tex_array[first];
    // A glName of -1 marks a texture that has no GL object yet. The three fields after it are the
    // defaults, the same values that flags of 0 give in PropertyFlags.
    EXPECT_EQ(t->glName, -1);
    EXPECT_EQ(t->filter, (GLenum)GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(t->wrap, (GLenum)GL_REPEAT);
    EXPECT_EQ(t->envMode, (GLenum)GL_REPLACE);
}

// The child fills the table from the current tex_number up to TEX_MAX - 1, then makes one call
// more. An id out of step leaves with code 1, which cannot be mistaken for the expected 255, and
// if the last call returned, the death test would fail because the child never exited.
TEST(Texture, TheThousandTwentyFifthFails) {
    // ids 0 to 1023 work (the loop runs in the child, so this process keeps its ids)
    EXPECT_EXIT(
        {
            for (int i = tex_number; i < TEX_MAX; i++)
                if (tex_new(1, 1, GL_RGB, 3) != i) exit(1);
            tex_new(1, 1, GL_RGB, 3);
        },
        ::testing::ExitedWithCode(255), StrEq("Too many textures (limited to 1024)\n"));
}

TEST(Texture, LoadFailures) {
    test_tempDir();
    // The content is a real JPEG, so the refusal can only come from the mixed-case extension.
    // P.PNG, all in capitals, does load in the cases of TexturePictures.
    test_writePicture("pic.Jpg", 4, 4, 1, 2, 3);
    // The opposite case: an accepted extension over bytes that no picture decoder can read.
    test_writeFile("broken.jpg", "not a picture at all");
    EXPECT_EXIT(tex_load("pic.Jpg"), ::testing::ExitedWithCode(255),
                StrEq("Texture: error loading 'pic.Jpg': not a .bmp, .jpg, .png or .tga picture\n"));
    // Only the start and the final newline of the message are pinned; the reason in between is
    // left open.
    EXPECT_EXIT(tex_load("missing.bmp"), ::testing::ExitedWithCode(255),
                ::testing::AllOf(StartsWith("Error loading texture missing.bmp: "), EndsWith("\n")));
    EXPECT_EXIT(tex_load("broken.jpg"), ::testing::ExitedWithCode(255),
                ::testing::AllOf(StartsWith("Error loading texture broken.jpg: "), EndsWith("\n")));
    // Here the kind is handed in, one past TEX_KIND_PNG, so the failure is about the kind and has
    // its own message, different from the one for an unknown extension.
    EXPECT_EXIT(tex_load_from_file("pic.Jpg", TEX_KIND_PNG + 1), ::testing::ExitedWithCode(255),
                StrEq("Error loading texture pic.Jpg: No format specified in code\n"));
}

// One row of the table further down: how ImageMagick makes the picture, the name it is loaded
// under, and what the loader must conclude from it. File and format are separate fields so that a
// name can disagree with its content.
struct PictureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char *name;
    const char *file;       // the name the picture is loaded under
    const char *convert;    // ImageMagick options that make it, written to `file` with `as` format
    const char *as;         // ImageMagick output format prefix
    GLenum format;          // expected layout of the decoded rows
    // Channels in each decoded pixel: 3 without alpha, 4 with it.
    int components;
    int tolerance;          // JPEG is lossy
};

class TexturePictures : public ::testing::TestWithParam<PictureCase> {
protected:
    // Runs once before the first case of the suite, as the uploads in every case need a GL
    // context.
    static void SetUpTestSuite() { test_openWindow(); }
};

TEST_P(TexturePictures, UploadWithTheirTrueColours) {
    const PictureCase &c = GetParam();
    test_tempDir();
    // For the first row this gives: convert -size 6x5 'xc:rgb(200,100,30)' -type TrueColor
    // BMP3:p.bmp. The three channels are far apart, so exchanged red and blue would read back as
    // 30 and 200, and the unequal sides show up a swapped width and height.
    std::string cmd = std::string("convert -size 6x5 'xc:rgb(200,100,30)' ") + c.convert + " " + c.as +
                      ":" + c.file;
    ASSERT_EQ(test_shell(cmd), 0) << cmd;
    int id = tex_load(c.file);
    Texture *t = tex_array[id];
    // The format and the colours are checked separately: format is what the loader concluded about
    // the rows, and the texel read back further down proves that GL was given the same layout as
    // the bytes really have.
    EXPECT_EQ(t->format, c.format);
    EXPECT_EQ(t->components, c.components);
    EXPECT_EQ(t->width, 6);
    EXPECT_EQ(t->height, 5);
    // With a linear filter GL samples no smaller mipmap levels, so level 0 is all that this
    // texture needs.
    tex_properties(id, TEX_LINEAR);
    tex_upload(id);
    int r, g, b;
    texelOf(id, &r, &g, &b);
    // For the JPEG rows a tolerance of 6 accepts a red from 194 to 206; the lossless formats have
    // 0 and must match exactly.
    EXPECT_NEAR(r, 200, c.tolerance);
    EXPECT_NEAR(g, 100, c.tolerance);
    EXPECT_NEAR(b, 30, c.tolerance);
}

// BMP and Targa rows decode to blue-first layouts, JPEG and PNG to red-first ones, and palette
// pictures are expected expanded to GL_RGB. GreyJpeg has a tolerance of 255, which accepts any
// colour, because grey cannot match 200, 100, 30; that row checks layout and size, and
// GreyPicturesBecomeGreyRgb checks the values.
INSTANTIATE_TEST_SUITE_P(
    Texture, TexturePictures,
    ::testing::Values(
        PictureCase{"Bmp24", "p.bmp", "-type TrueColor", "BMP3", GL_BGR, 3, 0},
        PictureCase{"Bmp32", "p.bmp", "-alpha set -type TrueColorAlpha", "BMP", GL_BGRA, 4, 0},
        PictureCase{"Jpeg", "p.jpg", "", "JPG", GL_RGB, 3, 6},
        PictureCase{"Tga24", "p.tga", "-type TrueColor", "TGA", GL_BGR, 3, 0},
        PictureCase{"Tga32", "p.tga", "-alpha set -type TrueColorAlpha", "TGA", GL_BGRA, 4, 0},
        // the decoder goes by content, so the name must not decide the channel order
        PictureCase{"JpegNamedBmpJpg", "a.bmp.jpg", "", "JPG", GL_RGB, 3, 6},
        PictureCase{"JpegNamedTga", "photo.tga", "", "JPG", GL_RGB, 3, 6},
        PictureCase{"BmpNamedJpg", "scan.jpg", "-type TrueColor", "BMP3", GL_BGR, 3, 0},
        PictureCase{"PaletteBmp", "p.bmp", "-type Palette", "BMP3", GL_RGB, 3, 0},
        PictureCase{"GreyJpeg", "g.jpg", "-colorspace Gray", "JPG", GL_RGB, 3, 255},
        PictureCase{"Png24", "p.png", "-type TrueColor", "PNG24", GL_RGB, 3, 0},
        PictureCase{"Png32", "p.png", "-alpha set -type TrueColorAlpha", "PNG32", GL_RGBA, 4, 0},
        PictureCase{"PalettePng", "p.png", "-type Palette", "PNG8", GL_RGB, 3, 0},
        PictureCase{"UpperCasePng", "P.PNG", "-type TrueColor", "PNG24", GL_RGB, 3, 0},
        PictureCase{"PngNamedTga", "shot.tga", "-type TrueColor", "PNG24", GL_RGB, 3, 0}),
    [](const ::testing::TestParamInfo<PictureCase> &info) { return std::string(info.param.name); });

// A picture with an alpha channel keeps it up to the texture, PNG as Targa: colour and alpha of
// every texel read back as written.
TEST(Texture, AlphaChannelsReachTheTexture) {
    test_openWindow();
    test_tempDir();
    const struct {
        const char *name;
        const char *file;
    } rows[] = {{"Targa", "a.tga"}, {"PNG", "a.png"}, {"grey PNG with alpha", "ga.png"}};
    // All three pictures have an alpha of 0.25, which is 63.75 of 255 and is stored as 64. The
    // third is written as grey with alpha, two channels, and must still arrive with four
    // components.
    ASSERT_EQ(test_shell("convert -size 6x5 'xc:rgba(200,100,30,0.25)' -type TrueColorAlpha TGA:a.tga && "
                         "convert -size 6x5 'xc:rgba(200,100,30,0.25)' PNG32:a.png && "
                         "convert -size 6x5 'xc:rgba(90,90,90,0.25)' -type GrayscaleAlpha PNG:ga.png"), 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        int id = tex_load(row.file);
        EXPECT_EQ(tex_array[id]->components, 4);
        tex_properties(id, TEX_LINEAR);
        tex_upload(id);
        // glGetTexImage reads whichever texture is bound, so the bind has to come first.
        tex_bind(id);
        std::vector<unsigned char> rgba(6 * 5 * 4);
        // A row of 6 RGBA texels takes 24 bytes, a multiple of 4, so GL's default pack alignment
        // adds no padding and 120 bytes hold the whole picture.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The file name's first letter picks the expected colour: ga.png is the one row that
        // starts with g.
        bool grey = row.file[0] == 'g';
        std::vector<unsigned char> texel = {(unsigned char)(grey ? 90 : 200), (unsigned char)(grey ? 90 : 100),
                                            (unsigned char)(grey ? 90 : 30), 64};
        // Goes through all 30 texels, so a row that is shifted or skewed shows as well as a wrong
        // colour. The difference of 1 leaves room for rounding.
        for (int i = 0; i < 6 * 5; i++) {
            std::vector<unsigned char> got(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4);
            for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], texel[c], 1) << "texel " << i << " channel " << c;
        }
    }
    // Makes the manager forget what it believes is bound, so that a later test's first tex_bind
    // really reaches GL.
    tex_reset_bind();
}

// A one-channel JPEG must come out with three components. Half of 255 is about 127, and the
// tolerance of 3 covers the lossy coding, but the channels must equal each other exactly: a grey
// value copied three times cannot drift apart.
TEST(Texture, GreyPicturesBecomeGreyRgb) {
    test_openWindow();
    test_tempDir();
    ASSERT_EQ(test_shell("convert -size 8x8 xc:gray50 -colorspace Gray JPG:grey.jpg"), 0);
    int id = tex_load("grey.jpg");
    EXPECT_EQ(tex_array[id]->components, 3);
    tex_properties(id, TEX_LINEAR);
    tex_upload(id);
    int r, g, b;
    texelOf(id, &r, &g, &b);
    EXPECT_NEAR(r, 127, 3);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
}

// The rows show the bits at work: 1 selects the plain linear filter, 2 clamps, 4 modulates and 8
// clamps to the edge. Where both clamping bits are set, as in 11 = 1 + 2 + 8, the edge mode wins.
// In 12 = 4 + 8 bit 1 is missing, so the filter stays mipmapped.
TEST(Texture, PropertyFlags) {
    struct Row {
        int flags;
        GLenum filter, wrap, env;
    } rows[] = {
        {0, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPLACE},
        {1, GL_LINEAR, GL_REPEAT, GL_REPLACE},
        {3, GL_LINEAR, GL_CLAMP, GL_REPLACE},
        {4, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_MODULATE},
        {5, GL_LINEAR, GL_REPEAT, GL_MODULATE},
        {7, GL_LINEAR, GL_CLAMP, GL_MODULATE},
        {9, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPLACE},
        {11, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPLACE},
        {12, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_MODULATE},
    };
    int id = tex_new(4, 4, GL_RGB, 3);
    for (const Row &r : rows) {
        // Turns on all four bits first. Without this, row 0 would pass merely because a new
        // texture already has the defaults, and a flag left over from an earlier call would go
        // unnoticed.
        tex_properties(id, 15);
        tex_properties(id, r.flags);   // every call sets all three fields
        EXPECT_EQ(tex_array[id]->filter, r.filter) << r.flags;
        EXPECT_EQ(tex_array[id]->wrap, r.wrap) << r.flags;
        EXPECT_EQ(tex_array[id]->envMode, r.env) << r.flags;
    }
}

TEST(Texture, UploadAppliesTheSettingsOnce) {
    test_openWindow();
    test_tempDir();
    test_writePicture("p.bmp", 16, 8, 1, 2, 3);
    int id = tex_load("p.bmp");
    tex_properties(id, TEX_LINEAR | TEX_CLAMP);
    tex_upload(id);
    Texture *t = tex_array[id];
    // Stops the test here if no GL name was made, since the queries further down would then
    // describe some other texture.
    ASSERT_NE(t->glName, -1);
    // A loaded picture gives up its decoded copy once GL has the texels. Textures from tex_new
    // differ: NewTexturesKeepTheirBufferAndStartBlack expects their pixels to survive the upload.
    EXPECT_EQ(t->image, nullptr);
    EXPECT_EQ(t->pixels, nullptr);
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->height, 8);
    GLint value;
    // The upload leaves its texture bound, and the parameter queries that follow depend on this,
    // because they ask about the current binding.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, t->glName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);

    // a second upload makes no GL call: a binding made behind the manager's back survives it
    int name = t->glName;
    // Binding 0 directly gives the second upload something to disturb: had it bound the texture
    // again, the query would return glName instead of 0.
    glBindTexture(GL_TEXTURE_2D, 0);
    tex_upload(id);
    EXPECT_EQ(t->glName, name);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    // GL now has nothing bound while the manager may still remember this texture, so the cache is
    // cleared before other tests bind through it.
    tex_reset_bind();
}

TEST(Texture, MipmappedUploadBuildsTheChain) {
    test_openWindow();
    test_tempDir();
    test_writePicture("p.jpg", 20, 12, 200, 100, 30);   // sides that are not powers of two
    int id = tex_load("p.jpg");
    // No tex_properties call comes before this, so the upload runs with the default mipmapped
    // filter.
    tex_upload(id);
    tex_bind(id);
    GLint w0, w1, minFilter;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w0);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    // The width of level 0 is not required to be 20, which leaves the upload free to scale odd
    // sizes. The rule is the halving: 20 must be followed by 10, and 16 by 8.
    EXPECT_GT(w0, 0);
    EXPECT_EQ(w1, w0 / 2);
}

// Tells the two cached things apart, the bound texture and the environment mode. Each step changes
// GL directly, calls tex_bind and looks at which of the outside changes survived: a surviving
// change means that the manager made no call for it.
TEST(Texture, BindCacheSkipsUnchangedState) {
    test_openWindow();
    int a = tex_new(4, 4, GL_RGB, 3);
    int b = tex_new(4, 4, GL_RGB, 3);
    // The two textures share a filter but not a mode, so a and b can be told apart by binding and
    // by environment.
    tex_properties(a, TEX_LINEAR);
    tex_properties(b, TEX_LINEAR | TEX_MODULATE);
    tex_upload(a);
    tex_upload(b);
    GLint bound, env;

    tex_bind(a);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(bound, tex_array[a]->glName);
    EXPECT_EQ(env, GL_REPLACE);

    // change the state behind the manager: binding a again must not touch GL
    glBindTexture(GL_TEXTURE_2D, tex_array[b]->glName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The manager last bound a with GL_REPLACE and sees nothing new to do, so b's name and
    // GL_MODULATE, set from outside, both remain.
    tex_bind(a);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(bound, tex_array[b]->glName);
    EXPECT_EQ(env, GL_MODULATE);

    // after a reset both calls are made again
    tex_reset_bind();
    // With the cache empty the same call now goes through, and both outside changes are
    // overwritten.
    tex_bind(a);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(bound, tex_array[a]->glName);
    EXPECT_EQ(env, GL_REPLACE);

    // a different texture with the same mode: only the bind happens
    tex_properties(b, TEX_LINEAR);
    // At this point b has changed to GL_REPLACE, the mode the manager remembers from a, while GL
    // itself is put on GL_MODULATE. The new texture forces a bind, but the mode looks unchanged
    // and is skipped, so GL_MODULATE is still there afterwards.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    tex_bind(b);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(bound, tex_array[b]->glName);
    EXPECT_EQ(env, GL_MODULATE);
}

TEST(Texture, PicturesAndRenderTargetsInOneCall) {
    // a picture with its flags applied at upload; a target the render target's size, black
    test_openWindow(160, 120, 96, 48);
    test_tempDir();
    test_writePicture("q.bmp", 16, 8, 1, 2, 3);
    // The initialisers call tex_picture and tex_target, so all four textures exist before the loop
    // starts. The window has to be open by then, since these calls also upload.
    struct Row {
        const char *name;
        int id;
        int width, height;
        GLint filter, wrap;
    } rows[] = {
        {"picture, defaults", tex_picture("q.bmp", 0), 16, 8, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT},
        {"picture, linear clamped", tex_picture("q.bmp", TEX_LINEAR | TEX_CLAMP), 16, 8, GL_LINEAR, GL_CLAMP},
        {"target, linear clamped", tex_target(TEX_LINEAR | TEX_CLAMP), 96, 48, GL_LINEAR, GL_CLAMP},
        {"target, edge", tex_target(TEX_LINEAR | TEX_EDGE), 96, 48, GL_LINEAR, GL_CLAMP_TO_EDGE},
    };
    for (const Row &r : rows) {
        // These ids never went through tex_upload in the test, so a GL name here shows that the
        // single call did that step too.
        ASSERT_NE(tex_array[r.id]->glName, -1) << r.name;
        tex_bind(r.id);
        GLint value;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, r.width) << r.name;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
        EXPECT_EQ(value, r.height) << r.name;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, r.filter) << r.name;
        // Looks at the vertical wrap; UploadAppliesTheSettingsOnce covers the horizontal one.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, r.wrap) << r.name;
        std::vector<unsigned char> px((size_t)r.width * r.height * 3);
        // Rows are packed without padding, so width * height * 3 bytes are enough whatever the
        // width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        // Only the targets are 96 wide. Pictures must start with red 1 and blue 3, which also
        // catches exchanged channels, and targets with 0.
        const bool target = r.width == 96;
        EXPECT_EQ(px[0], target ? 0 : 1) << r.name;
        EXPECT_EQ(px[2], target ? 0 : 3) << r.name;
    }
    tex_reset_bind();
}

TEST(Texture, NewTexturesKeepTheirBufferAndStartBlack) {
    test_openWindow();
    int id = tex_new(5, 3, GL_RGB, 3);   // 15-byte rows: tightly packed, not 4-aligned
    Texture *t = tex_array[id];
    // Neighbouring bytes differ and no value repeats within the 45 bytes: they run 1, 8, 15 and so
    // on, and wrap from 253 to 4. If GL assumed rows aligned to 4, it would take the second row
    // from byte 16 instead of 15, and the comparison would fail.
    for (int i = 0; i < 5 * 3 * 3; i++) t->pixels[i] = (unsigned char)(i * 7 + 1);
    tex_properties(id, TEX_LINEAR);
    tex_upload(id);
    ASSERT_NE(t->pixels, nullptr);
    std::vector<unsigned char> back = test_readTexture(id);
    EXPECT_EQ(0, memcmp(back.data(), t->pixels, back.size()));

    // a new buffer starts black even where the allocator hands back used memory
    const size_t size = 96 * 64 * 3;
    // Fills a block of the same 18432 bytes with a non-zero pattern and frees it, so that the
    // allocation inside tex_new is likely to receive it again. A buffer that was not cleared would
    // then show the pattern.
    unsigned char *used = (unsigned char *)malloc(size);
    memset(used, 0xA5, size);
    free(used);
    Texture *fresh = tex_array[tex_new(96, 64, GL_RGB, 3)];
    // Counts the non-zero bytes, so a failure prints one number instead of thousands of lines.
    size_t lit = 0;
    for (size_t i = 0; i < size; i++) lit += fresh->pixels[i] != 0;
    EXPECT_EQ(lit, 0u);
}

// Rewrites the size a picture file declares, leaving its pixel data as it was.
static void declareSize(const std::string &path, int width, int height) {
    std::string bytes = test_readFile(path);
    // Writes the low 16 bits of value in either byte order: 5000 is 0x1388, stored as 88 13, or as
    // 13 88 when bigEndian is set. Larger values lose their upper bits, so declared JPEG and Targa
    // sides must stay within 65535.
    auto put16 = [&](size_t at, int value, bool bigEndian) {
        bytes[at + (bigEndian ? 1 : 0)] = (char)(value & 255);
        bytes[at + (bigEndian ? 0 : 1)] = (char)((value >> 8) & 255);
    };
    // The format is recognised by its content, because a test may load it under another name.
    // Targa has no signature at the front, so it has to be the last branch. A BMP keeps width and
    // height as 4-byte little-endian numbers at 18 and 22.
    if (bytes.compare(0, 2, "BM") == 0) {
        for (int i = 0; i < 4; i++) bytes[18 + i] = (char)((width >> (8 * i)) & 255);
        for (int i = 0; i < 4; i++) bytes[22 + i] = (char)((height >> (8 * i)) & 255);
    } else if (bytes.compare(1, 3, "PNG") == 0) {
        // PNG stores both sides big-endian, at 16 to 19 and 20 to 23, hence the indices that count
        // down. The chunk's checksum is not recomputed, so a decoder that verifies it would reject
        // the file: the loader has to look at the size earlier than that.
        for (int i = 0; i < 4; i++) bytes[19 - i] = (char)((width >> (8 * i)) & 255);
        for (int i = 0; i < 4; i++) bytes[23 - i] = (char)((height >> (8 * i)) & 255);
    } else if ((unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xD8) {
        // Finds the baseline frame marker. Two length bytes and one precision byte follow it,
        // which puts the height at +5 and the width at +7, height first. A progressive JPEG uses
        // another marker and would stop at the assertion.
        size_t sof = bytes.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos) << path;
        put16(sof + 5, height, true);
        put16(sof + 7, width, true);
    } else {
        put16(12, width, false);
        put16(14, height, false);
    }
    test_writeFile(path, bytes);
}

TEST(Texture, PicturesTheGlCannotTakeAreRefusedBeforeDecoding) {
    test_openWindow();
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    // Follows the limit of the GL in use, so the sizes are too large on any machine: a limit of
    // 16384 gives 17000.
    const int over = limit + 616;
    test_tempDir();
    struct Row {
        const char *name;
        const char *made;       // written by ImageMagick
        const char *loaded;     // the name it is loaded under (a copy when different)
        int width, height;      // declared
        std::string message;
    } rows[] = {
        {"JPEG far too large", "big.jpg", "big.jpg", over, over,
         "big.jpg: " + std::to_string(over) + "x" + std::to_string(over) + " pixels"},
        {"JPEG under a Targa name", "big.jpg", "photo.tga", over, 16, "photo.tga: " + std::to_string(over) + "x16 pixels"},
        {"BMP too tall", "tall.bmp", "tall.bmp", 8, over, "tall.bmp: 8x" + std::to_string(over) + " pixels"},
        {"Targa too wide", "wide.tga", "wide.tga", 65535, 8, "wide.tga: 65535x8 pixels"},
        {"PNG far too large", "big.png", "big.png", 4000000, over,
         "big.png: 4000000x" + std::to_string(over) + " pixels"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Makes the picture anew for each row, as declareSize changes the file in place and two
        // rows share big.jpg.
        test_writePicture(r.made, 8, 8, 10, 20, 30);
        declareSize(r.made, r.width, r.height);
        // The copy holds JPEG data under a Targa name, and the message must give the name that was
        // loaded.
        if (strcmp(r.made, r.loaded) != 0) test_shell(std::string("cp ") + r.made + " " + r.loaded);
        // With a limit of 16384 the first row expects: Error loading texture big.jpg: 17000x17000
        // pixels, larger than the GL texture limit (16384). The numbers are the declared ones,
        // although the file holds only 8x8 pixels.
        std::string message = "Error loading texture " + r.message + ", larger than the GL texture limit (" +
                              std::to_string(limit) + ")\n";
        EXPECT_EXIT(tex_load(r.loaded), ::testing::ExitedWithCode(255), StrEq(message));
    }
    // a Targa that declares no pixels decodes into an empty picture
    test_writePicture("empty.tga", 8, 8, 10, 20, 30);
    // One side of zero is enough to make the picture empty; the height stays 8 and appears in the
    // message.
    declareSize("empty.tga", 0, 8);
    EXPECT_EXIT(tex_load("empty.tga"), ::testing::ExitedWithCode(255),
                StrEq("Error loading texture empty.tga: empty picture (0x8)\n"));
}

TEST(Texture, PicturesCutShortAreRefused) {
    test_tempDir();
    struct Row {
        const char *name;
        const char *file;
        const char *convert;    // ImageMagick: how the 64 x 48 picture is made and written
    } rows[] = {
        {"BMP, 24 bits", "p24.bmp", "gradient:red-blue -type TrueColor"},
        {"BMP, palette", "p8.bmp", "gradient:red-blue -colors 16 -type Palette"},
        {"BMP, run-length", "rle.bmp", "gradient:red-blue -colors 16 -type Palette -compress RLE"},
        {"Targa", "plain.tga", "gradient:red-blue -type TrueColor"},
        {"Targa, run-length", "rle.tga", "gradient:red-blue -type TrueColor -compress RLE"},
        {"JPEG", "base.jpg", "gradient:red-blue -type TrueColor"},
        {"JPEG, progressive", "progressive.jpg", "gradient:red-blue -type TrueColor -interlace JPEG"},
        {"PNG", "p.png", "gradient:red-blue -type TrueColor"},
        {"PNG, interlaced", "interlaced.png", "gradient:red-blue -type TrueColorAlpha -interlace PNG"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A gradient gives the compressed formats varied rows to code, so that a cut at two thirds
        // falls among the pixel data.
        ASSERT_EQ(test_shell(std::string("convert -size 64x48 ") + r.convert + " " + r.file), 0);
        std::string whole = test_readFile(r.file);
        // whole, it loads
        int id = tex_load(r.file);
        // The whole file must load first; otherwise the refusals that follow could have another
        // cause than the missing bytes.
        EXPECT_EQ(tex_array[id]->width, 64);
        EXPECT_EQ(tex_array[id]->height, 48);
        tex_free(id);
        // cut short (well inside its pixels, and by one byte), it is refused
        for (size_t size : {whole.size() * 2 / 3, whole.size() - 1}) {
            // A file of 9000 bytes is cut to 6000 and to 8999. The prefix goes in front so that
            // the extension, which the loader needs, stays the same, and the whole file is kept
            // for the second cut.
            std::string cut = std::string("cut-") + r.file;
            test_writeFile(cut, whole.substr(0, size));
            EXPECT_EXIT(tex_load(cut.c_str()), ::testing::ExitedWithCode(255),
                        StrEq("Error loading texture " + cut + ": the file ends before its pixels do (" +
                              std::to_string(size) + " bytes)\n"))
                << size << " of " << whole.size() << " bytes";
        }
    }
}

// A JPEG spends at least a bit on every 8x8 block, so a small file that declares a huge picture
// is refused before the decoder makes a picture of that size out of nothing; a BMP's bit count
// must be one the format has.
TEST(Texture, HeadersThatTheirDataCannotHoldAreRefusedBeforeDecoding) {
    test_tempDir();
    test_writePicture("small.jpg", 8, 8, 10, 20, 30);
    // The expected messages quote the file's size, which depends on the encoder, so it is measured
    // here.
    const std::string small = std::to_string(test_readFile("small.jpg").size());
    test_writePicture("small.bmp", 8, 8, 10, 20, 30);
    struct Row {
        const char *name;
        const char *file;
        int width, height;      // declared
        // As 0 already means leave it alone, a count of zero bits is written as -1 in the table
        // and turned back into 0 in the loop.
        int bmpBits;            // the BMP's bit count, or 0 to leave it
        std::string message;
    } rows[] = {
        {"JPEG of 10000x10000", "small.jpg", 10000, 10000, 0,
         "10000x10000 pixels cannot be coded in a file of " + small + " bytes"},
        {"JPEG of 16384x64", "small.jpg", 16384, 64, 0,
         "16384x64 pixels cannot be coded in a file of " + small + " bytes"},
        {"BMP of 0 bits a pixel", "small.bmp", 8, 8, -1, "0 bits a pixel (a BMP has 1, 4, 8, 16, 24 or 32)"},
        {"BMP of 7 bits a pixel", "small.bmp", 8, 8, 7, "7 bits a pixel (a BMP has 1, 4, 8, 16, 24 or 32)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string copy = std::string("declared-") + r.file;
        test_shell(std::string("cp ") + r.file + " " + copy);
        // For the BMP rows this writes the 8x8 the file already has, so the bit count is the only
        // thing wrong with them.
        declareSize(copy, r.width, r.height);
        if (r.bmpBits) {
            std::string bytes = test_readFile(copy);
            const int bits = r.bmpBits < 0 ? 0 : r.bmpBits;
            // The bit count is a 2-byte little-endian number at offset 28; the values used here
            // fit the low byte.
            bytes[28] = (char)bits;
            bytes[29] = 0;
            test_writeFile(copy, bytes);
        }
        EXPECT_EXIT(tex_load(copy.c_str()), ::testing::ExitedWithCode(255),
                    StrEq("Error loading texture " + copy + ": " + r.message + "\n"));
    }
    // a flat picture is as small as JPEG codes one, and still holds a bit a block of its one channel
    ASSERT_EQ(test_shell("convert -size 2048x2048 xc:gray50 -colorspace Gray JPG:flat.jpg"), 0);
    // The picture has 256 x 256 = 65536 blocks, so one bit each comes to 8192 bytes. The assertion
    // demands a file under 32768 bytes, four bits a block, so the case stays close to the bound
    // and shows that the check does not refuse real, very flat pictures.
    ASSERT_LT(test_readFile("flat.jpg").size(), 2048u * 2048 / 64 / 2);
    int id = tex_load("flat.jpg");
    EXPECT_EQ(tex_array[id]->width, 2048);
    EXPECT_EQ(tex_array[id]->height, 2048);
    tex_free(id);
}
