// 3DS writer: version, editor data with materials (colours, texture map) and mesh objects
// (vertices, texture coordinates, local axes, faces with their material lists and smoothing).
#include "assets.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// A growing byte string with a stack of open chunks, whose lengths are patched on close.
struct ChunkWriter {
    // Held whole until the end, because chunk_end goes back into it to fill in lengths.
    std::string bytes;
    // Offsets of the unclosed chunks' first bytes, innermost last. They are offsets and not
    // pointers because the string moves as it grows.
    std::vector<size_t> open;
};

// Keeps the low eight bits and drops the rest, so wider writers can pass a value without masking
// it first.
static void put_u8(ChunkWriter &w, unsigned v) {
    w.bytes.push_back((char)(v & 0xff));
}

// Low byte first: 0xA010 is stored as 10 A0.
static void put_u16(ChunkWriter &w, unsigned v) {
    put_u8(w, v);
    put_u8(w, v >> 8);
}

static void put_u32(ChunkWriter &w, unsigned v) {
    put_u16(w, v & 0xffff);
    put_u16(w, v >> 16);
}

// Copies the bit pattern, not the value: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
static void put_float(ChunkWriter &w, float f) {
    unsigned v;
    memcpy(&v, &f, 4);
    put_u32(w, v);
}

// The extra byte is the terminating zero that c_str() guarantees, so an empty name still takes one
// byte.
static void put_string(ChunkWriter &w, const std::string &s) {
    w.bytes.append(s.c_str(), s.size() + 1);
}

// Writes the id and a zero length as a placeholder. Each call needs a matching chunk_end, or that
// zero stays in the file.
static void chunk_begin(ChunkWriter &w, unsigned id) {
    w.open.push_back(w.bytes.size());
    put_u16(w, id);
    put_u32(w, 0);
}

// Closes the innermost open chunk. The length counts the six header bytes and all nested chunks,
// so a chunk holding one 32-bit number gets 10. The patch starts at start + 2 to skip the id.
static void chunk_end(ChunkWriter &w) {
    size_t start = w.open.back();
    w.open.pop_back();
    unsigned length = (unsigned)(w.bytes.size() - start);
    for (int i = 0; i < 4; i++) w.bytes[start + 2 + i] = (char)((length >> (8 * i)) & 0xff);
}

// Components must lie within 0 to 1. A larger one wraps in put_u8 instead of saturating: 1.2 gives
// 306, which is stored as 50.
static void put_colour(ChunkWriter &w, unsigned id, const float c[3]) {
    chunk_begin(w, id);
    chunk_begin(w, 0x0011);
    for (int i = 0; i < 3; i++) put_u8(w, (unsigned)lrintf(c[i] * 255.0f));
    chunk_end(w);
    chunk_end(w);
}

// Stored as a whole percentage, so 0.25 becomes 25 and finer steps are rounded away.
static void put_percent(ChunkWriter &w, unsigned id, float fraction) {
    chunk_begin(w, id);
    chunk_begin(w, 0x0030);
    put_u16(w, (unsigned)lrintf(fraction * 100.0f));
    chunk_end(w);
    chunk_end(w);
}

// The name written here is what put_mesh repeats in its face lists, so two materials sharing a
// name could not be told apart.
static void put_material(ChunkWriter &w, const Material3ds &m) {
    chunk_begin(w, 0xAFFF);
    chunk_begin(w, 0xA000);
    put_string(w, m.name);
    chunk_end(w);
    put_colour(w, 0xA010, m.ambient);
    put_colour(w, 0xA020, m.diffuse);
    put_colour(w, 0xA030, m.specular);
    put_percent(w, 0xA040, m.shininess);
    put_percent(w, 0xA041, m.shinStrength);
    put_percent(w, 0xA050, 0.0f);
    if (!m.mapName.empty()) {
        chunk_begin(w, 0xA200);
        chunk_begin(w, 0x0030);         // map strength 100 %
        put_u16(w, 100);
        chunk_end(w);
        chunk_begin(w, 0xA300);
        put_string(w, m.mapName);
        chunk_end(w);
        chunk_begin(w, 0xA351);
        put_u16(w, 0);
        chunk_end(w);
        chunk_begin(w, 0xA354);
        put_float(w, 1.0f);
        chunk_end(w);
        chunk_begin(w, 0xA356);
        put_float(w, 1.0f);
        chunk_end(w);
        chunk_end(w);
    }
    chunk_end(w);
}

static void put_mesh(ChunkWriter &w, const Model &model, const Mesh &mesh) {
    size_t faceCount = mesh.faces.size() / 3;
    // Counts and indices are 16-bit in the format. The check comes before this mesh writes
    // anything, and since the file is saved only after all meshes, stopping here leaves no partial
    // model.
    if (mesh.vertices.size() > 65535 || faceCount > 65535) {
        fprintf(stderr, "zelbar_assets: mesh %s is too large for 3DS\n", mesh.name.c_str());
        exit(1);
    }
    chunk_begin(w, 0x4000);
    put_string(w, mesh.name);
    chunk_begin(w, 0x4100);

    chunk_begin(w, 0x4110);
    put_u16(w, (unsigned)mesh.vertices.size());
    for (const Vec3 &v : mesh.vertices) {
        put_float(w, v.x);
        put_float(w, v.y);
        put_float(w, v.z);
    }
    chunk_end(w);

    // The count is taken from the vertices but the data from uv, so uv must hold exactly two
    // floats per vertex or the reader loses its place.
    if (!mesh.uv.empty()) {
        chunk_begin(w, 0x4140);
        put_u16(w, (unsigned)mesh.vertices.size());
        for (float f : mesh.uv) put_float(w, f);
        chunk_end(w);
    }

    // Unit axes and a zero origin: the vertices already stand where they belong.
    chunk_begin(w, 0x4160);
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : axes) put_float(w, f);
    chunk_end(w);

    chunk_begin(w, 0x4120);
    put_u16(w, (unsigned)faceCount);
    for (size_t f = 0; f < faceCount; f++) {
        for (int i = 0; i < 3; i++) put_u16(w, mesh.faces[f * 3 + i]);
        put_u16(w, 0x0007);             // all three edges visible
    }
    // One list of face numbers per material, found by scanning all faces again. Materials this
    // mesh does not use are skipped, and a face whose index matches no material ends up in no
    // list.
    for (size_t m = 0; m < model.materials.size(); m++) {
        std::vector<unsigned> list;
        for (size_t f = 0; f < faceCount; f++)
            if (mesh.faceMaterial[f] == (int)m) list.push_back((unsigned)f);
        if (list.empty()) continue;
        chunk_begin(w, 0x4130);
        put_string(w, model.materials[m].name);
        put_u16(w, (unsigned)list.size());
        for (unsigned f : list) put_u16(w, f);
        chunk_end(w);
    }
    // One 32-bit mask per face. All faces share the same group, so shading runs smoothly across
    // shared vertices.
    chunk_begin(w, 0x4150);
    for (size_t f = 0; f < faceCount; f++) put_u32(w, 1);
    chunk_end(w);
    // The face chunk closes only now because the material lists and smoothing masks are nested in
    // it.
    chunk_end(w);

    chunk_end(w);
    chunk_end(w);
}

// Builds the whole file in memory, since outer lengths are known only once the inner chunks are
// done. Materials go before meshes, so names are defined before faces refer to them.
void model_save3ds(const Model &model, const std::string &path) {
    ChunkWriter w;
    chunk_begin(w, 0x4D4D);
    chunk_begin(w, 0x0002);
    put_u32(w, 3);
    chunk_end(w);
    chunk_begin(w, 0x3D3D);
    chunk_begin(w, 0x3D3E);
    put_u32(w, 3);
    chunk_end(w);
    for (const Material3ds &m : model.materials) put_material(w, m);
    chunk_begin(w, 0x0100);
    put_float(w, 1.0f);
    chunk_end(w);
    for (const Mesh &mesh : model.meshes) put_mesh(w, model, mesh);
    chunk_end(w);
    chunk_end(w);
    files_write(path, w.bytes);
}

// Returns the index to put in Mesh::faceMaterial. Duplicates are not merged.
int model_addMaterial(Model &model, const Material3ds &material) {
    model.materials.push_back(material);
    return (int)model.materials.size() - 1;
}

int mesh_addVertex(Mesh &mesh, Vec3 p) {
    mesh.vertices.push_back(p);
    return (int)mesh.vertices.size() - 1;
}

// Corners counter-clockwise seen from the side the quad faces.
void mesh_addQuad(Mesh &mesh, int a, int b, int c, int d, int material) {
    // Splits the quad along the a to c diagonal, and both triangles keep the winding of the
    // corners.
    const int tri[6] = {a, b, c, a, c, d};
    for (int i : tri) mesh.faces.push_back((unsigned short)i);
    // Once for each triangle, keeping faceMaterial at a third of the length of faces, as put_mesh
    // expects.
    mesh.faceMaterial.push_back(material);
    mesh.faceMaterial.push_back(material);
}
