// 3DS file reader: a recursive descent over the chunk tree that keeps meshes and materials and
// skips the rest by length. Every read stays inside its chunk and every chunk inside its parent;
// a file that breaks that (or nests too deep, or indexes outside its lists) reads as none.
#include "toolkit/model3ds.h"

#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "base/arena.h"
#include "gfx/texture.h"

#define MODEL3DS_DEPTH_MAX 64   // real files nest fewer than ten levels
#define MODEL3DS_PATH_MAX 320   // model folder (255) and a map name (63)

struct Chunk {
    uint16_t id;
    uint32_t length;        // header included
    uint32_t bytesRead;     // header included, never above length
};

Scene3ds *Scene = nullptr;
const char *model_dir = nullptr;
int model_loadMaps = 1;

static FILE *inFile;
static bool readFailed;     // set once the file cannot be read safely; every read then stops
static int depth;           // chunks whose children are being walked

// ---------------------------------------------------------------------------------------------
// Reading values
// ---------------------------------------------------------------------------------------------

static void model3ds_fail() {
    readFailed = true;
}

// Reads size bytes of chunk's data; false (and the read fails) past the chunk's end or the file's.
static bool readBytes(Chunk *chunk, void *dest, uint32_t size) {
    if (readFailed) return false;
    if (size > chunk->length - chunk->bytesRead || fread(dest, 1, size, inFile) != size) {
        model3ds_fail();
        return false;
    }
    chunk->bytesRead += size;
    return true;
}

static uint16_t le16(const unsigned char *b) {
    return (uint16_t)(b[0] | b[1] << 8);
}

static uint32_t le32(const unsigned char *b) {
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static float lefloat(const unsigned char *b) {
    uint32_t bits = le32(b);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

static unsigned char readByte(Chunk *chunk) {
    unsigned char b = 0;
    readBytes(chunk, &b, 1);
    return b;
}

static uint16_t readWord(Chunk *chunk) {
    unsigned char b[2] = {0, 0};
    readBytes(chunk, b, 2);
    return le16(b);
}

static float readFloat(Chunk *chunk) {
    unsigned char b[4] = {0, 0, 0, 0};
    readBytes(chunk, b, 4);
    return lefloat(b);
}

// Up to and including the terminator, which must come before the chunk ends; characters past
// the 63rd are read and counted but not kept.
static void readString(char *dest, Chunk *chunk) {
    int n = 0;
    unsigned char c;
    while (readBytes(chunk, &c, 1) && c != 0)
        if (n < MODEL3DS_NAME_MAX - 1) dest[n++] = (char)c;
    dest[n] = 0;
}

static Chunk newChunk() {
    Chunk chunk = {0, 0, 0};
    return chunk;
}

// The next child's header, which must fit in what is left of the parent, as must its length.
static void readChunk(Chunk *child, const Chunk *parent) {
    unsigned char b[6];
    *child = newChunk();
    uint32_t left = parent->length - parent->bytesRead;
    child->length = 6;
    if (left < 6 || !readBytes(child, b, 6)) {
        model3ds_fail();
        return;
    }
    child->id = le16(b);
    child->length = le32(b + 2);
    if (child->length < 6 || child->length > left) {
        child->length = child->bytesRead;
        model3ds_fail();
    }
}

static void skipChunk(Chunk *chunk) {
    if (readFailed) return;
    if (fseek(inFile, (long)(chunk->length - chunk->bytesRead), SEEK_CUR) != 0) model3ds_fail();
    chunk->bytesRead = chunk->length;
}

// The one loop over a chunk's children: true while there is a child, whose header is read.
static bool nextChild(const Chunk *parent, Chunk *child) {
    if (readFailed || parent->bytesRead >= parent->length) return false;
    readChunk(child, parent);
    return !readFailed;
}

static bool enterLevel() {
    if (++depth > MODEL3DS_DEPTH_MAX) model3ds_fail();
    return !readFailed;
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

static Material *GetMaterial() {
    Material *m = (Material *)arena_calloc(1, sizeof(Material));
    m->texture = -1;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    m->shininess = 1.0f;
    m->uScale = m->vScale = 1.0f;
    return m;
}

static MeshObj *GetMeshObj() {
    Scene->objects = (MeshObj *)arena_realloc(Scene->objects, (Scene->objectCount + 1) * sizeof(MeshObj));
    MeshObj *obj = &Scene->objects[Scene->objectCount++];
    memset(obj, 0, sizeof *obj);
    return obj;
}

// A list of count records of recordSize bytes each, read in one piece; none (and the read
// fails) when the chunk cannot hold them.
static unsigned char *readList(Chunk *chunk, uint32_t count, uint32_t recordSize) {
    if (readFailed) return nullptr;
    if (count * recordSize > chunk->length - chunk->bytesRead) {
        model3ds_fail();
        return nullptr;
    }
    unsigned char *bytes = (unsigned char *)malloc(count * recordSize + 1);
    if (!readBytes(chunk, bytes, count * recordSize)) {
        free(bytes);
        return nullptr;
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Chunks
// ---------------------------------------------------------------------------------------------

static void readColor(Chunk *chunk, float *color) {
    color[0] = color[1] = color[2] = 0.0f;
    Chunk child;
    while (nextChild(chunk, &child)) {
        switch (child.id) {
        case 0x0011:
        case 0x0012:
            for (int i = 0; i < 3; i++) color[i] = readByte(&child) / 255.0f;
            break;
        case 0x0010:
        case 0x0013:
            for (int i = 0; i < 3; i++) color[i] = readFloat(&child);
            break;
        default:
            skipChunk(&child);
        }
        chunk->bytesRead += child.bytesRead;
    }
}

static float readPercentage(Chunk *chunk) {
    float value = 0.0f;
    Chunk child;
    while (nextChild(chunk, &child)) {
        switch (child.id) {
        case 0x0030:
            value = readWord(&child) / 100.0f;
            break;
        case 0x0031:
            value = readFloat(&child);     // a float percentage is kept as it is, not divided
            break;
        default:
            skipChunk(&child);
        }
        chunk->bytesRead += child.bytesRead;
    }
    return value;
}

static void ReadMaterial(Material *m, Chunk *chunk) {
    if (!enterLevel()) return;
    Chunk child;
    while (nextChild(chunk, &child)) {
        switch (child.id) {
        case 0xA000: readString(m->name, &child); break;
        case 0xA010: readColor(&child, m->ambient); break;
        case 0xA020: readColor(&child, m->diffuse); break;
        case 0xA030: readColor(&child, m->specular); break;
        case 0xA040: m->shininess = readPercentage(&child); break;
        case 0xA041: m->shinStrength = readPercentage(&child); break;
        case 0xA050: m->transparency = readPercentage(&child); break;
        case 0xA081: m->twoSided = 1; break;
        case 0xA200: ReadMaterial(m, &child); break;
        case 0xA300: {
            readString(m->mapName, &child);
            if (readFailed || !model_loadMaps) break;
            char path[MODEL3DS_PATH_MAX];
            model_mapPath(model_dir, m->mapName, path, sizeof path);
            int previous = m->texture;
            m->texture = tex_load(path);
            tex_free(previous);         // a second map replaces the first, which nothing else uses
            break;
        }
        case 0xA351: m->mapTiling = readWord(&child); break;
        case 0xA354: m->uScale = readFloat(&child); break;
        case 0xA356: m->vScale = readFloat(&child); break;
        case 0xA358: m->uOffset = readFloat(&child); break;
        case 0xA35A: m->vOffset = readFloat(&child); break;
        case 0xA35C: m->mapRotation = readFloat(&child); break;
        default: skipChunk(&child);
        }
        chunk->bytesRead += child.bytesRead;
    }
    depth--;
}

static void ReadFaceMaterials(MeshObj *obj, Chunk *chunk) {
    char name[MODEL3DS_NAME_MAX];
    readString(name, chunk);
    Material *material = Scene->materials;
    while (material && strcmp(material->name, name) != 0) material = material->next;
    uint16_t count = readWord(chunk);
    unsigned char *list = readList(chunk, count, 2);
    if (!list) return;
    for (int i = 0; i < count; i++) {
        int face = le16(list + 2 * i);
        if (face >= obj->faceCount) {   // also every entry of a list that comes before its faces
            model3ds_fail();
            break;
        }
        obj->faces[face].material = material;
    }
    free(list);
}

static void ReadObject(MeshObj *obj, Chunk *chunk) {
    if (!enterLevel()) return;
    Chunk child;
    while (nextChild(chunk, &child)) {
        switch (child.id) {
        case 0x4100:
            ReadObject(obj, &child);
            break;
        case 0x4110: {
            uint16_t n = readWord(&child);
            unsigned char *list = readList(&child, n, 12);
            if (!list) break;
            arena_free(obj->vertices);  // a second list replaces the first
            obj->vertices = (MeshVertex *)arena_calloc(n + 1, sizeof(MeshVertex));
            obj->vertexCount = n;
            for (int i = 0; i < n; i++) {
                const unsigned char *b = list + 12 * i;
                float *p = obj->vertices[i].position;
                p[0] = lefloat(b);          // file z is up, file y (negated) is depth
                p[1] = lefloat(b + 8);
                p[2] = -lefloat(b + 4);
            }
            free(list);
            break;
        }
        case 0x4120: {
            // the face list's own sub-chunks (materials, smoothing) follow its data and are
            // read by this loop as if they were its siblings
            uint16_t n = readWord(&child);
            unsigned char *list = readList(&child, n, 8);
            if (!list) break;
            arena_free(obj->faces);
            obj->faces = (MeshFace *)arena_calloc(n + 1, sizeof(MeshFace));
            obj->faceCount = n;
            for (int i = 0; i < n; i++) {
                const unsigned char *b = list + 8 * i;
                for (int k = 0; k < 3; k++) obj->faces[i].indices[k] = le16(b + 2 * k);
                obj->faces[i].flags = le16(b + 6);
            }
            free(list);
            break;
        }
        case 0x4130:
            ReadFaceMaterials(obj, &child);
            break;
        case 0x4140: {
            uint16_t n = readWord(&child);
            unsigned char *list = readList(&child, n, 8);
            if (!list) break;
            arena_free(obj->texCoords);
            obj->texCoords = (MeshTexCoord *)arena_calloc(n + 1, sizeof(MeshTexCoord));
            obj->texCoordCount = n;
            for (int i = 0; i < n; i++) {
                obj->texCoords[i].u = lefloat(list + 8 * i);
                obj->texCoords[i].v = lefloat(list + 8 * i + 4);
            }
            free(list);
            break;
        }
        case 0x4165:
            obj->color = readByte(&child);
            break;
        default:
            skipChunk(&child);      // smoothing groups, local axes, lights, cameras...
        }
        chunk->bytesRead += child.bytesRead;
    }
    depth--;
}

static void ChunkReader(Chunk *chunk) {
    if (!enterLevel()) return;
    Chunk child;
    while (nextChild(chunk, &child)) {
        switch (child.id) {
        case 0x3D3D:
            ChunkReader(&child);
            break;
        case 0x4000: {
            MeshObj *obj = GetMeshObj();
            readString(obj->name, &child);
            ReadObject(obj, &child);
            break;
        }
        case 0xAFFF: {
            // at the head from the start (only face material lists look the list up), so a
            // read that fails half-way still reaches the material to give it back
            Material *m = GetMaterial();
            m->next = Scene->materials;
            if (Scene->materials) Scene->materials->prev = m;
            Scene->materials = m;
            ReadMaterial(m, &child);
            break;
        }
        case 0xB000: {
            Chunk key;
            while (nextChild(&child, &key)) {
                skipChunk(&key);
                child.bytesRead += key.bytesRead;
            }
            break;
        }
        default:
            skipChunk(&child);
        }
        chunk->bytesRead += child.bytesRead;
    }
    depth--;
}

// ---------------------------------------------------------------------------------------------
// Map files
// ---------------------------------------------------------------------------------------------

static bool model_isFile(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

void model_joinPath(const char *directory, const char *name, char *path, size_t size) {
    const char *folder = directory ? directory : "";
    size_t length = strlen(folder);
    const char *separator = length > 0 && folder[length - 1] != '/' ? "/" : "";
    snprintf(path, size, "%s%s%s", folder, separator, name);
}

// Models made on systems that ignore case name their maps as they please (IMAGE1.JPG for
// image1.jpg): without the exact name, the one file of the folder that differs only in case.
bool model_mapPath(const char *directory, const char *name, char *path, size_t size) {
    const char *folder = directory ? directory : "";
    model_joinPath(folder, name, path, size);
    if (model_isFile(path) || strchr(name, '/')) return model_isFile(path);
    DIR *dir = opendir(*folder ? folder : ".");
    if (!dir) return false;
    char match[256] = "";
    int matches = 0;
    while (const struct dirent *entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name) != 0) continue;
        matches++;
        snprintf(match, sizeof match, "%s", entry->d_name);
    }
    closedir(dir);
    if (matches != 1) return false;     // none, or two that differ only in case: neither is taken
    model_joinPath(folder, match, path, size);
    return model_isFile(path);
}

// ---------------------------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------------------------

void HFree3dsScene(Scene3ds *scene) {
    if (!scene) return;
    for (int i = 0; i < scene->objectCount; i++) {
        arena_free(scene->objects[i].faces);
        arena_free(scene->objects[i].vertices);
        arena_free(scene->objects[i].texCoords);
    }
    arena_free(scene->objects);
    arena_free(scene);
}

// A failed read gives everything back, materials and their decoded maps included: the program
// ends on the message anyway, but a caller that survives it (a fuzzing harness) must not leak.
static void model3ds_release(Scene3ds *scene) {
    Material *m = scene->materials;
    while (m) {
        Material *next = m->next;
        tex_free(m->texture);
        arena_free(m);
        m = next;
    }
    HFree3dsScene(scene);
}

static bool model3ds_indicesValid(const Scene3ds *scene) {
    for (int i = 0; i < scene->objectCount; i++) {
        const MeshObj *obj = &scene->objects[i];
        for (int f = 0; f < obj->faceCount; f++)
            for (int k = 0; k < 3; k++)
                if (obj->faces[f].indices[k] >= obj->vertexCount) return false;
    }
    return true;
}

Scene3ds *HRead3dsScene(FILE *file) {
    inFile = file;
    readFailed = false;
    depth = 0;
    Scene = (Scene3ds *)arena_calloc(1, sizeof(Scene3ds));

    // the file itself is the outermost parent: no chunk may claim more than is left of it
    Chunk whole = newChunk();
    long start = ftell(file);
    if (start >= 0 && fseek(file, 0, SEEK_END) == 0) {
        long end = ftell(file);
        whole.length = model3ds_spanLength(start, end);
        fseek(file, start, SEEK_SET);
    }
    Chunk main;
    if (nextChild(&whole, &main) && main.id == 0x4D4D) ChunkReader(&main);
    else model3ds_fail();

    if (readFailed || !model3ds_indicesValid(Scene)) {
        model3ds_release(Scene);
        Scene = nullptr;
        return nullptr;
    }
    return Scene;
}
