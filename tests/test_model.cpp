// Model toolkit: face and vertex normals on small meshes, and every drawing routine on real
// pixels and GL state in a real GL window (under Xvfb).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <GL/gl.h>

#include "base/arena.h"
#include "gfx/texture.h"
#include "testutil.h"
#include "toolkit/model.h"

// ---------------------------------------------------------------------------------------------
// Scenes built in memory: one object per call, faces given as index triples
// ---------------------------------------------------------------------------------------------

struct TestMesh {
    std::vector<float> positions;           // x, y, z per vertex, engine axes
    std::vector<unsigned short> indices;    // three per face
    std::vector<Material *> materials;      // per face, may be none; empty: all none
    std::vector<float> texCoords;           // u, v per vertex, may be fewer than the vertices
};

static TestMesh plain(std::vector<float> positions, std::vector<unsigned short> indices) {
    TestMesh m;
    m.positions = positions;
    m.indices = indices;
    return m;
}

// Built as the reader builds it, so the reader's release takes it back.
static Scene3ds *makeScene(const std::vector<TestMesh> &meshes) {
    Scene3ds *scene = (Scene3ds *)arena_calloc(1, sizeof(Scene3ds));
    scene->objectCount = (int)meshes.size();
    scene->objects = (MeshObj *)arena_calloc(meshes.size(), sizeof(MeshObj));
    for (size_t o = 0; o < meshes.size(); o++) {
        const TestMesh &m = meshes[o];
        MeshObj *obj = &scene->objects[o];
        obj->vertexCount = (int)m.positions.size() / 3;
        obj->vertices = (MeshVertex *)arena_calloc(obj->vertexCount + 1, sizeof(MeshVertex));
        for (int v = 0; v < obj->vertexCount; v++)
            memcpy(obj->vertices[v].position, &m.positions[3 * v], 3 * sizeof(float));
        obj->faceCount = (int)m.indices.size() / 3;
        obj->faces = (MeshFace *)arena_calloc(obj->faceCount + 1, sizeof(MeshFace));
        for (int f = 0; f < obj->faceCount; f++) {
            memcpy(obj->faces[f].indices, &m.indices[3 * f], 3 * sizeof(unsigned short));
            if (!m.materials.empty()) obj->faces[f].material = m.materials[f];
        }
        obj->texCoordCount = (int)m.texCoords.size() / 2;
        obj->texCoords = (MeshTexCoord *)arena_calloc(obj->texCoordCount + 1, sizeof(MeshTexCoord));
        if (!m.texCoords.empty()) memcpy(obj->texCoords, m.texCoords.data(), m.texCoords.size() * sizeof(float));
    }
    return scene;
}

static void expectVec(const float *v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Normals
// ---------------------------------------------------------------------------------------------

TEST(ModelNormals, SingleTriangleFacesTheViewer) {
    Scene3ds *scene = makeScene({plain({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    calculateNormals(scene);
    const MeshObj &obj = scene->objects[0];
    expectVec(obj.faces[0].normal, 0, 0, 1);
    for (int v = 0; v < 3; v++) {
        expectVec(obj.vertices[v].normal, 0, 0, 1);
        EXPECT_EQ(obj.vertices[v].shared, 1.0f);
    }
    HFree3dsScene(scene);
}

TEST(ModelNormals, SharedVertexAveragesWithoutNormalising) {
    // faces (0,1,2) facing +z and (0,3,1) facing +y share vertices 0 and 1; vertex 4 is unused
    Scene3ds *scene = makeScene(
        {plain({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}, {0, 1, 2, 0, 3, 1})});
    calculateNormals(scene);
    const MeshObj &obj = scene->objects[0];
    expectVec(obj.faces[0].normal, 0, 0, 1);
    expectVec(obj.faces[1].normal, 0, 1, 0);
    for (int v : {0, 1}) {
        expectVec(obj.vertices[v].normal, 0, 0.5f, 0.5f);
        EXPECT_EQ(obj.vertices[v].shared, 0.5f);
    }
    expectVec(obj.vertices[2].normal, 0, 0, 1);
    expectVec(obj.vertices[3].normal, 0, 1, 0);
    expectVec(obj.vertices[4].normal, 0, 0, 0);
    EXPECT_EQ(obj.vertices[4].shared, 0.0f);
    HFree3dsScene(scene);
}

TEST(ModelNormals, ZeroAreaFaceHasNoDirectionAndLeavesItsNeighboursAlone) {
    // face 1 is a line (0, 1 and the far point 3 are collinear), face 2 a point (3, 3, 3)
    Scene3ds *scene = makeScene(
        {plain({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0}, {0, 1, 2, 0, 1, 3, 3, 3, 3})});
    calculateNormals(scene);
    const MeshObj &obj = scene->objects[0];
    expectVec(obj.faces[0].normal, 0, 0, 1);
    expectVec(obj.faces[1].normal, 0, 0, 0);
    expectVec(obj.faces[2].normal, 0, 0, 0);
    for (int v = 0; v < 3; v++) {
        expectVec(obj.vertices[v].normal, 0, 0, 1);
        EXPECT_EQ(obj.vertices[v].shared, 1.0f);
    }
    // used only by faces without a direction: like an unused vertex
    expectVec(obj.vertices[3].normal, 0, 0, 0);
    EXPECT_EQ(obj.vertices[3].shared, 0.0f);
    HFree3dsScene(scene);
}

TEST(ModelNormals, TinyTriangleStillGetsAUnitNormal) {
    // its edges' cross product (0, -1e-44, 1e-44) is a denormal float
    Scene3ds *scene = makeScene({plain({0, 0, 0, 1e-22f, 0, 0, 0, 1e-22f, 1e-22f}, {0, 1, 2})});
    calculateNormals(scene);
    expectVec(scene->objects[0].faces[0].normal, 0, -(float)M_SQRT1_2, (float)M_SQRT1_2);
    HFree3dsScene(scene);
}

// ---------------------------------------------------------------------------------------------
// Drawing: a 110 x 20 pixel area, the unit square in view
// ---------------------------------------------------------------------------------------------

static const int W = 110, H = 20;

static void beginFrame() {
    static bool open = false;
    if (!open) test_openWindow(640, 480);
    open = true;
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
}

// x and y as fractions of the window.
static Pixel pixel(float x, float y) {
    return test_readPixel((int)(x * W), (int)(y * H));
}

static void expectPixel(float x, float y, int r, int g, int b) {
    Pixel p = pixel(x, y);
    EXPECT_NEAR(p.r, r, 3) << "at " << x << ", " << y;
    EXPECT_NEAR(p.g, g, 3) << "at " << x << ", " << y;
    EXPECT_NEAR(p.b, b, 3) << "at " << x << ", " << y;
}

// A 16 x 16 texture, uploaded: its outer ring one colour, the inside another (equal colours
// give a flat texture). Texture coordinate (0, 0) samples the ring even with linear filtering.
static int makeTexture(Pixel ring, Pixel inside) {
    int id = tex_new(16, 16, GL_RGB, 3);
    unsigned char *p = tex_array[id]->pixels;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool edge = x < 2 || y < 2 || x > 13 || y > 13;
            Pixel c = edge ? ring : inside;
            unsigned char *q = p + 3 * (y * 16 + x);
            q[0] = (unsigned char)c.r;
            q[1] = (unsigned char)c.g;
            q[2] = (unsigned char)c.b;
        }
    tex_properties(id, TEX_LINEAR);
    tex_upload(id);
    return id;
}

static Material *makeMaterial(float r, float g, float b, int texture = -1) {
    Material *m = (Material *)calloc(1, sizeof(Material));
    m->diffuse[0] = r;
    m->diffuse[1] = g;
    m->diffuse[2] = b;
    m->specular[0] = m->specular[1] = m->specular[2] = 0;
    m->shininess = 0.25f;
    m->texture = texture;
    return m;
}

// count faces side by side: face i the lower-left half of column i of the unit square
static TestMesh columns(int count) {
    TestMesh m;
    for (int i = 0; i < count; i++) {
        float x0 = (float)i / count, x1 = (float)(i + 1) / count;
        m.positions.insert(m.positions.end(), {x0, 0, 0, x1, 0, 0, x0, 1, 0});
        unsigned short v = (unsigned short)(3 * i);
        m.indices.insert(m.indices.end(), {v, (unsigned short)(v + 1), (unsigned short)(v + 2)});
    }
    return m;
}

// a point well inside face i of columns(count)
static float columnX(int i, int count) {
    return (i + 0.25f) / count;
}

// lighting from the viewer (light 0's default direction), white diffuse, no ambient
static void lightFromViewer() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
}

TEST(ModelDraw, EnvMapsTheBoundTextureAndSwitchesGenerationOff) {
    beginFrame();
    int tex = makeTexture({40, 160, 220}, {40, 160, 220});
    glEnable(GL_TEXTURE_2D);
    tex_bind(tex);
    // a square from (0.2, 0.2) to (0.8, 0.8) in two triangles; normals from calculateNormals
    Scene3ds *scene = makeScene({plain({0.2f, 0.2f, 0, 0.8f, 0.2f, 0, 0.8f, 0.8f, 0, 0.2f, 0.8f, 0},
                                       {0, 1, 2, 0, 2, 3})});
    calculateNormals(scene);
    render_env3ds(scene);
    expectPixel(0.5f, 0.5f, 40, 160, 220);
    expectPixel(0.25f, 0.75f, 40, 160, 220);
    expectPixel(0.1f, 0.5f, 0, 0, 0);
    expectPixel(0.9f, 0.5f, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    GLint mode[2];
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode[0]);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode[1]);
    EXPECT_EQ(mode[0], GL_SPHERE_MAP);
    EXPECT_EQ(mode[1], GL_SPHERE_MAP);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    glDisable(GL_TEXTURE_2D);
    HFree3dsScene(scene);
}

// Faces red, green, none, blue: the face without a material keeps green. Flat shading uses the
// face normal (full light), not the vertex normals, here shortened to half.
TEST(ModelDraw, FlatSetsTheMaterialWhereItChanges) {
    Material *red = makeMaterial(1, 0, 0), *green = makeMaterial(0, 1, 0), *blue = makeMaterial(0, 0, 1);
    TestMesh mesh = columns(4);
    mesh.materials = {red, green, nullptr, blue};
    Scene3ds *scene = makeScene({mesh});
    calculateNormals(scene);
    MeshObj &obj = scene->objects[0];
    for (int v = 0; v < obj.vertexCount; v++) obj.vertices[v].normal[2] = 0.5f;

    const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 255, 0}, {0, 0, 255}};
    beginFrame();
    lightFromViewer();
    render_flat3ds(scene);
    for (int i = 0; i < 4; i++) expectPixel(columnX(i, 4), 0.25f, expected[i][0], expected[i][1], expected[i][2]);
    GLfloat diffuse[4], ambient[4], specular[4], shininess;
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glGetMaterialfv(GL_BACK, GL_AMBIENT, ambient);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
    expectVec(diffuse, 0, 0, 1);
    EXPECT_EQ(diffuse[3], 1.0f);
    expectVec(ambient, 0, 0, 0);
    expectVec(specular, 0, 0, 0);
    EXPECT_FLOAT_EQ(shininess, 0.25f);
    glDisable(GL_LIGHTING);
    HFree3dsScene(scene);
    free(red);
    free(green);
    free(blue);
}

// Faces without a material draw with, and leave, the material the caller set.
TEST(ModelDraw, FlatLeavesTheMaterialAloneForFacesWithoutOne) {
    beginFrame();
    const GLfloat mine[4] = {0.3f, 0.6f, 0.9f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mine);
    Scene3ds *bare = makeScene({columns(2)});
    calculateNormals(bare);
    lightFromViewer();
    render_flat3ds(bare);
    expectPixel(columnX(0, 2), 0.25f, 77, 153, 230);
    GLfloat diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    expectVec(diffuse, 0.3f, 0.6f, 0.9f);
    glDisable(GL_LIGHTING);
    HFree3dsScene(bare);
}

// ---------------------------------------------------------------------------------------------
// Loading through a file
// ---------------------------------------------------------------------------------------------

// model_load computes the normals, in engine axes: the file's triangle in its x-y plane faces
// the engine's +y; its map is loaded, not uploaded.
TEST(ModelLoad, NormalsAtLoadAndMapLoaded) {
    std::string dir = test_tempDir(false) + "/models/";
    test_writePicture(dir + "stone.tga", 4, 4, 10, 20, 30);
    std::string verts = test_le(3, 2);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) verts += test_f32(f);
    std::string mesh = test_chunk(0x4110, verts) + test_chunk(0x4120, test_le(1, 2) + test_le(0, 2) + test_le(1, 2) + test_le(2, 2) + test_le(0, 2));
    std::string mat = test_chunk(0xAFFF, test_chunk(0xA000, std::string("stone") + '\0') +
                                        test_chunk(0xA200, test_chunk(0xA300, std::string("stone.tga") + '\0')));
    std::string editor = test_chunk(0x3D3D, mat + test_chunk(0x4000, std::string("tri") + '\0' + test_chunk(0x4100, mesh)));
    test_writeFile(dir + "tri.3ds", test_chunk(0x4D4D, editor));

    beginFrame();
    Scene3ds *scene = model_load(dir.c_str(), "tri.3ds");
    ASSERT_EQ(scene->objectCount, 1);
    expectVec(scene->objects[0].faces[0].normal, 0, 1, 0);
    expectVec(scene->objects[0].vertices[2].normal, 0, 1, 0);
    EXPECT_EQ(scene->objects[0].vertices[2].shared, 1.0f);
    int tex = scene->materials->texture;
    ASSERT_GE(tex, 0);
    EXPECT_EQ(tex_array[tex]->glName, -1);
}
