// Loading section: its two pictures are decoded once at start-up, whether its window holds the
// first second (it is then also queued as a section) or not, and it draws what it decoded.
#include <gtest/gtest.h>

#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "testutil.h"

// Textures of the loading pictures' size (8 x 8): the render targets have the window's.
static int pictureTextures() {
    int count = 0;
    for (int id = 0; id < tex_number; id++)
        if (tex_array[id] && tex_array[id]->width == 8 && tex_array[id]->height == 8) count++;
    return count;
}

TEST(Loading, PicturesAreDecodedOnceAtStartUp) {
    const struct {
        const char *name;
        const char *window;
        float drawnAt;
    } rows[] = {
        {"window at the start: also a queued section", "start 0\nend 10\n", 1.0f},
        {"window later", "start 50\nend 60\n", 55.0f},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        int before = pictureTextures();
        fixture_prepare("", fixture_loadingSection(row.window));
        EXPECT_EQ(pictureTextures() - before, 2);
        // the section draws the pictures it decoded: the front one (green) over the back one
        // (blue) as far as the progress reached
        const DemoSystem &d = demoSystem;
        float p = (float)d.loadedCount / (d.typesToLoad + d.sectionsToLoad);
        std::vector<unsigned char> rgb = fixture_frameAt(row.drawnAt, 0.0f);
        Pixel seen = test_pixel(rgb, 128, 64);
        EXPECT_EQ(seen.r, 0);
        EXPECT_NEAR(seen.g, 255 * p, 2);
        EXPECT_NEAR(seen.b, 255 * (1 - p), 2);
    }
}
