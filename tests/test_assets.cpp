// The bundled production: the generator's files read back by independent readers (ImageMagick,
// lib3ds, libvorbisfile, tinyxml2), and the production played to its end by the real player.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <tinyxml2.h>
#include <vorbis/vorbisfile.h>

#include "kernel/sections.h"
#include "testutil.h"

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

static std::string generator_path() {
    std::string player = ZELBAR_BIN;
    return player.substr(0, player.rfind('/')) + "/zelbar_assets";
}

static std::string generate(std::string *log = nullptr) {
    std::string dir = test_tempDir(false);
    std::string out;
    int status = test_shell("'" + generator_path() + "' '" + dir + "' 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    if (log) *log = out;
    return dir;
}

// The production the read-only tests share: generated once into the build folder and again
// only when the generator is newer (ctest runs every test in a process of its own).
static const std::string &demo() {
    static std::string dir;
    if (!dir.empty()) return dir;
    std::string gen = generator_path();
    dir = gen.substr(0, gen.rfind('/')) + "/test-assets-demo";
    std::string script = dir + "/data/script.txt", out;
    std::string fresh = "[ '" + script + "' -nt '" + gen + "' ] || { rm -rf '" + dir + "' && '" +
                        gen + "' '" + dir + "'; }";
    int status = test_shell("flock '" + dir + ".lock' sh -c \"" + fresh + "\" 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    return dir;
}

static std::string data(const std::string &relative) {
    return demo() + "/data/" + relative;
}

struct Pic {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;   // top row first
};

// ImageMagick leaves Targa rows in file order and only tags the orientation: auto-orient puts
// the top row first, as for every other format.
static Pic pic_read(const std::string &path) {
    Pic p;
    std::string size, rgb;
    if (test_shell("identify -format '%w %h' '" + path + "' 2>/dev/null", &size) != 0) return p;
    sscanf(size.c_str(), "%d %d", &p.w, &p.h);
    test_shell("convert '" + path + "' -auto-orient -depth 8 rgb:- 2>/dev/null", &rgb);
    p.rgb.assign(rgb.begin(), rgb.end());
    return p;
}

static float luma(const unsigned char *p) {
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

// Mean of channel c (3 for luminance) over the pixels whose centre (s, t in 0..1) passes inside.
static float pic_mean(const Pic &p, int c, const std::function<bool(float, float)> &inside) {
    double sum = 0.0;
    long n = 0;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            float s = (x + 0.5f) / p.w, t = (y + 0.5f) / p.h;
            if (!inside(s, t)) continue;
            const unsigned char *px = &p.rgb[((size_t)y * p.w + x) * 3];
            sum += c == 3 ? luma(px) : px[c];
            n++;
        }
    return n ? (float)(sum / n) : -1.0f;
}

static std::function<bool(float, float)> ring_at(float radius) {
    return [radius](float s, float t) {
        float d = hypotf(2.0f * s - 1.0f, 2.0f * t - 1.0f);
        return fabsf(d - radius) < 0.03f;
    };
}

static bool everywhere(float, float) {
    return true;
}

static bool corners(float s, float t) {
    return (s < 0.06f || s > 0.94f) && (t < 0.06f || t > 0.94f);
}

// A sky box of one square picture puts each edge against every other edge, either way round: the
// largest spread of luma, over five pixels along the edge, among the eight readings of the four
// edges forwards and backwards at one place. Any spread shows as a straight seam on the cube.
static float sky_edgeSpread(const Pic &p) {
    const int n = p.w;
    auto at = [&](int x, int y) { return luma(&p.rgb[((size_t)y * n + x) * 3]); };
    auto edge = [&](int e, int i) {
        switch (e % 4) {
        case 0: return at(i, 0);
        case 1: return at(i, n - 1);
        case 2: return at(0, i);
        default: return at(n - 1, i);
        }
    };
    float worst = 0.0f;
    for (int i = 2; i < n - 2; i++) {
        float low = 1e9f, high = -1e9f;
        for (int e = 0; e < 8; e++) {
            float sum = 0.0f;
            for (int d = -2; d <= 2; d++) sum += edge(e, e < 4 ? i + d : n - 1 - i - d);
            low = fminf(low, sum / 5);
            high = fmaxf(high, sum / 5);
        }
        worst = fmaxf(worst, high - low);
    }
    return worst;
}

static float fraction_where(const Pic &p, const std::function<bool(const unsigned char *)> &f) {
    long n = 0;
    for (size_t i = 0; i < p.rgb.size(); i += 3) n += f(&p.rgb[i]);
    return p.rgb.empty() ? 0.0f : (float)n / (p.rgb.size() / 3);
}

// ---------------------------------------------------------------------------------------------
// Whole production
// ---------------------------------------------------------------------------------------------

TEST(Assets, SameBytesOnEveryRun) {
    std::string first = demo(), second = generate();
    std::string listA, listB;
    test_shell("cd '" + first + "' && find . -type f | sort", &listA);
    test_shell("cd '" + second + "' && find . -type f | sort", &listB);
    ASSERT_EQ(listA, listB);
    std::istringstream files(listA);
    std::string file;
    int compared = 0;
    while (std::getline(files, file)) {
        EXPECT_TRUE(test_readFile(first + "/" + file) == test_readFile(second + "/" + file))
            << file << " differs between two runs";
        compared++;
    }
    EXPECT_GT(compared, 0);
    test_shell("rm -rf '" + second + "'");
}

// ---------------------------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------------------------

// Every picture a scene opens by its fixed path, and the ones the production shows, decoded by
// ImageMagick and checked for the look they are named for.
TEST(Assets, PicturesLookLikeTheirNames) {
    auto glow = [](const Pic &p) {
        float centre = pic_mean(p, 3, ring_at(0.03f)), inner = pic_mean(p, 3, ring_at(0.2f));
        float outer = pic_mean(p, 3, ring_at(0.45f)), corner = pic_mean(p, 3, corners);
        EXPECT_GT(centre, 200.0f);
        EXPECT_GT(centre, inner);
        EXPECT_GT(inner, outer);
        EXPECT_GT(outer, corner);
        EXPECT_LT(corner, 6.0f) << "a glow quad must not show its edges";
    };
    auto ring = [](const Pic &p) {
        float band = pic_mean(p, 3, ring_at(0.78f));
        EXPECT_GT(band, 3.0f * pic_mean(p, 3, ring_at(0.4f)));
        EXPECT_GT(band, 3.0f * pic_mean(p, 3, ring_at(0.03f)));
        EXPECT_LT(pic_mean(p, 3, corners), 6.0f);
    };
    auto cloudy = [](const Pic &p) {
        EXPECT_GT(pic_mean(p, 2, everywhere), pic_mean(p, 0, everywhere) + 30.0f) << "blue sky";
        float white = fraction_where(p, [](const unsigned char *c) {
            return c[0] > 180 && c[1] > 180 && c[2] > 180;
        });
        EXPECT_GT(white, 0.05f) << "white clouds";
        EXPECT_LT(white, 0.6f);
        // One picture covers all six sides of the sky box: every edge must meet every other.
        EXPECT_LT(sky_edgeSpread(p), 6.0f) << "the sides of the sky box meet in a seam";
    };
    auto lakeSky = [](const Pic &p) {
        // The scene shows the lower half; its bottom edge meets the water.
        auto horizon = [](float, float t) { return t > 0.93f; };
        auto high = [](float, float t) { return t > 0.5f && t < 0.56f; };
        EXPECT_GT(pic_mean(p, 0, horizon), pic_mean(p, 2, horizon)) << "a warm horizon";
        EXPECT_GT(pic_mean(p, 3, horizon), 2.0f * pic_mean(p, 3, high));
        EXPECT_GT(pic_mean(p, 2, high), pic_mean(p, 0, high)) << "a blue sky above it";
    };
    auto water = [](const Pic &p) {
        float r = pic_mean(p, 0, everywhere), g = pic_mean(p, 1, everywhere);
        EXPECT_GT(pic_mean(p, 2, everywhere), r + 40.0f);
        EXPECT_GT(g, r + 30.0f);
        float bright = fraction_where(p, [](const unsigned char *c) { return luma(c) > 160; });
        EXPECT_GT(bright, 0.005f) << "glints on the waves";
        EXPECT_LT(bright, 0.2f);
    };
    // Sphere-mapped: texture t = 0 (the top row) reflects what lies below, so the sky that
    // upward-facing faces reflect sits in the lower half.
    auto metal = [](const Pic &p) {
        float highlights = fraction_where(p, [](const unsigned char *c) { return luma(c) > 235; });
        float shadows = fraction_where(p, [](const unsigned char *c) { return luma(c) < 50; });
        EXPECT_GT(highlights, 0.01f);
        EXPECT_GT(shadows, 0.05f);
        auto sky = [](float s, float t) { return hypotf(s - 0.5f, t - 0.5f) < 0.4f && t > 0.6f; };
        auto ground = [](float s, float t) { return hypotf(s - 0.5f, t - 0.5f) < 0.4f && t < 0.4f; };
        EXPECT_GT(pic_mean(p, 3, sky), pic_mean(p, 3, ground) + 40.0f);
    };
    auto colourful = [](const Pic &p) {
        float r = pic_mean(p, 0, everywhere), g = pic_mean(p, 1, everywhere);
        float b = pic_mean(p, 2, everywhere);
        float spread = std::max({r, g, b}) - std::min({r, g, b});
        float lit = fraction_where(p, [](const unsigned char *c) { return luma(c) > 100; });
        EXPECT_GT(spread, 10.0f);
        EXPECT_GT(lit, 0.1f);
        EXPECT_LT(lit, 0.95f);
    };
    // Drawn at about half strength: the dust must be bright enough to show there, black stays black.
    auto space = [](const Pic &p) {
        EXPECT_GT(pic_mean(p, 3, everywhere), 25.0f) << "a nebula that shows";
        EXPECT_LT(pic_mean(p, 3, everywhere), 80.0f);
        float black = fraction_where(p, [](const unsigned char *c) { return luma(c) < 12; });
        EXPECT_GT(black, 0.05f) << "black space between the veils";
        float washed = fraction_where(p, [](const unsigned char *c) { return c[0] > 250 || c[1] > 250 || c[2] > 250; });
        EXPECT_LT(washed, 0.01f) << "veils clipped to full";
        EXPECT_LT(sky_edgeSpread(p), 6.0f) << "the sides of the sky box meet in a seam";
        EXPECT_GT(pic_mean(p, 2, everywhere), pic_mean(p, 1, everywhere) + 5.0f) << "blue dust";
        float stars = fraction_where(p, [](const unsigned char *c) { return luma(c) > 200; });
        EXPECT_GT(stars, 0.0005f);
        EXPECT_LT(stars, 0.02f);
    };
    // Dark pixels give no title particle: the lettering stands on black.
    auto title = [](const Pic &p) {
        float dark = fraction_where(p, [](const unsigned char *c) { return c[0] + c[1] + c[2] < 26; });
        EXPECT_GT(dark, 0.5f);
        EXPECT_LT(dark, 0.95f);
        EXPECT_EQ(p.w, 2 * p.h) << "the title quad is 2:1";
        EXPECT_EQ(p.w * 3 % 4, 0) << "rows must follow each other without padding";
    };
    auto grey = [](const Pic &p) {
        EXPECT_NEAR(pic_mean(p, 0, everywhere), pic_mean(p, 2, everywhere), 2.0f);
    };
    // One picture on all six sides of a sky box, however they are turned: every pixel of its
    // border is the same plain colour, or the cube's edges show as straight seams.
    auto duskSky = [](const Pic &p) {
        EXPECT_GT(pic_mean(p, 2, everywhere), pic_mean(p, 0, everywhere) + 20.0f) << "a blue sky";
        float warm = fraction_where(p, [](const unsigned char *c) { return c[0] > c[2] + 30 && luma(c) > 110; });
        EXPECT_GT(warm, 0.03f) << "clouds lit warm";
        EXPECT_LT(warm, 0.5f);
        auto border = [&](float s, float t) { return fminf(fminf(s, 1 - s), fminf(t, 1 - t)) < 2.0f / p.w; };
        const float plain[3] = {pic_mean(p, 0, border), pic_mean(p, 1, border), pic_mean(p, 2, border)};
        int off = 0;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) {
                if (!border((x + 0.5f) / p.w, (y + 0.5f) / p.h)) continue;
                const unsigned char *c = &p.rgb[((size_t)y * p.w + x) * 3];
                for (int i = 0; i < 3; i++) off += fabsf(c[i] - plain[i]) > 8.0f;
            }
        EXPECT_EQ(off, 0) << "border pixels off the plain colour";
    };
    struct Row {
        const char *path;
        int width, height;
        std::function<void(const Pic &)> looks;
    } rows[] = {
        {"gears/textures/guitar.jpg", 256, 256, metal},
        {"gears/textures/dusk.jpg", 1024, 1024, duskSky},
        {"textures/chrome.jpg", 256, 256, metal},
        {"meditation/textures/cloudskybox.jpg", 1024, 1024, cloudy},
        {"meditation/textures/electronicflareblack.jpg", 256, 256, glow},
        {"meditation/textures/fractalreflections2.jpg", 256, 256, colourful},
        {"meditation/textures/circle.jpg", 256, 256, ring},
        {"particletitle/flares/grayflare.jpg", 64, 64,
         [&](const Pic &p) { glow(p), grey(p); }},
        {"redsun/textures/electronicflare.jpg", 256, 256, glow},
        {"thelake/mirror.jpg", 512, 256, water},
        {"thelake/cielo.jpg", 1024, 1024, lakeSky},
        {"title/title.jpg", 256, 128, title},
        {"title/logo.jpg", 1024, 512, title},
        {"textures/space.jpg", 1024, 1024, space},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        std::string format;
        test_shell("identify -format '%m %[channels]' '" + data(row.path) + "'", &format);
        EXPECT_EQ(format, "JPEG srgb");
        Pic p = pic_read(data(row.path));
        ASSERT_EQ(p.w, row.width);
        ASSERT_EQ(p.h, row.height);
        ASSERT_EQ(p.rgb.size(), (size_t)p.w * p.h * 3);
        row.looks(p);
    }
}

// The loading screen fades the front picture in over the back one: same scene, plus a title.
// Every card covers the whole 16:9 frame: at its aspect, so nothing is stretched, and wide
// enough that a 1080p showing never magnifies it.
TEST(Assets, LoadingPicturesShareTheirBackground) {
    Pic back = pic_read(data("loading/back.jpg")), front = pic_read(data("loading/front.jpg"));
    EXPECT_GE(back.w, 2048);
    EXPECT_EQ(back.w * 9, back.h * 16);
    for (const char *card : {"loading/front.jpg", "production/credits.jpg", "production/end.jpg"}) {
        Pic p = pic_read(data(card));
        EXPECT_EQ(p.w, back.w) << card;
        EXPECT_EQ(p.h, back.h) << card;
    }
    ASSERT_EQ(back.w, front.w);
    ASSERT_EQ(back.h, front.h);
    auto middle = [](float s, float t) { return fabsf(s - 0.5f) < 0.2f && fabsf(t - 0.45f) < 0.08f; };
    auto floor = [](float, float t) { return t > 0.8f; };
    EXPECT_GT(pic_mean(front, 3, middle), pic_mean(back, 3, middle) + 40.0f);
    EXPECT_NEAR(pic_mean(front, 3, floor), pic_mean(back, 3, floor), 2.0f);
}

// ---------------------------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------------------------

struct Cell {
    int ink;                    // pixels brighter than half
    int top, bottom;            // first and last row with ink, -1 when none
};

static Cell font_cell(const Pic &p, int index) {
    Cell c = {0, -1, -1};
    int x0 = index % 16 * 16, y0 = index / 16 * 16;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (p.rgb[((size_t)(y0 + y) * p.w + x0 + x) * 3] > 127) {
                c.ink++;
                if (c.top < 0) c.top = y;
                c.bottom = y;
            }
    return c;
}

TEST(Assets, FontHasGlyphsInTheCellsOfTheCharacterOrder) {
    std::string header = test_readFile(data("fonts/font.tga")).substr(0, 18);
    ASSERT_EQ(header.size(), 18u);
    EXPECT_EQ(header[16], 24) << "24-bit Targa";
    Pic p = pic_read(data("fonts/font.tga"));
    ASSERT_EQ(p.w, 256);
    ASSERT_EQ(p.h, 256);
    EXPECT_NEAR(pic_mean(p, 0, everywhere), pic_mean(p, 2, everywhere), 0.01f) << "white glyphs";

    EXPECT_EQ(font_cell(p, 0).ink, 0) << "cell 0 is the blank";
    // Letters sit on one baseline; descenders go below it, accents above the capitals.
    Cell E = font_cell(p, 37), Eacute = font_cell(p, 115), e = font_cell(p, 69);
    Cell eacute = font_cell(p, 145), g = font_cell(p, 71), A = font_cell(p, 33);
    Cell minus = font_cell(p, 13), invQuestion = font_cell(p, 105), Ntilde = font_cell(p, 122);
    for (Cell c : {E, Eacute, e, eacute, g, A, minus, invQuestion, Ntilde}) EXPECT_GE(c.ink, 3);
    EXPECT_EQ(E.bottom, A.bottom);
    EXPECT_LT(Eacute.top, E.top) << "cell 115 holds E with an acute accent (0xC9)";
    EXPECT_EQ(Eacute.bottom, E.bottom);
    EXPECT_LT(eacute.top, e.top) << "cell 145 holds e with an acute accent (0xE9)";
    EXPECT_GT(g.bottom, e.bottom) << "g descends";
    EXPECT_GT(minus.top, A.top);
    EXPECT_LT(minus.bottom, A.bottom);
    EXPECT_LT(Ntilde.top, E.top);
    // Cell 63 holds a second minus where ASCII has the underscore.
    Cell cell63 = font_cell(p, 63);
    EXPECT_EQ(cell63.top, minus.top);
    EXPECT_EQ(cell63.ink, minus.ink);
    // Placeholders repeat the plain letter: cell 109 is an A like cell 33.
    EXPECT_EQ(font_cell(p, 109).ink, A.ink);
    for (int cell = 167; cell < 256; cell++) EXPECT_EQ(font_cell(p, cell).ink, 0) << cell;
}

// ---------------------------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------------------------

struct P3 {
    float x, y, z;
    bool operator<(const P3 &o) const {
        if (x != o.x) return x < o.x;
        if (y != o.y) return y < o.y;
        return z < o.z;
    }
};

static P3 point(const Lib3dsMesh *m, int i) {
    return P3{m->pointL[i].pos[0], m->pointL[i].pos[1], m->pointL[i].pos[2]};
}

// A closed surface whose faces all look outwards: with vertices welded by position, every
// edge is used by exactly two faces, once in each direction, no face is degenerate, and the
// enclosed volume is positive. Returns the first fault found.
static std::string surface_fault(const Lib3dsMesh *m, double *volume) {
    std::map<P3, int> ids;
    std::vector<int> id(m->points);
    for (unsigned i = 0; i < m->points; i++)
        id[i] = ids.emplace(point(m, i), (int)ids.size()).first->second;
    std::map<std::pair<int, int>, int> edges;
    *volume = 0.0;
    for (unsigned f = 0; f < m->faces; f++) {
        const Lib3dsWord *v = m->faceL[f].points;
        for (int k = 0; k < 3; k++)
            if (v[k] >= m->points) return "face " + std::to_string(f) + " indexes past the points";
        P3 a = point(m, v[0]), b = point(m, v[1]), c = point(m, v[2]);
        double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        if (sqrt(nx * nx + ny * ny + nz * nz) < 1e-12) return "face " + std::to_string(f) + " has no area";
        *volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                    a.z * (b.x * c.y - b.y * c.x)) / 6.0;
        for (int k = 0; k < 3; k++) edges[{id[v[k]], id[v[(k + 1) % 3]]}]++;
    }
    for (const auto &e : edges) {
        if (e.second != 1) return "an edge is used twice in the same direction";
        auto back = edges.find({e.first.second, e.first.first});
        if (back == edges.end()) return "an edge borders only one face (a hole)";
    }
    if (*volume <= 0.0) return "the faces look inwards";
    return "";
}

static Lib3dsMesh *mesh_named(Lib3dsFile *f, const char *name) {
    for (Lib3dsMesh *m = f->meshes; m; m = m->next)
        if (!strcmp(m->name, name)) return m;
    return nullptr;
}

// Every model, read by lib3ds: closed, outward, each face with a material of the file, texture
// coordinates for every vertex where the material has a map, and the map beside the model.
TEST(Assets, ModelsAreClosedWithMaterialsAndMaps) {
    struct Row {
        const char *path;
        int meshes, materials;
    } rows[] = {
        {"gears/models/gear1.3d", 1, 1},      {"gears/models/gear2.3d", 1, 1},
        {"gears/models/gear3.3d", 1, 1},      {"meditation/models/meditation.3d", 3, 2},
        {"models/knot.3ds", 1, 1},            {"models/icosphere.3ds", 1, 1},
        {"models/torus.3ds", 1, 1},           {"models/star.3ds", 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        std::string path = data(row.path);
        Lib3dsFile *f = lib3ds_file_load(path.c_str());
        ASSERT_NE(f, nullptr);
        std::map<std::string, Lib3dsMaterial *> materials;
        for (Lib3dsMaterial *mat = f->materials; mat; mat = mat->next) materials[mat->name] = mat;
        EXPECT_EQ((int)materials.size(), row.materials);
        int meshes = 0;
        for (Lib3dsMesh *m = f->meshes; m; m = m->next, meshes++) {
            SCOPED_TRACE(m->name);
            double volume;
            EXPECT_EQ(surface_fault(m, &volume), "");
            bool mapped = false;
            for (unsigned i = 0; i < m->faces; i++) {
                auto found = materials.find(m->faceL[i].material);
                ASSERT_NE(found, materials.end()) << "face " << i << " has no material of the file";
                mapped |= found->second->texture1_map.name[0] != 0;
            }
            EXPECT_EQ(m->texels, mapped ? m->points : 0u);
        }
        EXPECT_EQ(meshes, row.meshes);
        for (const auto &mat : materials) {
            if (!mat.second->texture1_map.name[0]) continue;
            std::string map = path.substr(0, path.rfind('/') + 1) + mat.second->texture1_map.name;
            EXPECT_GT(pic_read(map).w, 0) << map;
        }
        lib3ds_file_free(f);
    }
}

// The smooth shapes have the counts and positions their construction gives.
TEST(Assets, GenericShapesHaveTheirGeometry) {
    struct Row {
        const char *path;
        unsigned points, faces;
        std::function<float(P3)> error;     // distance of a vertex from the intended surface
    } rows[] = {
        {"models/icosphere.3ds", 642, 1280,
         [](P3 p) { return fabsf(hypotf(hypotf(p.x, p.y), p.z) - 1.0f); }},
        {"models/torus.3ds", 65 * 21, 64 * 20 * 2,
         [](P3 p) { return fabsf(hypotf(hypotf(p.x, p.y) - 1.1f, p.z) - 0.22f); }},
        // the spikes share their corners (12 of the icosahedron, 20 tips): smooth normals, so a
        // turning facet's reflection slides across it instead of the whole facet flipping
        {"models/star.3ds", 32, 60, [](P3 p) {
             float r = hypotf(hypotf(p.x, p.y), p.z);
             return std::min(fabsf(r - 0.8f), fabsf(r - 1.6f));
         }},
        {"models/knot.3ds", 193 * 17, 192 * 16 * 2, [](P3 p) {
             // A trefoil stays within its tube of the curve (2 + cos 3a)(cos 2a, sin 2a) / 3.
             float r = hypotf(p.x, p.y) * 3.0f;
             return r < 1.0f - 0.42f || r > 3.0f + 0.42f || fabsf(p.z) > 1.0f / 3.0f + 0.14f
                        ? 1.0f : 0.0f;
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        Lib3dsFile *f = lib3ds_file_load(data(row.path).c_str());
        ASSERT_NE(f, nullptr);
        Lib3dsMesh *m = f->meshes;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->points, row.points);
        EXPECT_EQ(m->faces, row.faces);
        float worst = 0.0f;
        for (unsigned i = 0; i < m->points; i++) worst = std::max(worst, row.error(point(m, i)));
        EXPECT_LT(worst, 1e-4f);
        lib3ds_file_free(f);
    }
}

struct GearShape {
    int teeth;
    float tip, root;            // largest and smallest radius of the outline
    float thickness;
};

// Teeth are counted from the outline: the vertices on the tip circle come in one tight group
// per tooth, the groups separated by the tooth gaps. The root circle is the innermost point of
// the outer wall, whose faces look away from the axis (the hub's wall lies far inside).
static GearShape gear_read(const char *path) {
    GearShape g = {0, 0.0f, 1e9f, 0.0f};
    Lib3dsFile *f = lib3ds_file_load(path);
    EXPECT_NE(f, nullptr);
    if (!f) return g;
    Lib3dsMesh *m = f->meshes;
    float zmin = 1e9f, zmax = -1e9f;
    for (unsigned i = 0; i < m->points; i++) {
        P3 p = point(m, i);
        g.tip = std::max(g.tip, hypotf(p.x, p.y));
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
    }
    g.thickness = zmax - zmin;
    std::vector<float> angles;
    for (unsigned i = 0; i < m->points; i++) {
        P3 p = point(m, i);
        if (hypotf(p.x, p.y) > g.tip * 0.999f) angles.push_back(atan2f(p.y, p.x));
    }
    std::sort(angles.begin(), angles.end());
    std::vector<float> gaps;
    for (size_t i = 0; i < angles.size(); i++) {
        float next = i + 1 < angles.size() ? angles[i + 1] : angles[0] + 6.2831853f;
        gaps.push_back(next - angles[i]);
    }
    float widest = gaps.empty() ? 0.0f : *std::max_element(gaps.begin(), gaps.end());
    for (float gap : gaps) g.teeth += gap > widest * 0.5f;
    for (unsigned f = 0; f < m->faces; f++) {
        P3 a = point(m, m->faceL[f].points[0]), b = point(m, m->faceL[f].points[1]);
        P3 c = point(m, m->faceL[f].points[2]);
        float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
        float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        float cx = a.x + b.x + c.x, cy = a.y + b.y + c.y;
        float radial = (nx * cx + ny * cy) / (hypotf(hypotf(nx, ny), nz) * hypotf(cx, cy));
        float inner = std::min({hypotf(a.x, a.y), hypotf(b.x, b.y), hypotf(c.x, c.y)});
        if (radial > 0.5f && inner > 0.5f * g.tip) g.root = std::min(g.root, inner);
    }
    lib3ds_file_free(f);
    return g;
}

// Sizes and tooth counts that let the wheels of the gear scene mesh where it puts them.
TEST(Assets, GearWheelsMeshAtTheSceneDistancesAndRatios) {
    GearShape cube = gear_read(data("gears/models/gear1.3d").c_str());
    GearShape outer = gear_read(data("gears/models/gear2.3d").c_str());
    GearShape middle = gear_read(data("gears/models/gear3.3d").c_str());
    ASSERT_GT(middle.teeth, 0);
    // The train's outer wheels turn 2.66667 times as fast as the cube's, the middle one 4 times.
    EXPECT_NEAR((float)cube.teeth / outer.teeth, 2.66667f, 0.01f);
    EXPECT_NEAR((float)cube.teeth / middle.teeth, 4.0f, 0.01f);
    // The cube's bottom and back wheels lead by 4.5 degrees, half a tooth: 40 teeth.
    EXPECT_EQ(cube.teeth, 40);

    // Middle and outer wheels 0.1226 apart: teeth engage, tips clear the other's roots.
    float apart = hypotf(0.025f, 0.12f);
    EXPECT_LT(outer.tip + middle.root, apart);
    EXPECT_LT(middle.tip + outer.root, apart);
    EXPECT_GT(outer.tip + middle.tip, apart + 0.01f);
    // Cube wheels sit 0.2 from the centre on perpendicular faces and meet at the cube's edges;
    // the train's outer wheels, 0.12 off the side's centre, reach the next face at 0.2.
    EXPECT_GT(cube.tip, 0.2f);
    EXPECT_LT(cube.root, 0.2f);
    EXPECT_GT(0.12f + outer.tip, 0.2f);
    EXPECT_LT(0.12f + outer.root, 0.2f);
    for (GearShape g : {cube, outer, middle}) {
        EXPECT_GT(g.thickness, 0.01f);
        EXPECT_LT(g.thickness, 0.04f);
    }
}

// The reader turns the file's (x, y, z) into (x, z, -y), and the meditation scene turns the
// model 180 degrees about z, then 90 about x: a file point shows at (-x, y, -z). The lotus must
// then lie below the figure, with the halo behind its head, seen from the scene's camera on +z.
TEST(Assets, SculptureStandsUprightInTheMeditationScene) {
    Lib3dsFile *f = lib3ds_file_load(data("meditation/models/meditation.3d").c_str());
    ASSERT_NE(f, nullptr);
    auto centre = [&](const char *name) {
        Lib3dsMesh *m = mesh_named(f, name);
        EXPECT_NE(m, nullptr) << name;
        P3 c = {0, 0, 0};
        if (!m) return c;
        for (unsigned i = 0; i < m->points; i++) {
            c.x -= m->pointL[i].pos[0] / m->points;
            c.y += m->pointL[i].pos[1] / m->points;
            c.z -= m->pointL[i].pos[2] / m->points;
        }
        return c;
    };
    P3 lotus = centre("lotus"), figure = centre("figure"), halo = centre("halo");
    EXPECT_LT(lotus.y, figure.y);
    EXPECT_GT(halo.y, figure.y);
    EXPECT_LT(halo.z, figure.z) << "the halo stands behind the figure";
    lib3ds_file_free(f);
}

// ---------------------------------------------------------------------------------------------
// Splines
// ---------------------------------------------------------------------------------------------

// Every spline file parses as key lines of one channel count: nine for cameras and placements,
// three for points.
TEST(Assets, SplinesHaveTheirChannels) {
    std::string list;
    test_shell("cd '" + data("splines") + "' && ls", &list);
    std::istringstream names(list);
    std::string name;
    int files = 0;
    while (std::getline(names, name)) {
        SCOPED_TRACE(name);
        files++;
        bool points = name.find("trail") != std::string::npos || name == "pathway.spl";
        std::istringstream lines(test_readFile(data("splines/" + name)));
        std::string line;
        int keys = 0;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == ';') continue;
            std::istringstream numbers(line);
            float v;
            int channels = 0;
            while (numbers >> v) channels++;
            EXPECT_TRUE(numbers.eof()) << "not a number in: " << line;
            EXPECT_EQ(channels, points ? 3 : 9) << line;
            keys++;
        }
        EXPECT_GE(keys, 2);
    }
    EXPECT_GT(files, 0);
}

// ---------------------------------------------------------------------------------------------
// Music
// ---------------------------------------------------------------------------------------------

struct Track {
    long rate = 0;
    int channels = 0;
    double seconds = 0.0;
    std::vector<short> samples;     // interleaved
};

static Track track_read(const std::string &path) {
    Track t;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return t;
    vorbis_info *info = ov_info(&vf, -1);
    t.rate = info->rate;
    t.channels = info->channels;
    t.seconds = ov_time_total(&vf, -1);
    char buffer[8192];
    int section = 0;
    long n;
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0)
        t.samples.insert(t.samples.end(), (short *)buffer, (short *)(buffer + n));
    ov_clear(&vf);
    return t;
}

TEST(Assets, MusicIsStereo44kHzWithABeatOnTheScriptsGrid) {
    Track t = track_read(data("music.ogg"));
    ASSERT_EQ(t.rate, 44100);
    ASSERT_EQ(t.channels, 2);
    EXPECT_GE(t.seconds, 60.0);
    EXPECT_LE(t.seconds, 120.0);
    ASSERT_EQ(t.samples.size(), (size_t)lrint(t.seconds * 44100) * 2);

    // Loud throughout (no silent bar before the last), never clipped.
    int peak = 0;
    for (short s : t.samples) peak = std::max(peak, abs((int)s));
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 16000);
    size_t bar = 2 * 44100 * 2;
    for (size_t b = 0; b + 1 < t.samples.size() / bar; b++) {
        double sum = 0.0;
        for (size_t i = b * bar; i < (b + 1) * bar; i++) sum += (double)t.samples[i] * t.samples[i];
        EXPECT_GT(sqrt(sum / bar), 500.0) << "bar " << b << " is silent";
    }

    // The beat: the energy envelope of a groove passage (bars 8 to 15) repeats every half
    // second, the beat of the 120 bpm grid the script's times are written in.
    std::vector<double> envelope;
    size_t hop = 441;
    for (size_t i = 16 * 44100 * 2; i + hop * 2 <= 32 * 44100 * 2; i += hop * 2) {
        double e = 0.0;
        for (size_t k = 0; k < hop * 2; k++) e += fabs((double)t.samples[i + k]);
        envelope.push_back(e);
    }
    double mean = 0.0;
    for (double e : envelope) mean += e / envelope.size();
    int best = 0;
    double bestScore = -1e300;
    for (int lag = 30; lag <= 80; lag++) {
        double score = 0.0;
        for (size_t i = 0; i + lag < envelope.size(); i++)
            score += (envelope[i] - mean) * (envelope[i + lag] - mean);
        if (score > bestScore) bestScore = score, best = lag;
    }
    EXPECT_EQ(best, 50) << "strongest period " << best * 10 << " ms";
}

// Magnitude spectrum (bins up to half the rate) of a window of mono samples, Hann-windowed.
static std::vector<double> spectrum_of(const std::vector<float> &mono, size_t at, size_t size) {
    std::vector<double> re(size), im(size, 0.0);
    for (size_t k = 0; k < size; k++) re[k] = mono[at + k] * (0.5 - 0.5 * cos(2 * M_PI * k / size));
    for (size_t i = 1, j = 0; i < size; i++) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(re[i], re[j]);
    }
    for (size_t len = 2; len <= size; len <<= 1)
        for (size_t i = 0; i < size; i += len)
            for (size_t k = 0; k < len / 2; k++) {
                double c = cos(-2 * M_PI * k / len), s = sin(-2 * M_PI * k / len);
                size_t a = i + k, b = a + len / 2;
                double xr = re[b] * c - im[b] * s, xi = re[b] * s + im[b] * c;
                re[b] = re[a] - xr, im[b] = im[a] - xi;
                re[a] += xr, im[a] += xi;
            }
    std::vector<double> magnitude(size / 2);
    for (size_t k = 0; k < size / 2; k++) magnitude[k] = hypot(re[k], im[k]);
    return magnitude;
}

// The music follows the form the picture is cut on (two-second bars): quiet intro, a build that
// rises, drop 2 the loudest, the breakdown clearly quieter; its loud bars do not repeat earlier
// ones; every beat of the drops is a clear onset; and the peaks leave headroom for a transcode.
TEST(Assets, MusicFollowsItsForm) {
    Track t = track_read(data("music.ogg"));
    ASSERT_EQ(t.channels, 2);
    const size_t bar = 2 * 44100, bars = t.samples.size() / 2 / bar;
    ASSERT_EQ(bars, 41u);
    std::vector<float> mono(t.samples.size() / 2);
    for (size_t i = 0; i < mono.size(); i++) mono[i] = (t.samples[2 * i] + t.samples[2 * i + 1]) / 65536.0f;

    int peak = 0;
    for (short s : t.samples) peak = std::max(peak, abs((int)s));
    EXPECT_LE(peak, 29204) << "above -1 dBFS";

    auto rms_db = [&](size_t from, size_t to) {
        double sum = 0.0;
        for (size_t i = from * bar * 2; i < to * bar * 2; i++) sum += (double)t.samples[i] * t.samples[i];
        return 10 * log10(sum / ((to - from) * bar * 2) / (32768.0 * 32768.0));
    };
    struct Part {
        const char *name;
        size_t from, to;
    } parts[] = {{"intro", 0, 4}, {"drop 1", 8, 16}, {"breakdown", 16, 19}, {"drop 2", 20, 28},
                 {"drop 2b", 28, 36}, {"outro", 38, 40}};
    std::map<std::string, double> level;
    for (const Part &p : parts) level[p.name] = rms_db(p.from, p.to);
    for (const Part &p : parts) {
        if (strcmp(p.name, "drop 2")) {
            EXPECT_GT(level["drop 2"], level[p.name] + 1.0) << p.name;
        }
    }
    EXPECT_GT(level["drop 1"], level["breakdown"] + 4.0);
    EXPECT_GT(level["drop 1"], level["intro"] + 6.0);
    EXPECT_GT(rms_db(7, 8), rms_db(4, 5) + 3.0) << "the build rises";

    // each loud bar's spectrum against every earlier bar's: the best match, on average
    std::vector<std::vector<double>> spectra(bars);
    for (size_t b = 0; b < bars; b++) {
        spectra[b].assign(1024, 0.0);
        for (size_t at = b * bar; at + 2048 <= (b + 1) * bar; at += 1024) {
            std::vector<double> m = spectrum_of(mono, at, 2048);
            for (size_t k = 0; k < 1024; k++) spectra[b][k] += m[k];
        }
    }
    double matches = 0.0;
    int loud = 0;
    for (size_t b = 1; b < bars; b++) {
        if (rms_db(b, b + 1) < -15.0) continue;
        double best = 0.0;
        for (size_t e = 0; e < b; e++) {
            double dot = 0.0, nb = 0.0, ne = 0.0;
            for (size_t k = 0; k < 1024; k++) {
                dot += spectra[b][k] * spectra[e][k];
                nb += spectra[b][k] * spectra[b][k];
                ne += spectra[e][k] * spectra[e][k];
            }
            best = std::max(best, dot / sqrt(nb * ne));
        }
        matches += best;
        loud++;
    }
    ASSERT_GE(loud, 16) << "the drops are loud";
    EXPECT_LT(matches / loud, 0.95) << "the loud bars repeat earlier ones";

    // an onset: the energy of 5 ms rises by more than 6 dB over its least in the 50 ms before
    auto energy_db = [&](size_t at) {
        double sum = 1e-12;
        for (size_t i = at; i < at + 220; i++) sum += (double)mono[i] * mono[i];
        return 10 * log10(sum / 220);
    };
    for (size_t b : {8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35})
        for (int beat = 0; beat < 4; beat++) {
            size_t at = b * bar + beat * bar / 4;
            double least = 1e9, most = -1e9;
            for (size_t h = at - 2200; h < at; h += 220) least = std::min(least, energy_db(h));
            for (size_t h = at - 440; h < at + 660; h += 220) most = std::max(most, energy_db(h));
            EXPECT_GT(most - least, 6.0) << "no onset on beat " << beat << " of bar " << b;
        }
}

// ---------------------------------------------------------------------------------------------
// Script and player
// ---------------------------------------------------------------------------------------------

// The script plays the music in a window, names only files that exist, starts and ends its
// sections on beats of the music (a beat is half a second; the loading screen ends before the
// first frame), the last one with the music, and shows every section type the player has.
TEST(Assets, ScriptFollowsTheMusicAndNamesItsFiles) {
    std::istringstream lines(test_readFile(data("script.txt")));
    std::string line, lastHead;
    std::map<std::string, std::string> globals;
    float lastEnd = 0.0f;
    int sections = 0;
    std::set<std::string> types;
    bool head = false;
    std::string folder;     // a section's model folder: the strings after it name files in it
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            lastHead = line;
            head = true;
            folder.clear();
            if (line != "[EOF]") sections++;
            types.insert(line.substr(1, line.find(']') - 1));
            continue;
        }
        std::string key = line.substr(0, line.find(' ')), value = line.substr(line.find(' ') + 1);
        if (!head) globals[key] = value;
        if (key == "start" || key == "end") {
            // written in the music's bars and beats, read in the tempo the script sets
            float beat = 60.0f / strtof(globals["bpm"].c_str(), nullptr);
            float unit = value.rfind("bar:", 0) == 0 ? beat * atoi(globals["beats_per_bar"].c_str())
                         : value.rfind("beat:", 0) == 0 ? beat : 1.0f;
            size_t colon = value.find(':');
            float seconds = unit * strtof(value.c_str() + (colon == std::string::npos ? 0 : colon + 1), nullptr);
            // the loading screen's section may end before the first frame, so its bar is not seen
            bool loadingScreen = lastHead == "[loading]" && key == "end" && seconds < 1.0f / 240.0f;
            // everything starts on a beat; a short flash may end on the half beat after one
            const float grid = key == "start" ? beat : beat / 2.0f;
            if (!loadingScreen) {
                EXPECT_NEAR(fmodf(seconds, grid), 0.0f, 1e-4f) << line;
            }
            if (key == "end") lastEnd = std::max(lastEnd, seconds);
        }
        if (key == "string") {
            bool inFolder = !folder.empty() && value.find('/') == std::string::npos;
            EXPECT_TRUE(test_fileExists(demo() + "/" + (inFolder ? folder : "") + value)) << value;
            if (value.back() == '/') folder = value;
        }
        if (key == "spline") {
            EXPECT_TRUE(test_fileExists(demo() + "/" + value.substr(0, value.find(' '))));
        }
    }
    EXPECT_EQ(lastHead, "[EOF]");
    EXPECT_GT(sections, 0);
    for (const SectionType &type : sectionFunction)
        EXPECT_TRUE(types.count(type.name)) << type.name << " is not in the production";
    // full screen at the desktop's size, drawn at the size it is shown
    EXPECT_EQ(globals["gl_fullscreen"], "1");
    for (const char *key : {"gl_width", "gl_height", "gl_rttWidth", "gl_rttHeight"}) EXPECT_EQ(globals[key], "0") << key;
    EXPECT_EQ(globals["snd_enable"], "1");
    EXPECT_EQ(globals["snd_mp3file"], "data/music.ogg");
    // the tempo of the music the times are counted in
    EXPECT_EQ(globals["bpm"], "120");
    EXPECT_EQ(globals["beats_per_bar"], "4");
    EXPECT_NEAR(lastEnd, track_read(data("music.ogg")).seconds, 0.05);
}

// The sync document parses as the editor writes it, holds every track the script's params name
// (and no other), keys each within the music's rows in ascending order, and every key where a
// track rises (a flash or blur hitting) lies on a drum hit of the music as it sounds: the level of
// the low band (a kick) or of the high band (a snare, a crash) jumps there, which neither does
// where the drums are silent.
TEST(Assets, SyncDocumentKeysThePictureOnTheMusicsHits) {
    std::istringstream lines(test_readFile(data("script.txt")));
    std::string line;
    std::map<std::string, std::string> globals;
    std::set<std::string> named;
    bool head = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') head = true;
        std::string key = line.substr(0, line.find(' ')), value = line.substr(line.find(' ') + 1);
        if (!head) globals[key] = value;
        if (key == "param" && value.rfind("track:", 0) == 0) named.insert(value.substr(6));
    }
    ASSERT_EQ(globals["sync_file"], "data/sync/production.rocket");
    EXPECT_FALSE(named.empty());
    const float bpm = strtof(globals["bpm"].c_str(), nullptr);
    const int rowsPerBeat = globals.count("sync_rows_per_beat") ? atoi(globals["sync_rows_per_beat"].c_str()) : 8;

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(data("sync/production.rocket").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement *root = doc.RootElement();
    ASSERT_TRUE(root && strcmp(root->Name(), "sync") == 0);
    const int rows = root->IntAttribute("rows");
    const tinyxml2::XMLElement *tracks = root->FirstChildElement("tracks");
    ASSERT_TRUE(tracks);

    // the low and high bands of the decoded music (one-pole filters), and a band's level just
    // before and after a time
    Track music = track_read(data("music.ogg"));
    ASSERT_EQ(music.channels, 2);
    std::vector<float> low(music.samples.size() / 2), high(low.size());
    float state = 0.0f, previous = 0.0f, highState = 0.0f;
    for (size_t i = 0; i < low.size(); i++) {
        float mono = (music.samples[2 * i] + music.samples[2 * i + 1]) * 0.5f;
        state += 0.02f * (mono - state);
        low[i] = state;
        highState = 0.5f * (highState + mono - previous);
        previous = mono;
        high[i] = highState;
    }
    auto level = [&](const std::vector<float> &band, double from, double to) {
        double sum = 0.0;
        size_t a = (size_t)std::max(0.0, from * 44100), b = std::min(band.size(), (size_t)(to * 44100));
        for (size_t i = a; i < b; i++) sum += fabs(band[i]);
        return b > a ? sum / (b - a) : 0.0;
    };
    auto jumpsAt = [&](const std::vector<float> &band, double t) {
        return level(band, t, t + 0.03) > 2.0 * level(band, t - 0.03, t);
    };
    auto hitAt = [&](double t) { return jumpsAt(low, t) || jumpsAt(high, t); };
    // the detector itself: on the first kick of the groove, not on the breakdown's silent drums
    ASSERT_TRUE(hitAt(8.0));
    ASSERT_FALSE(hitAt(34.0));

    std::set<std::string> inDocument;
    int hits = 0;
    for (const tinyxml2::XMLElement *track = tracks->FirstChildElement("track"); track;
         track = track->NextSiblingElement("track")) {
        const char *name = track->Attribute("name");
        ASSERT_TRUE(name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(inDocument.insert(name).second) << "twice in the document";
        EXPECT_TRUE(named.count(name)) << "no param of the script follows it";
        int lastRow = -1;
        float held = 0.0f;      // the track's value just before the key
        const tinyxml2::XMLElement *key = track->FirstChildElement("key");
        EXPECT_TRUE(key) << "no keys";
        for (; key; key = key->NextSiblingElement("key")) {
            int row = key->IntAttribute("row", -1), interpolation = key->IntAttribute("interpolation", -1);
            float value = key->FloatAttribute("value", NAN);
            ASSERT_GT(row, lastRow);
            ASSERT_LT(row, rows);
            ASSERT_TRUE(interpolation == 0 || interpolation == 1) << "row " << row;
            ASSERT_TRUE(isfinite(value)) << "row " << row;
            double seconds = row * 60.0 / (bpm * rowsPerBeat);
            if (value > held) {
                EXPECT_TRUE(hitAt(seconds)) << "rises at row " << row << " (" << seconds << " s), no drum hit there";
                hits++;
            }
            lastRow = row;
            held = value;
            // a linear key falls to the next key's value: what the track holds just before that one
            const tinyxml2::XMLElement *next = key->NextSiblingElement("key");
            if (interpolation == 1 && next) held = next->FloatAttribute("value");
        }
    }
    for (const std::string &name : named) EXPECT_TRUE(inDocument.count(name)) << name << " is not in the document";
    EXPECT_GT(hits, 0);
}

// The player loads the whole production and plays it to its end with music, twice, writing the
// same frames both times: every section draws from the script, the clock and the one random
// sequence alone. Record mode at one frame a second keeps the runs short.
TEST(Assets, PlayerPlaysTheProductionToItsEndTheSameTwice) {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::string runs[2];
    for (std::string &run : runs) {
        run = test_tempDir(false);
        ASSERT_EQ(test_shell("cp -r '" + demo() + "/data' '" + run + "/' && mkdir '" + run + "/video'"),
                  0);
        std::string script = test_readFile(run + "/data/script.txt");
        test_writeFile(run + "/data/script.txt", "record 1\nrecord_fps 1\ncompress_tga 1\n" + script);
        // the frames of the production's real-time size (the party test draws it at 1080p)
        RunResult r = test_runPlayer(run, {}, 110.0, {"--window", "--size", "800x600", "--render", "512x512"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Initing 2 channel/44100Hz File"), std::string::npos) << r.err;
    }
    // Ten seconds in, the gear machine turns: a picture, not a black frame.
    Pic frame = pic_read(runs[0] + "/video/00000010.tga");
    ASSERT_GT(frame.w, 0);
    EXPECT_GT(pic_mean(frame, 3, everywhere), 10.0f);

    int frames = 0;
    for (;; frames++) {
        char name[32];
        snprintf(name, sizeof name, "/video/%08d.tga", frames);
        if (!test_fileExists(runs[0] + name)) break;
        ASSERT_TRUE(test_readFile(runs[0] + name) == test_readFile(runs[1] + name)) << name;
    }
    EXPECT_GE(frames, (int)track_read(data("music.ogg")).seconds);
    for (const std::string &run : runs) test_shell("rm -rf '" + run + "'");
}
