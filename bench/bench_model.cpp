// Model loading: model_load (reading, map decoding, normals) against lib3ds reading the same files,
// on the production's largest model and on a 100 000-face model written here.
// The production model is $ZELBAR_BENCH_MODEL, else generated with the zelbar_assets beside the build.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include "base/arena.h"
#include "gfx/texture.h"
#include "toolkit/model.h"

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

static std::string chunk(unsigned id, const std::string &body) {
    // The length counts the six header bytes as well as the body, so a 3-byte body is stored as 9.
    // Nested chunks must therefore be finished strings before their parent is built.
    unsigned length = (unsigned)body.size() + 6;
    std::string s;
    // Shifting out bytes low end first gives the same file on any host: id 0x4120 goes out as 20
    // 41.
    for (int i = 0; i < 2; i++) s += (char)((id >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; i++) s += (char)((length >> (8 * i)) & 0xff);
    return s + body;
}

// Only the low 16 bits are kept, so counts and indices passed here must stay below 65536.
static void put16(std::string &s, unsigned v) {
    s += (char)(v & 0xff);
    s += (char)((v >> 8) & 0xff);
}

// Copies the float's bits rather than converting its value: 1.0f is 0x3F800000 and is written as
// 00 00 80 3F.
static void putFloat(std::string &s, float f) {
    unsigned v;
    memcpy(&v, &f, 4);
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A rippled grid of 250 x 100 quads (50 000 faces) with texture coordinates and one material.
static std::string gridObject(const char *name, float offset) {
    // This gives 251 x 101 = 25351 vertices and 50000 faces, both within a 16-bit count. 100000
    // faces would not fit in one object, hence two grids.
    const int nx = 250, ny = 100;
    std::string verts, uv, faces, list;
    put16(verts, (nx + 1) * (ny + 1));
    put16(uv, (nx + 1) * (ny + 1));
    for (int y = 0; y <= ny; y++)
        for (int x = 0; x <= nx; x++) {
            putFloat(verts, x * 0.1f);
            putFloat(verts, y * 0.1f + offset);
            // The remainder runs from 0 to 4, so heights lie between 0 and 0.2; x = 1, y = 0 gives
            // 7 % 5 = 2, a height of 0.1.
            putFloat(verts, 0.05f * (float)((x * 7 + y * 3) % 5));
            putFloat(uv, (float)x / nx);
            putFloat(uv, (float)y / ny);
        }
    put16(faces, 2 * nx * ny);
    put16(list, 2 * nx * ny);
    for (int y = 0; y < ny; y++)
        for (int x = 0; x < nx; x++) {
            // Vertices are numbered row by row, nx + 1 to a row. At x = 0, y = 1 the corners are a
            // = 251, b = 252, c = 502, d = 503.
            unsigned a = y * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
            // Both triangles share the diagonal a-d and wind the same way, so their normals point
            // to the same side.
            const unsigned tri[6] = {a, b, d, a, d, c};
            for (int i = 0; i < 6; i += 3) {
                for (int k = 0; k < 3; k++) put16(faces, tri[i + k]);
                // A fourth 16-bit word closes each face record, making it 8 bytes long.
                put16(faces, 7);
            }
        }
    for (int f = 0; f < 2 * nx * ny; f++) put16(list, f);
    std::string smoothing;
    // The explicit length 4 keeps the zero bytes; without it the string would end after the first
    // byte.
    for (int f = 0; f < 2 * nx * ny; f++) smoothing += std::string("\1\0\0\0", 4);
    // The appended '\0' ends the name inside the chunk. This name must match the one in
    // writeLargeModel's material.
    std::string faceList = chunk(0x4120, faces + chunk(0x4130, std::string("grey") + '\0' + list) +
                                             chunk(0x4150, smoothing));
    return chunk(0x4000, std::string(name) + '\0' +
                             chunk(0x4100, chunk(0x4110, verts) + chunk(0x4140, uv) + faceList));
}

static std::string writeLargeModel() {
    std::string material = chunk(0xAFFF, chunk(0xA000, std::string("grey") + '\0') +
                                             chunk(0xA020, chunk(0x0011, "\x80\x80\x80")));
    // Each grid is 10 units deep in y, so an offset of 20 keeps the second clear of the first.
    std::string editor = chunk(0x3D3D, material + gridObject("gridA", 0) + gridObject("gridB", 20));
    std::string path = "/tmp/zelbar-bench-100k.3ds";
    FILE *f = fopen(path.c_str(), "wb");
    std::string bytes = chunk(0x4D4D, editor);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

static std::string productionModel() {
    const char *given = getenv("ZELBAR_BENCH_MODEL");
    if (given && given[0]) return given;
    char self[PATH_MAX] = {0};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return "";
    std::string build = std::string(self);
    build = build.substr(0, build.rfind('/'));          // build/bench
    build = build.substr(0, build.rfind('/'));          // build
    std::string out = "/tmp/zelbar-bench-production";
    // The generator runs only when the model is absent, so later calls and later runs reuse the
    // folder as it stands.
    std::string command = "[ -f " + out + "/data/meditation/models/meditation.3d ] || '" + build +
                          "/zelbar_assets' " + out + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return "";
    return out + "/data/meditation/models/meditation.3d";
}

// ---------------------------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------------------------

static void splitPath(const std::string &path, std::string *dir, std::string *file) {
    // With no slash, npos + 1 wraps to 0: the folder comes out empty and the file is the whole
    // path.
    size_t slash = path.rfind('/');
    *dir = path.substr(0, slash + 1);
    *file = path.substr(slash + 1);
}

// The source is passed as a function, so a model is generated or written only when its benchmark
// runs, and outside the timed loop.
static void BM_ModelLoad(benchmark::State &state, std::string (*source)()) {
    std::string path = source(), dir, file;
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        state.SkipWithError("no model file (set ZELBAR_BENCH_MODEL)");
        return;
    }
    splitPath(path, &dir, &file);
    long faces = 0;
    for (auto _ : state) {
        // each load in a generation of its own, given back whole as a reload gives a demo back
        const int previous = arena_current();
        const int generation = arena_open();
        Scene3ds *scene = model_load(dir.c_str(), file.c_str());
        // Reset on each pass so that the counter reports one load's faces, not a running sum.
        faces = 0;
        for (int i = 0; i < scene->objectCount; i++) faces += scene->objects[i].faceCount;
        // Giving the load back is timed too, as lib3ds_file_free is in the other benchmark.
        tex_releaseGeneration(generation);
        arena_release(generation);
        arena_switch(previous);
    }
    state.counters["faces"] = (double)faces;
}

static void BM_Lib3dsLoad(benchmark::State &state, std::string (*source)(), bool normals) {
    std::string path = source();
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        state.SkipWithError("no model file (set ZELBAR_BENCH_MODEL)");
        return;
    }
    long faces = 0;
    for (auto _ : state) {
        Lib3dsFile *file = lib3ds_file_load(path.c_str());
        faces = 0;
        for (Lib3dsMesh *mesh = file->meshes; mesh; mesh = mesh->next) {
            faces += mesh->faces;
            if (!normals) continue;
            // Room for three normals per face, one for each corner.
            Lib3dsVector *normalL = (Lib3dsVector *)malloc(3 * sizeof(Lib3dsVector) * mesh->faces);
            lib3ds_mesh_calculate_normals(mesh, normalL);
            benchmark::DoNotOptimize(normalL);
            free(normalL);
        }
        lib3ds_file_free(file);
    }
    state.counters["faces"] = (double)faces;
}

static std::string largeModel() {
    // The static initialiser writes the file on the first call only; the benchmarks sharing this
    // source then read the same one.
    static std::string path = writeLargeModel();
    return path;
}

BENCHMARK_CAPTURE(BM_ModelLoad, production, productionModel)->Unit(benchmark::kMillisecond);
// With false lib3ds only reads the file; the variants with true add normals, which model_load's
// time already includes.
BENCHMARK_CAPTURE(BM_Lib3dsLoad, production, productionModel, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lib3dsLoad, production_normals, productionModel, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelLoad, faces100k, largeModel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lib3dsLoad, faces100k, largeModel, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lib3dsLoad, faces100k_normals, largeModel, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
