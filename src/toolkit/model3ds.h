// 3DS file reader: the chunk tree of a .3DS model into a Scene3ds (materials, mesh objects with
// vertices in Y-up engine axes, faces, texture coordinates and face materials); map files load on read.
#pragma once

#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

#define MODEL3DS_NAME_MAX 64    // name fields: 63 characters and the terminator

struct Material {
    Material *prev;
    Material *next;
    char name[MODEL3DS_NAME_MAX];
    char mapName[MODEL3DS_NAME_MAX];
    int texture;                // texture id of the map, -1 without a map
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;            // fractions (an integer percentage divided by 100)
    float shinStrength;
    float transparency;
    unsigned char twoSided;
    unsigned short mapTiling;   // kept, not interpreted
    float uScale, vScale;
    float uOffset, vOffset;
    float mapRotation;
};

struct MeshFace {
    unsigned short indices[3]; // vertex indices, each below the object's vertexCount
    unsigned short flags;       // kept, not interpreted
    float normal[3];            // unit face normal, (0, 0, 0) for a face of zero area
    Material *material;         // none until a face material list names the face
};

struct MeshVertex {
    float position[3];          // engine axes: file (x, y, z) is held as (x, z, -y)
    float normal[3];            // average of the face normals around it, 0 when unused
    float shared;               // 1 / faces using it, 0 when unused
};

struct MeshTexCoord {
    float u, v;
};

struct MeshObj {
    char name[MODEL3DS_NAME_MAX];
    int faceCount;
    int vertexCount;
    int texCoordCount;          // may be below vertexCount (0 for an untextured mesh)
    MeshFace *faces;
    MeshVertex *vertices;
    MeshTexCoord *texCoords;    // one per vertex, same index
    unsigned char color;        // mesh colour byte, kept, not interpreted
};

struct Scene3ds {
    Material *materials;        // list head: the material read last comes first
    int objectCount;
    MeshObj *objects;           // file order; cameras and lights are objects without data
    unsigned envList;           // GL display list of the whole sphere-mapped draw, 0 for none
};

// ---------------------------------------------------------------------------------------------
// Reader state: one model is read at a time
// ---------------------------------------------------------------------------------------------

extern Scene3ds *Scene;         // the scene being read, then the scene read last
extern const char *model_dir;   // the caller's folder string, joined to map names
extern int model_loadMaps;      // 0: map names are read but not loaded (the model inspector)

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Reads a whole model from the file's current position; none for a file that is not a 3DS
// model or that cannot be read safely (after giving back everything it allocated and loaded).
Scene3ds *HRead3dsScene(FILE *file);
// Frees the objects and their arrays and the scene record; materials and textures stay.
void HFree3dsScene(Scene3ds *scene);
// The bytes from start to end of a file as a chunk length: 0 when end is not past start or when
// the span does not fit below 2^32 - 1. Offsets are ftell's long, 32 or 64 bits wide by target.
template <typename Offset>
inline uint32_t model3ds_spanLength(Offset start, Offset end) {
    if (!(end > start)) return 0;
    uint64_t span = (uint64_t)end - (uint64_t)start;
    return span < UINT32_MAX ? (uint32_t)span : 0;
}
// directory + name, with a '/' between them when the directory is not empty and lacks one.
void model_joinPath(const char *directory, const char *name, char *path, size_t size);
// The path of a map file: directory + name, or the one file in directory whose name differs from
// it only in case. True when that is a regular file (else path is directory + name).
bool model_mapPath(const char *directory, const char *name, char *path, size_t size);
