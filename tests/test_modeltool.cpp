// The model inspector, zelbar_model, on the generator's models read independently by lib3ds, on
// a model whose map is gone, and on a damaged file.
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// The folder is everything in ZELBAR_BIN before its last slash, so a player at /b/zelbar gives
// /b/zelbar_model for the name zelbar_model. The path must hold a slash: without one the whole
// string would be kept as the folder.
std::string tool(const std::string &name) {
    std::string player = ZELBAR_BIN;
    return player.substr(0, player.rfind('/')) + "/" + name;
}

// A newline ends a line rather than starting another, so "a\n\nb\n" gives "a", "" and "b". The
// empty string in the middle must survive, because the first test splits the output into blocks
// there.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // An unterminated last line runs to the end of the text; at then passes the size and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Sorted, as expectedFromLib3ds sorts its lists, so the order of objects or materials is not
// compared. Duplicates stay, so a line printed once too often still fails.
std::vector<std::string> startingWith(const std::vector<std::string> &all, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : all)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
}

// The defaults let the material line pass three values and the bounds line six; snprintf ignores
// arguments its format does not use.
std::string format(const char *fmt, double a, double b, double c, double d = 0, double e = 0, double f = 0) {
    char text[256];
    snprintf(text, sizeof text, fmt, a, b, c, d, e, f);
    return text;
}

// What the inspector should say of a model, from lib3ds's reading of it.
void expectedFromLib3ds(const std::string &path, const std::string &folder, std::vector<std::string> *objects,
                        std::vector<std::string> *materials, std::string *bounds) {
    Lib3dsFile *file = lib3ds_file_load(path.c_str());
    // A failed ASSERT returns from this helper only. The caller goes on with empty lists and stops
    // at its own check that objects is not empty.
    ASSERT_NE(file, nullptr) << path;
    // The limits start inside out, so the first vertex replaces both on each axis.
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (Lib3dsMesh *m = file->meshes; m; m = m->next) {
        objects->push_back("object " + std::string(m->name) + ": " + std::to_string(m->points) + " vertices, " +
                           std::to_string(m->faces) + " faces, " + std::to_string(m->texels) +
                           " texture coordinates");
        for (unsigned i = 0; i < m->points; i++) {
            const float *p = m->pointL[i].pos;
            // A file point (1, 2, 3) becomes (1, 3, -2). The limits have to be taken after this
            // turn, since the sign change swaps the smallest and largest on that axis.
            const float engine[3] = {p[0], p[2], -p[1]};     // the player's axes: y up
            for (int c = 0; c < 3; c++) {
                low[c] = std::min(low[c], engine[c]);
                high[c] = std::max(high[c], engine[c]);
            }
        }
    }
    for (Lib3dsMaterial *m = file->materials; m; m = m->next) {
        std::string line = "material " + std::string(m->name) +
                           format(": diffuse %.3f %.3f %.3f, ", m->diffuse[0], m->diffuse[1], m->diffuse[2]);
        std::string map = m->texture1_map.name;
        if (map.empty()) line += "no map";
        else line += "map " + map + (test_fileExists(folder + map) ? " (found)" : " (missing)");
        materials->push_back(line);
    }
    *bounds = format("bounds: x %.3f to %.3f, y %.3f to %.3f, z %.3f to %.3f (y up)", low[0], high[0], low[1],
                     high[1], low[2], high[2]);
    std::sort(objects->begin(), objects->end());
    std::sort(materials->begin(), materials->end());
    // The names were copied into strings above, so nothing in the results points into the file any
    // more.
    lib3ds_file_free(file);
}

TEST(ModelTool, DescribesTheGeneratorsModelsAsLib3dsReadsThem) {
    std::string dir = test_tempDir(false);
    ASSERT_EQ(test_shell("'" + tool("zelbar_assets") + "' '" + dir + "' >/dev/null"), 0);
    const std::vector<std::string> models = {"data/meditation/models/meditation.3d", "data/gears/models/gear1.3d",
                                             "data/models/knot.3ds"};
    // the sculpture's map is removed: listed as missing, not fatal
    ASSERT_EQ(test_shell("rm '" + dir + "/data/meditation/models/marble.jpg'"), 0);
    // Running inside the folder lets the tool take relative paths, which the test then expects
    // back unchanged as the first line of each block.
    std::string command = "cd '" + dir + "' && '" + tool("zelbar_model") + "'";
    for (const std::string &m : models) command += " " + m;
    std::string out;
    ASSERT_EQ(test_shell(command, &out), 0) << out;

    // one block per file, in the order given, separated by an empty line
    std::vector<std::string> all = lines(out);
    // Starts with one open block, and each empty line opens another: three models need exactly two
    // empty lines. An extra one, even at the end, fails the count below.
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string &l : all) {
        if (l.empty()) blocks.emplace_back();
        else blocks.back().push_back(l);
    }
    // Fatal, because the loop indexes blocks by model number.
    ASSERT_EQ(blocks.size(), models.size()) << out;
    for (size_t i = 0; i < models.size(); i++) {
        SCOPED_TRACE(models[i]);
        std::vector<std::string> objects, materials;
        std::string bounds;
        // The + 1 keeps the slash: data/gears/models/gear1.3d gives data/gears/models/ under dir.
        std::string folder = dir + "/" + models[i].substr(0, models[i].rfind('/') + 1);
        expectedFromLib3ds(dir + "/" + models[i], folder, &objects, &materials, &bounds);
        ASSERT_FALSE(objects.empty());
        EXPECT_EQ(blocks[i].front(), models[i]);
        EXPECT_EQ(startingWith(blocks[i], "object "), objects);
        EXPECT_EQ(startingWith(blocks[i], "material "), materials);
        EXPECT_EQ(blocks[i].back(), bounds);
    }
    // Makes sure the missing map really occurred; the comparisons above would also hold if no
    // model named that picture.
    EXPECT_NE(out.find("map marble.jpg (missing)"), std::string::npos) << out;
}

TEST(ModelTool, DamagedModelEndsWithThePlayersMessage) {
    std::string dir = test_tempDir(false);
    ASSERT_EQ(test_shell("'" + tool("zelbar_assets") + "' '" + dir + "' >/dev/null"), 0);
    // the first 300 bytes of a model: its chunks claim more than the file holds
    ASSERT_EQ(test_shell("head -c 300 '" + dir + "/data/models/star.3ds' > '" + dir + "/cut.3ds'"), 0);
    std::string out;
    // The message is compared whole, so 2>&1 brings in the error stream and any additional output
    // fails the test.
    int status = test_shell("cd '" + dir + "' && '" + tool("zelbar_model") + "' cut.3ds 2>&1", &out);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(out, "3DS: error loading 'cut.3ds'\n");
    status = test_shell("cd '" + dir + "' && '" + tool("zelbar_model") + "' data/models/none.3ds 2>&1", &out);
    EXPECT_EQ(status, 255);
    // The path given was data/models/none.3ds, but the message carries the file name without its
    // folder.
    EXPECT_EQ(out, "3DS: file 'none.3ds' not found\n");
}

}  // namespace
