// 3DS reader: small chunk files written here, read back field by field; damaged files end in the
// loader's message and never hang; files written by lib3ds and the generator's models agree with lib3ds.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include "gfx/texture.h"
#include "testutil.h"
#include "toolkit/model.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StrEq;

// ---------------------------------------------------------------------------------------------
// A tiny chunk writer
// ---------------------------------------------------------------------------------------------

static std::string u16(unsigned v) { return test_le(v, 2); }
static std::string u32(unsigned v) { return test_le(v, 4); }

// The terminator is added as a one-character std::string because appending the literal "\0" would
// add nothing: it converts as an empty C string. The reader finds the end of a name by this byte,
// so leaving it out is how the damaged rows make an unterminated name.
static std::string str(const std::string &s) {
    return s + std::string(1, '\0');
}

// A header whose length says what the test wants, whatever follows.
static std::string header(unsigned id, unsigned length) {
    // Six bytes: two of id, four of length. The length counts these six bytes too, so 6 describes
    // an empty chunk and anything below 6 is impossible. Use test_chunk where the length should
    // match the body.
    return u16(id) + u32(length);
}

// The list takes flat x, y, z triples in the file's axes, and the count is the number of floats
// divided by 3. Six floats give a count of 2 followed by 24 bytes. Pass whole triples, or the
// count no longer matches the data.
static std::string vertexList(const std::vector<float> &xyz) {
    std::string body = u16((unsigned)xyz.size() / 3);
    for (float f : xyz) body += test_f32(f);
    return test_chunk(0x4110, body);
}

// extra: the face list's own sub-chunks (material lists, smoothing groups)
static std::string faceList(const std::vector<unsigned> &abc, const std::string &extra = "") {
    // The size must be a multiple of 3, since the loop below reads abc[i + 1] and abc[i + 2]
    // without a check. Indices are not compared with any vertex list, which lets the damaged rows
    // write bad ones.
    std::string body = u16((unsigned)abc.size() / 3);
    // A face takes four 16-bit words, 8 bytes: three indices and a flags word, here 7 throughout.
    for (size_t i = 0; i < abc.size(); i += 3)
        body += u16(abc[i]) + u16(abc[i + 1]) + u16(abc[i + 2]) + u16(7);
    // The extra chunks follow the last face inside the same chunk, so the length of the face list
    // covers them and the reader meets them as its children.
    return test_chunk(0x4120, body + extra);
}

// The numbers in faces are positions in the enclosing face list, counted from 0, in any order. For
// "red" and {0} the body is 4 + 2 + 2 = 8 bytes. The result belongs in the extra argument of
// faceList; placed before the face list it is one of the damaged cases.
static std::string faceMaterials(const std::string &name, const std::vector<unsigned> &faces) {
    std::string body = str(name) + u16((unsigned)faces.size());
    for (unsigned f : faces) body += u16(f);
    return test_chunk(0x4130, body);
}

// The name stands bare at the start of the object's body, with no chunk of its own, so the reader
// has to consume it through its terminator before it can find the mesh chunk behind it.
static std::string object(const std::string &name, const std::string &mesh) {
    return test_chunk(0x4000, str(name) + test_chunk(0x4100, mesh));
}

// Unlike an object's name, a material's name has its own chunk. The body holds the remaining
// property chunks, already encoded, and may be empty to test the defaults.
static std::string material(const std::string &name, const std::string &body) {
    return test_chunk(0xAFFF, test_chunk(0xA000, str(name)) + body);
}

// The outer id says which colour of the material is set, the inner 0x0011 that it comes as three
// bytes. The reader scales these by 1/255, so 255 reads back as 1 and 128 as 128/255.
static std::string byteColor(unsigned id, unsigned r, unsigned g, unsigned b) {
    return test_chunk(id, test_chunk(0x0011, test_le(r, 1) + test_le(g, 1) + test_le(b, 1)));
}

// Materials and objects go in the editor chunk in the order given, which matters because face
// lists look materials up while reading. What is passed as after stands beside the editor chunk,
// still inside the main chunk, where keyframer data belongs.
static std::string file3ds(const std::string &editor, const std::string &after = "") {
    return test_chunk(0x4D4D, test_chunk(0x0002, u32(3)) + test_chunk(0x3D3D, editor) + after);
}

// The single triangle (0,0,0) (1,0,0) (0,1,0) of the file's axes.
static std::string triangle(const std::string &name, const std::string &faceExtra = "") {
    // One face on three vertices, so 0 is the sole valid entry for a material list passed as
    // faceExtra, and 2 the highest valid vertex index.
    return object(name, vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0}) + faceList({0, 1, 2}, faceExtra));
}

// The folder is created on the first call and kept in a static, so the tests of one process share
// it. The trailing slash lets callers append a file name directly.
static const std::string &scratch() {
    static std::string dir = test_tempDir(false) + "/";
    return dir;
}

// A second call with the default name overwrites the first file. That is harmless to a test that
// has loaded its scene already, but files needed side by side must get different names.
static Scene3ds *load(const std::string &bytes, const char *name = "m.3ds") {
    test_writeFile(scratch() + name, bytes);
    return model_load(scratch().c_str(), name);
}

// The tolerance is relative, a few units in the last place, so this suits values that are copied
// or divided once. Turning the axes negates y, which makes a 0 into -0; the two compare equal.
static void expectVec(const float *v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], z);
}

// ---------------------------------------------------------------------------------------------
// Well-formed files
// ---------------------------------------------------------------------------------------------

TEST(Model3dsRead, MeshListsInEngineAxes) {
    // The mesh has two vertices, so index 1 is the highest allowed, and the face uses it twice: a
    // face without area must still be read as written. Chunks to be skipped or read into a plain
    // field stand around the lists, so a wrong skip would shift what follows.
    std::string mesh = vertexList({1, 2, 3, -4, 5, -6}) +
                       test_chunk(0x4140, u16(2) + test_f32(0.25f) + test_f32(0.5f) + test_f32(1) + test_f32(-2)) +
                       test_chunk(0x4160, std::string(48, '\0')) +     // local axes: skipped
                       test_chunk(0x4120, u16(1) + u16(1) + u16(0) + u16(1) + u16(0x1234)) +
                       test_chunk(0x4165, test_le(9, 1));
    Scene3ds *scene = load(file3ds(object("thing", mesh)));
    ASSERT_EQ(scene->objectCount, 1);
    const MeshObj &obj = scene->objects[0];
    EXPECT_STREQ(obj.name, "thing");
    ASSERT_EQ(obj.vertexCount, 2);
    // The file's z becomes the engine's y, and the file's y becomes the engine's z with its sign
    // turned: (1, 2, 3) gives (1, 3, -2), and (-4, 5, -6) below gives (-4, -6, -5).
    expectVec(obj.vertices[0].position, 1, 3, -2);
    expectVec(obj.vertices[1].position, -4, -6, -5);
    ASSERT_EQ(obj.texCoordCount, 2);
    EXPECT_EQ(obj.texCoords[0].u, 0.25f);
    EXPECT_EQ(obj.texCoords[0].v, 0.5f);
    EXPECT_EQ(obj.texCoords[1].u, 1.0f);
    EXPECT_EQ(obj.texCoords[1].v, -2.0f);
    ASSERT_EQ(obj.faceCount, 1);
    EXPECT_EQ(obj.faces[0].indices[0], 1);
    EXPECT_EQ(obj.faces[0].indices[1], 0);
    EXPECT_EQ(obj.faces[0].indices[2], 1);
    EXPECT_EQ(obj.faces[0].flags, 0x1234);
    EXPECT_EQ(obj.faces[0].material, nullptr);
    EXPECT_EQ(obj.color, 9);
    EXPECT_EQ(scene->materials, nullptr);
    // Besides returning the scene, model_load leaves it in the global Scene.
    EXPECT_EQ(Scene, scene);
}

TEST(Model3dsRead, MaterialFields) {
    // The colours come in different encodings on purpose: bytes for ambient, floats for diffuse,
    // and two byte variants for specular. The percentages likewise come once as an integer and
    // once as a float.
    std::string body = byteColor(0xA010, 255, 128, 0) +
                       test_chunk(0xA020, test_chunk(0x0010, test_f32(0.5f) + test_f32(2) + test_f32(-1))) +
                       // the gamma-corrected variant after the plain one wins
                       test_chunk(0xA030, test_chunk(0x0011, test_le(255, 1) + test_le(255, 1) + test_le(255, 1)) +
                                         test_chunk(0x0012, test_le(0, 1) + test_le(51, 1) + test_le(102, 1))) +
                       test_chunk(0xA040, test_chunk(0x0030, u16(45))) +
                       test_chunk(0xA041, test_chunk(0x0031, test_f32(45.0f))) +
                       test_chunk(0xA050, test_chunk(0x0099, u16(7))) +      // no percentage inside: 0
                       test_chunk(0xA081, "") +
                       test_chunk(0xA100, u16(3));                       // shading: skipped
    Scene3ds *scene = load(file3ds(material("metal", body)));
    const Material *m = scene->materials;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->prev, nullptr);
    EXPECT_STREQ(m->name, "metal");
    EXPECT_STREQ(m->mapName, "");
    // No map block was read, so the texture index is -1; 0 would be a real texture.
    EXPECT_EQ(m->texture, -1);
    expectVec(m->ambient, 1, 128 / 255.0f, 0);
    // Float colours are kept as they stand, neither scaled nor clamped to 0..1, hence the 2 and
    // the -1.
    expectVec(m->diffuse, 0.5f, 2, -1);
    // From the bytes 0, 51 and 102 of the second variant: 51 / 255 = 0.2 and 102 / 255 = 0.4. Had
    // the first variant won, this would be white.
    expectVec(m->specular, 0, 0.2f, 0.4f);
    // An integer percentage is divided by 100, so 45 becomes 0.45, while the float one below is
    // stored undivided as 45. Code that uses these fields cannot assume one scale for both.
    EXPECT_FLOAT_EQ(m->shininess, 0.45f);
    EXPECT_FLOAT_EQ(m->shinStrength, 45.0f);
    EXPECT_EQ(m->transparency, 0.0f);
    // The chunk has no body; its mere presence sets the flag.
    EXPECT_EQ(m->twoSided, 1);
}

TEST(Model3dsRead, MaterialDefaultsAndColourWithoutColour) {
    Scene3ds *scene = load(file3ds(material("plain", "") + material("odd", test_chunk(0xA020, test_chunk(0x0025, test_le(1, 1))))));
    // A material is put at the head of the list as it is read, so the last one in the file comes
    // first: "odd", then "plain".
    const Material *odd = scene->materials;
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(odd->next, nullptr);
    EXPECT_STREQ(odd->name, "odd");
    expectVec(odd->diffuse, 0, 0, 0);   // a colour chunk always replaces, black without a colour
    const Material *plain = odd->next;
    EXPECT_STREQ(plain->name, "plain");
    EXPECT_EQ(plain->prev, odd);
    EXPECT_EQ(plain->texture, -1);
    expectVec(plain->ambient, 0, 0, 0);
    // With no colour chunk at all the default stays: white diffuse, against black ambient and
    // specular. "odd" above had a chunk without a usable colour and lost that default.
    expectVec(plain->diffuse, 1, 1, 1);
    expectVec(plain->specular, 0, 0, 0);
    EXPECT_EQ(plain->shininess, 1.0f);
    EXPECT_EQ(plain->shinStrength, 0.0f);
    EXPECT_EQ(plain->twoSided, 0);
    EXPECT_EQ(plain->uScale, 1.0f);
    EXPECT_EQ(plain->vScale, 1.0f);
    EXPECT_EQ(plain->uOffset, 0.0f);
}

TEST(Model3dsRead, FaceMaterialLists) {
    // Two materials are called "red", the first red and the second green, so the colour tells
    // which of them a lookup by name returned.
    std::string mats = material("red", byteColor(0xA020, 255, 0, 0)) +
                       material("blue", byteColor(0xA020, 0, 0, 255)) +
                       material("red", byteColor(0xA020, 0, 255, 0));    // same name, read later
    // Four faces, with entries that are deliberately not in ascending order: the "blue" list names
    // face 3 before face 1. Face 2 is named just by "Blue", which matches no material.
    std::string mesh = vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +
                       faceList({0, 1, 2, 1, 3, 2, 0, 1, 3, 0, 2, 3},
                                faceMaterials("red", {0}) + faceMaterials("blue", {3, 1}) +
                                    faceMaterials("Blue", {2}) +          // names are case-sensitive
                                    test_chunk(0x4150, u32(1) + u32(1) + u32(1) + u32(1)));
    // a list read before its material block finds nothing
    std::string early = object("early", vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                            faceList({0, 1, 2}, faceMaterials("late", {0})));
    // Order is the point here: "early" refers to "late", which stands at the very end of the file,
    // while "quad" comes after the materials it names.
    Scene3ds *scene = load(file3ds(early + mats + object("quad", mesh) + material("late", "")));
    ASSERT_EQ(scene->objectCount, 2);
    EXPECT_EQ(scene->objects[0].faces[0].material, nullptr);
    const MeshObj &quad = scene->objects[1];
    ASSERT_EQ(quad.faceCount, 4);
    ASSERT_NE(quad.faces[0].material, nullptr);
    EXPECT_STREQ(quad.faces[0].material->name, "red");
    // Green, so the later "red" won: the search starts at the head of the list, where the newest
    // material is.
    expectVec(quad.faces[0].material->diffuse, 0, 1, 0);
    ASSERT_NE(quad.faces[1].material, nullptr);
    EXPECT_STREQ(quad.faces[1].material->name, "blue");
    // The same pointer, not an equal copy: faces refer to the material in the scene's list.
    EXPECT_EQ(quad.faces[3].material, quad.faces[1].material);
    EXPECT_EQ(quad.faces[2].material, nullptr);
}

TEST(Model3dsRead, LongNameKeepsItsFirst63Characters) {
    std::string name70(70, 'n');
    // Cycling letters make a wrong cut visible, which 70 equal characters would not. The last one
    // kept, number 62 counted from 0, is 'k', since 62 % 26 = 10.
    for (int i = 0; i < 70; i++) name70[i] = (char)('a' + i % 26);
    // the rest of the name is still read: the mesh after it is found
    Scene3ds *scene = load(file3ds(triangle(name70) + material(name70, "")));
    ASSERT_EQ(scene->objectCount, 1);
    EXPECT_EQ(std::string(scene->objects[0].name), name70.substr(0, 63));
    EXPECT_EQ(scene->objects[0].faceCount, 1);
    EXPECT_EQ(std::string(scene->materials->name), name70.substr(0, 63));
}

TEST(Model3dsRead, CamerasLightsAndKeyframerLeaveOnlyEmptyObjects) {
    // Read as chunks, these bytes of 1 would be id 0x0101 with length 0x01010101, far beyond the
    // parent. A reader that went down into the camera instead of skipping it would therefore end
    // in the load error.
    std::string camera = test_chunk(0x4000, str("cam") + test_chunk(0x4700, std::string(32, '\1')));
    std::string light = test_chunk(0x4000, str("lamp") + test_chunk(0x4600, test_f32(1) + test_f32(2) + test_f32(3) +
                                                                      test_chunk(0x4610, test_f32(0))));
    // The keyframer names "box" a second time. That must not add an object, so the count below
    // stays at 3.
    std::string keyframer = test_chunk(0xB000, test_chunk(0xB00A, u16(5) + str("MAXSCENE") + u32(100)) +
                                              test_chunk(0xB002, test_chunk(0xB010, str("box") + u32(0))));
    Scene3ds *scene = load(file3ds(camera + triangle("box") + light, keyframer));
    ASSERT_EQ(scene->objectCount, 3);
    // Objects keep the order of the file, unlike materials, which are listed newest first.
    const char *names[] = {"cam", "box", "lamp"};
    for (int i = 0; i < 3; i++) {
        const MeshObj &obj = scene->objects[i];
        EXPECT_STREQ(obj.name, names[i]);
        if (i == 1) continue;
        EXPECT_EQ(obj.vertexCount, 0);
        EXPECT_EQ(obj.faceCount, 0);
        EXPECT_EQ(obj.texCoordCount, 0);
    }
    EXPECT_EQ(scene->objects[1].faceCount, 1);
    EXPECT_EQ(scene->materials, nullptr);
}

TEST(Model3dsRead, MapLoadsFromTheModelFolder) {
    test_tempDir(true);
    // Width and height differ so that swapping them would show in the checks below.
    test_writePicture("data/models/WOOD.JPG", 3, 5, 200, 100, 50);
    std::string map = test_chunk(0xA200, test_chunk(0x0030, u16(100)) + test_chunk(0xA300, str("WOOD.JPG")) +
                                        test_chunk(0xA351, u16(0x10)) + test_chunk(0xA354, test_f32(2)) +
                                        test_chunk(0xA356, test_f32(3)) + test_chunk(0xA358, test_f32(0.5f)) +
                                        test_chunk(0xA35A, test_f32(0.25f)) + test_chunk(0xA35C, test_f32(90)));
    test_writeFile("data/models/m.3ds", file3ds(material("wood", map) + triangle("box")));
    Scene3ds *scene = model_load("data/models/", "m.3ds");
    const Material *m = scene->materials;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->mapName, "WOOD.JPG");
    // An index into tex_array, so it must lie in 0..tex_number - 1 before it is used on the next
    // lines.
    ASSERT_GE(m->texture, 0);
    ASSERT_LT(m->texture, tex_number);
    EXPECT_EQ(tex_array[m->texture]->width, 3);
    EXPECT_EQ(tex_array[m->texture]->height, 5);
    EXPECT_EQ(m->mapTiling, 0x10);
    EXPECT_EQ(m->uScale, 2.0f);
    EXPECT_EQ(m->vScale, 3.0f);
    EXPECT_EQ(m->uOffset, 0.5f);
    EXPECT_EQ(m->vOffset, 0.25f);
    EXPECT_EQ(m->mapRotation, 90.0f);

    // the path in the texture manager's message is the folder joined with the map name
    test_writeFile("data/models/n.3ds",
                   file3ds(material("x", test_chunk(0xA200, test_chunk(0xA300, str("none.tga"))))));
    // The failing load ends the process, so it runs in a child process. Just the start of the
    // message is compared, which leaves the stated reason after the colon open.
    EXPECT_EXIT(model_load("data/models/", "n.3ds"), ExitedWithCode(255),
                ::testing::StartsWith("Error loading texture data/models/none.tga: "));
}

TEST(Model3dsLoad, MapNamesDifferingOnlyInCase) {
    // models made where case does not count name their maps as they please
    struct Row {
        // The model asks for IMAGE1.JPG in each row, and the widths differ within a row, so the
        // width of the loaded texture tells which file was taken. An exact match beats one in
        // other case; two inexact matches are ambiguous and count as missing.
        const char *name;
        std::vector<std::pair<const char *, int>> pictures;     // in the model's folder: name, width
        int width;              // of the map loaded; 0: none is taken
    } rows[] = {
        {"the map in other case", {{"image1.jpg", 4}}, 4},
        {"the exact name first", {{"image1.jpg", 4}, {"IMAGE1.JPG", 6}}, 6},
        {"two that differ only in case", {{"image1.jpg", 4}, {"Image1.jpg", 6}}, 0},
        {"none in any case", {{"image2.jpg", 4}}, 0},
    };
    // The inspector is expected in the same folder as the player: everything before the last
    // slash, then its own name.
    std::string player = ZELBAR_BIN, inspector = player.substr(0, player.rfind('/')) + "/zelbar_model";
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Rows must not see each other's pictures: an image1.jpg left from an earlier row would
        // turn the last row's "missing" into "found".
        test_tempDir(true);
        for (const auto &picture : r.pictures)
            test_writePicture(std::string("data/models/") + picture.first, picture.second, 2, 10, 20, 30);
        test_writeFile("data/models/m.3ds", file3ds(material("wood", test_chunk(0xA200, test_chunk(0xA300, str("IMAGE1.JPG")))) +
                                                    triangle("box")));
        std::string out;
        test_shell("'" + inspector + "' data/models/m.3ds", &out);
        // The inspector has to reach the same verdict as the loader checked below, and it prints
        // the name as the model spells it, not as the folder does.
        EXPECT_THAT(out, HasSubstr(std::string("map IMAGE1.JPG (") + (r.width ? "found" : "missing") + ")\n"));
        if (!r.width) {
            EXPECT_EXIT(model_load("data/models/", "m.3ds"), ExitedWithCode(255),
                        ::testing::StartsWith("Error loading texture data/models/IMAGE1.JPG: "));
            // Loading once more in this process would end the whole test program, so a row without
            // a usable map stops here.
            continue;
        }
        Scene3ds *scene = model_load("data/models/", "m.3ds");
        ASSERT_NE(scene->materials, nullptr);
        ASSERT_GE(scene->materials->texture, 0);
        EXPECT_EQ(tex_array[scene->materials->texture]->width, r.width);
    }
}

TEST(Model3dsRead, NestingAtTheLimitLoads) {
    // the main chunk, 61 editor chunks, the object and its mesh: 64 levels
    std::string editor = triangle("deep");
    // The 60 added here and the one file3ds writes make the 61. The vertex and face lists lie one
    // step deeper and still load, whereas the damaged row with 64 editor chunks under the main
    // chunk, 65 levels, must fail. Change the two together if the limit moves.
    for (int i = 0; i < 60; i++) editor = test_chunk(0x3D3D, editor);
    Scene3ds *scene = load(file3ds(editor));
    ASSERT_EQ(scene->objectCount, 1);
    EXPECT_EQ(scene->objects[0].faceCount, 1);
}

TEST(Model3dsLoad, FolderJoinsWithOrWithoutItsSeparator) {
    // the model and its map in a folder, and at the top for the empty folder
    struct Row {
        // Given to model_load as it stands. A separator is added just where it is needed: not
        // after a slash, and not for the empty folder, where it would turn the path into one from
        // the root.
        const char *folder;
        const char *map;        // where the map is looked for
    } rows[] = {
        {"data/models/", "data/models/WOOD.JPG"},
        {"data/models", "data/models/WOOD.JPG"},
        {"data/models//", "data/models//WOOD.JPG"},
        {"", "WOOD.JPG"},
    };
    test_tempDir(true);
    std::string model = file3ds(material("wood", test_chunk(0xA200, test_chunk(0xA300, str("WOOD.JPG")))) +
                                triangle("box"));
    // The three spellings of data/models reach the same files; the empty folder needs its own
    // copies at the top.
    for (const char *folder : {"data/models/", ""}) {
        test_writePicture(std::string(folder) + "WOOD.JPG", 3, 5, 200, 100, 50);
        test_writeFile(std::string(folder) + "m.3ds", model);
    }
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string("folder '") + r.folder + "'");
        Scene3ds *scene = model_load(r.folder, "m.3ds");
        ASSERT_EQ(scene->objectCount, 1);
        ASSERT_NE(scene->materials, nullptr);
        ASSERT_GE(scene->materials->texture, 0);
        EXPECT_EQ(tex_array[scene->materials->texture]->width, 3);
        char path[64];
        // The name is asked for in lower case, but the path comes back with the spelling on disk.
        // The longest, "data/models//WOOD.JPG", takes 22 bytes with its terminator, well within
        // the buffer.
        EXPECT_TRUE(model_mapPath(r.folder, "wood.jpg", path, sizeof path));
        EXPECT_STREQ(path, r.map);
    }
}

// The file's length from ftell's offsets, whose width is the target's: a 32-bit long holds any
// length it can report, a 64-bit one may report more than a chunk length holds.
TEST(Model3dsLength, SpanOfTheFileAsAChunkLength) {
    // The offset type is named explicitly so that both widths are tested on any target, whatever
    // its own long is.
    const int32_t max32 = INT32_MAX;
    EXPECT_EQ(model3ds_spanLength<int32_t>(0, 1), 1u);
    EXPECT_EQ(model3ds_spanLength<int32_t>(10, 1000), 990u);
    EXPECT_EQ(model3ds_spanLength<int32_t>(0, max32), (uint32_t)max32);
    // 0 means that there is no usable length. It is returned for an empty span and, on the next
    // line, for an end that lies before the start.
    EXPECT_EQ(model3ds_spanLength<int32_t>(5, 5), 0u);
    EXPECT_EQ(model3ds_spanLength<int32_t>(6, 5), 0u);
    const int64_t max = UINT32_MAX;
    EXPECT_EQ(model3ds_spanLength<int64_t>(0, 1000), 1000u);
    EXPECT_EQ(model3ds_spanLength<int64_t>(0, max - 1), (uint32_t)(max - 1));
    // The span counts, not the end offset: from 1 to UINT32_MAX is one less than UINT32_MAX and
    // still fits.
    EXPECT_EQ(model3ds_spanLength<int64_t>(1, max), (uint32_t)(max - 1));
    // UINT32_MAX itself is already refused; the largest length accepted is one less.
    EXPECT_EQ(model3ds_spanLength<int64_t>(0, max), 0u);
    // Cut to 32 bits this span would become 6, a believable chunk length, so it has to be refused
    // before the conversion.
    EXPECT_EQ(model3ds_spanLength<int64_t>(0, max + 7), 0u);
    EXPECT_EQ(model3ds_spanLength<int64_t>(9, 3), 0u);
}

TEST(Model3dsLoad, MissingFileIsNamedWithoutItsFolder) {
    std::string dir = test_tempDir(false) + "/data/m/";
    // The whole error output is compared, so the folder appearing in it, or any further line,
    // would fail the test.
    EXPECT_EXIT(model_load(dir.c_str(), "x.3d"), ExitedWithCode(255),
                StrEq("3DS: file 'x.3d' not found\n"));
}

// ---------------------------------------------------------------------------------------------
// Damaged files
// ---------------------------------------------------------------------------------------------

// levels chunks of one id, each the only child of the one before, inner in the last.
static std::string nested(unsigned id, int levels, const std::string &inner) {
    std::string s;
    // Each header covers itself, the headers after it and inner, so two levels around nothing get
    // lengths 12 and 6. Appending in order keeps 100 000 levels at 600 000 bytes written once;
    // wrapping with test_chunk level by level would copy the growing string each time, some 30 GB
    // in all.
    for (int i = 0; i < levels; i++) s += header(id, (unsigned)(6 * (levels - i) + inner.size()));
    return s + inner;
}

// The bytes are a std::string because chunk files are full of zero bytes, at which a C string
// would end.
struct DamagedRow {
    const char *name;
    std::string bytes;
};

// This has to stand before the table, whose rows cut pieces from it: globals in one source file
// are initialised from top to bottom. It is 98 bytes long with its vertex list at 38 to 81, so
// dropping the last 20 bytes ends the file 4 bytes short of that list's end.
static const std::string good = file3ds(triangle("box"));

// A row spoils one thing and keeps the rest consistent: test_chunk gives true lengths around the
// damage, header gives the false one. So the 3 bytes left over in a parent are too few for a
// 6-byte header, and index 1 in the second object would be valid in the first, which has three
// vertices. New rows should follow this, or it is unclear which check stopped the reader.
static const DamagedRow damagedRows[] = {
    {"empty file", ""},
    {"not a 3DS file", test_chunk(0x4D4C, test_chunk(0x3D3D, triangle("box")))},
    {"main chunk cut in its header", good.substr(0, 4)},
    {"main chunk shorter than its header", header(0x4D4D, 5) + std::string(10, '\0')},
    {"main chunk longer than the file", header(0x4D4D, 1000) + test_chunk(0x3D3D, triangle("box"))},
    {"file cut inside the vertex list", good.substr(0, good.size() - 20)},
    {"child of length 0", test_chunk(0x4D4D, header(0x3D3D, 0) + std::string(20, '\0'))},
    {"child shorter than its header", test_chunk(0x4D4D, test_chunk(0x3D3D, header(0x1234, 3) + "abc"))},
    {"parent ends 3 bytes after its last child", test_chunk(0x4D4D, test_chunk(0x3D3D, triangle("box") + "abc"))},
    {"object overruns the editor chunk",
     test_chunk(0x4D4D, header(0x3D3D, 6 + 20) + header(0x4000, 200) + str("box") + std::string(40, '\0'))},
    {"unknown chunk skipped past its parent",
     test_chunk(0x4D4D, test_chunk(0x3D3D, header(0x1234, 1000)) + std::string(2000, '\0'))},
    {"chunk length 0xffffffff", test_chunk(0x4D4D, test_chunk(0x3D3D, header(0x4000, 0xffffffffu) + "box"))},
    {"vertex count beyond its chunk",
     file3ds(object("box", test_chunk(0x4110, u16(1000) + test_f32(1) + test_f32(2) + test_f32(3))))},
    {"face count beyond its chunk", file3ds(object("box", test_chunk(0x4120, u16(50) + u16(0))))},
    {"texture coordinate count beyond its chunk",
     file3ds(object("box", test_chunk(0x4140, u16(9) + test_f32(0) + test_f32(1))))},
    {"object name without terminator", file3ds(test_chunk(0x4000, "box"))},
    {"material name without terminator", file3ds(test_chunk(0xAFFF, test_chunk(0xA000, "red")))},
    {"map name without terminator", file3ds(test_chunk(0xAFFF, test_chunk(0xA200, test_chunk(0xA300, "a.tga"))))},
    {"face material name without terminator", file3ds(triangle("box", test_chunk(0x4130, "red")))},
    {"face index beyond the vertex list",
     file3ds(object("box", vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0}) + faceList({0, 1, 3})))},
    {"face index in a second object beyond its own vertices",
     file3ds(triangle("a") + object("b", vertexList({0, 0, 0}) + faceList({0, 0, 1})))},
    {"face without any vertex list", file3ds(object("box", faceList({0, 0, 0})))},
    {"face material entry beyond the face list",
     file3ds(material("red", "") + triangle("box", faceMaterials("red", {1})))},
    {"face material entry 0xffff", file3ds(material("red", "") + triangle("box", faceMaterials("red", {0xffff})))},
    {"face material list before the face list",
     file3ds(material("red", "") +
             object("box", faceMaterials("red", {0}) + vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                               faceList({0, 1, 2})))},
    {"face material count beyond its chunk",
     file3ds(triangle("box", test_chunk(0x4130, str("red") + u16(40) + u16(0))))},
    {"colour sub-chunk cut short", file3ds(test_chunk(0xAFFF, test_chunk(0xA020, test_chunk(0x0010, test_f32(1)))))},
    {"percentage sub-chunk cut short", file3ds(test_chunk(0xAFFF, test_chunk(0xA040, test_chunk(0x0030, test_le(1, 1)))))},
    {"editor chunks nested 65 levels", test_chunk(0x4D4D, nested(0x3D3D, 64, ""))},
    {"triangle meshes nested 100 000 levels", file3ds(test_chunk(0x4000, str("x") + nested(0x4100, 100000, "")))},
    {"texture map blocks nested 70 levels", file3ds(test_chunk(0xAFFF, nested(0xA200, 70, "")))},
    {"keyframer child overruns the keyframer chunk", test_chunk(0x4D4D, test_chunk(0xB000, header(0xB002, 100)) + std::string(200, '\0'))},
};

TEST(Model3dsDamaged, EndInTheLoadMessage) {
    int index = 0;
    for (const DamagedRow &row : damagedRows) {
        SCOPED_TRACE(row.name);
        // The message quotes the file name, so a separate name per row ties the message to the row
        // that caused it.
        std::string name = "damaged" + std::to_string(index++) + ".3ds";
        test_writeFile(scratch() + name, row.bytes);
        // a reader that loops is stopped by the alarm, which is not the expected exit
        EXPECT_EXIT((alarm(10), model_load(scratch().c_str(), name.c_str())), ExitedWithCode(255),
                    StrEq("3DS: error loading '" + name + "'\n"));
    }
}

// ---------------------------------------------------------------------------------------------
// Files written by other programs
// ---------------------------------------------------------------------------------------------

// lib3ds as an exporter: a mesh with a material list, texture coordinates, a camera, a light
// and the keyframer data lib3ds always writes.
TEST(Model3dsRead, FileWrittenByLib3ds) {
    // The file object takes ownership of what is inserted into it, so the single lib3ds_file_free
    // below releases the material, mesh, camera and light as well.
    Lib3dsFile *out = lib3ds_file_new();
    Lib3dsMaterial *mat = lib3ds_material_new();
    strcpy(mat->name, "paint");
    mat->diffuse[0] = 0.2f;
    mat->diffuse[1] = 0.4f;
    mat->diffuse[2] = 0.6f;
    mat->shininess = 0.3f;
    lib3ds_file_insert_material(out, mat);
    Lib3dsMesh *mesh = lib3ds_mesh_new("slab");
    lib3ds_mesh_new_point_list(mesh, 4);
    lib3ds_mesh_new_texel_list(mesh, 4);
    // The coordinates are in the file's axes, and y and z differ in the last two points so that a
    // missing swap or sign would show.
    const float points[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 1}, {0, 3, 1}};
    for (int i = 0; i < 4; i++) {
        memcpy(mesh->pointL[i].pos, points[i], sizeof points[i]);
        mesh->texelL[i][0] = i * 0.25f;
        mesh->texelL[i][1] = 1.0f - i * 0.25f;
    }
    lib3ds_mesh_new_face_list(mesh, 2);
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; f++) {
        for (int k = 0; k < 3; k++) mesh->faceL[f].points[k] = (Lib3dsWord)faces[f][k];
        // Face 0 keeps its empty name, so the file has one face with a material and one without.
        if (f == 1) strcpy(mesh->faceL[f].material, "paint");
    }
    lib3ds_file_insert_mesh(out, mesh);
    Lib3dsCamera *camera = lib3ds_camera_new("eye");
    camera->position[1] = -10;
    lib3ds_file_insert_camera(out, camera);
    Lib3dsLight *light = lib3ds_light_new("sun");
    light->position[2] = 10;
    lib3ds_file_insert_light(out, light);
    std::string path = scratch() + "lib3ds.3ds";
    ASSERT_TRUE(lib3ds_file_save(out, path.c_str()));
    lib3ds_file_free(out);

    Scene3ds *scene = model_load(scratch().c_str(), "lib3ds.3ds");
    ASSERT_NE(scene->materials, nullptr);
    EXPECT_STREQ(scene->materials->name, "paint");
    expectVec(scene->materials->diffuse, 0.2f, 0.4f, 0.6f);
    // The mesh is looked up by name, so the test does not depend on the order in which lib3ds
    // writes objects.
    const MeshObj *slab = nullptr;
    int empty = 0;
    for (int i = 0; i < scene->objectCount; i++) {
        if (!strcmp(scene->objects[i].name, "slab")) slab = &scene->objects[i];
        else if (scene->objects[i].faceCount == 0 && scene->objects[i].vertexCount == 0) empty++;
    }
    EXPECT_EQ(empty, 2);    // the camera and the light
    ASSERT_NE(slab, nullptr);
    ASSERT_EQ(slab->vertexCount, 4);
    ASSERT_EQ(slab->texCoordCount, 4);
    ASSERT_EQ(slab->faceCount, 2);
    for (int i = 0; i < 4; i++) {
        // The same turn of axes as in the files written by hand: (2, 3, 1) becomes (2, 1, -3).
        expectVec(slab->vertices[i].position, points[i][0], points[i][2], -points[i][1]);
        EXPECT_FLOAT_EQ(slab->texCoords[i].u, i * 0.25f);
        EXPECT_FLOAT_EQ(slab->texCoords[i].v, 1.0f - i * 0.25f);
    }
    for (int f = 0; f < 2; f++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(slab->faces[f].indices[k], faces[f][k]);
    EXPECT_EQ(slab->faces[0].material, nullptr);
    EXPECT_EQ(slab->faces[1].material, scene->materials);
}

// This relies on ZELBAR_BIN containing a slash. Without one, rfind returns npos and substr keeps
// the whole name, so the suffix would be appended to the player's own path.
static std::string generatorPath() {
    std::string player = ZELBAR_BIN;
    return player.substr(0, player.rfind('/')) + "/zelbar_assets";
}

// The production's models, generated once per build folder, read by both readers.
TEST(Model3dsRead, ProductionModelsAgreeWithLib3ds) {
    std::string gen = generatorPath(), out;
    std::string dir = gen.substr(0, gen.rfind('/')) + "/test-model3ds-demo";
    // The models are kept while script.txt is newer than the generator. If it is older or absent
    // the test fails, and the folder is removed first so that nothing from an earlier run remains.
    std::string fresh = "[ '" + dir + "/data/script.txt' -nt '" + gen + "' ] || { rm -rf '" + dir +
                        "' && '" + gen + "' '" + dir + "'; }";
    // Test processes running in parallel wait here for one another, and those that come later find
    // the folder fresh. The lock file lies beside the folder, not in it, because the command may
    // delete the folder. Error output goes into out, to be shown on failure.
    ASSERT_EQ(test_shell("flock '" + dir + ".lock' sh -c \"" + fresh + "\" 2>&1", &out), 0) << out;

    const char *models[][2] = {{"gears/models/", "gear1.3d"},
                               {"gears/models/", "gear2.3d"},
                               {"gears/models/", "gear3.3d"},
                               {"meditation/models/", "meditation.3d"}};
    for (const auto &model : models) {
        SCOPED_TRACE(model[1]);
        std::string folder = dir + "/data/" + model[0];
        Lib3dsFile *ref = lib3ds_file_load((folder + model[1]).c_str());
        ASSERT_NE(ref, nullptr);
        Scene3ds *scene = model_load(folder.c_str(), model[1]);
        // lib3ds keeps its meshes sorted by name: pair them by name
        int meshes = 0;
        for (Lib3dsMesh *mesh = ref->meshes; mesh; mesh = mesh->next, meshes++) {
            // If no object matches, i ends at objectCount, which the check after the loop catches
            // before the index is used.
            int i = 0;
            while (i < scene->objectCount && strcmp(scene->objects[i].name, mesh->name) != 0) i++;
            ASSERT_LT(i, scene->objectCount) << mesh->name;
            const MeshObj &obj = scene->objects[i];
            // These must stop the test on a mismatch, since the loops below index both readers'
            // arrays by our counts.
            ASSERT_EQ(obj.vertexCount, (int)mesh->points);
            ASSERT_EQ(obj.faceCount, (int)mesh->faces);
            EXPECT_EQ(obj.texCoordCount, (int)mesh->texels);
            for (int v = 0; v < obj.vertexCount; v++) {
                const float *p = mesh->pointL[v].pos;
                const float *q = obj.vertices[v].position;
                // Exact comparison is right here: both readers take the same stored floats, and
                // swapping or negating them does not round.
                ASSERT_TRUE(q[0] == p[0] && q[1] == p[2] && q[2] == -p[1]) << "vertex " << v;
            }
            for (int f = 0; f < obj.faceCount; f++) {
                for (int k = 0; k < 3; k++) ASSERT_EQ(obj.faces[f].indices[k], mesh->faceL[f].points[k]);
                const char *expected = mesh->faceL[f].material;
                // The two readers mark a face without a material differently: lib3ds by an empty
                // name, ours by a null pointer.
                if (expected[0]) {
                    ASSERT_NE(obj.faces[f].material, nullptr) << "face " << f;
                    ASSERT_STREQ(obj.faces[f].material->name, expected);
                } else {
                    ASSERT_EQ(obj.faces[f].material, nullptr) << "face " << f;
                }
            }
        }
        // With each mesh already paired by name, equal counts show that our reader added no object
        // of its own. A model with a camera or light would fail here, since those leave empty
        // objects.
        EXPECT_EQ(meshes, scene->objectCount);
        // Not earlier: p and expected point into this data.
        lib3ds_file_free(ref);
    }
}
