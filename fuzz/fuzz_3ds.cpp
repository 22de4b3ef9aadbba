// Fuzzes the 3DS reader and the normals: any bytes must read as a scene or as none, never crash,
// overrun, recurse without bound or hang; a scene read must hold only indices inside its lists.
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/arena.h"
#include "fatal.h"
#include "gfx/texture.h"
#include "toolkit/model.h"

// Everything a read made: the objects, the materials and their maps. The maps also go from the
// texture manager's table, so that its 1024 ids are never used up over a run.
static void fuzz_release() {
    arena_release(arena_current());
    for (int id = 0; id < tex_number; id++) tex_free(id);
    tex_number = 0;
}

static void fuzz_check(const Scene3ds *scene) {
    for (int o = 0; o < scene->objectCount; o++) {
        const MeshObj *obj = &scene->objects[o];
        if (obj->faceCount < 0 || obj->vertexCount < 0 || obj->texCoordCount < 0) abort();
        for (int f = 0; f < obj->faceCount; f++) {
            const MeshFace *face = &obj->faces[f];
            for (int k = 0; k < 3; k++)
                if (face->indices[k] >= obj->vertexCount) abort();
            if (face->material) {
                const Material *m = scene->materials;
                while (m && m != face->material) m = m->next;
                if (!m) abort();
            }
            const float *n = face->normal;
            if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] <= 1.001f)) abort();
        }
        for (int v = 0; v < obj->vertexCount; v++) {
            const MeshVertex *vertex = &obj->vertices[v];
            if (!(vertex->shared >= 0.0f && vertex->shared <= 1.0f)) abort();
            const float *n = vertex->normal;
            if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] <= 1.001f)) abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static char dir[600], path[600];
    if (!dir[0]) {
        snprintf(dir, sizeof dir, "%s/", fuzz_scratchDir());
        snprintf(path, sizeof path, "%sf.3ds", dir);
    }
    FILE *out = fopen(path, "wb");
    if (!out) abort();
    fwrite(data, 1, size, out);
    fclose(out);

    // model_load's steps, with the file in hand: a map that does not load is fatal inside the
    // texture manager half-way through the read, and only the harness can close the file then
    int next = fuzz_nextFd();
    FILE *file = fopen(path, "rb");
    if (!file) abort();
    model_dir = dir;
    if (setjmp(fatal) != 0) {
        fclose(file);
        fuzz_release();
        Scene = nullptr;
        return 0;
    }
    Scene3ds *scene = HRead3dsScene(file);
    fclose(file);
    if (fcntl(next, F_GETFD) != -1) abort();
    if (!scene) {
        if (Scene) abort();     // a failed read leaves nothing behind
        fuzz_release();
        return 0;
    }
    calculateNormals(scene);
    fuzz_check(scene);
    fuzz_release();
    Scene = nullptr;
    return 0;
}
