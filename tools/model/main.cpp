// Model inspector: zelbar_model FILE.3ds... reads each model as the player does and lists its
// objects, its materials (with whether each map file is there) and its bounding box, so an author
// can check a model before a demo refuses it. A damaged file ends it as it ends the player.
#include <stdio.h>
#include <string.h>

#include <string>

#include "toolkit/model.h"
#include "toolkit/model3ds.h"

static void model_describe(const char *path) {
    // the player takes a folder and a file name; the maps are looked up in that folder
    std::string whole = path;
    size_t slash = whole.rfind('/');
    std::string directory = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? whole : whole.substr(slash + 1);
    Scene3ds *scene = model_load(directory.c_str(), file.c_str());

    printf("%s\n", path);
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    for (int i = 0; i < scene->objectCount; i++) {
        const MeshObj &o = scene->objects[i];
        printf("object %s: %d vertices, %d faces, %d texture coordinates\n", o.name, o.vertexCount,
               o.faceCount, o.texCoordCount);
        for (int v = 0; v < o.vertexCount; v++) {
            for (int c = 0; c < 3; c++) {
                float x = o.vertices[v].position[c];
                if (!any || x < low[c]) low[c] = x;
                if (!any || x > high[c]) high[c] = x;
            }
            any = true;
        }
    }
    // the list holds the material read last first: print them in file order
    const Material *last = scene->materials;
    while (last && last->next) last = last->next;
    for (const Material *m = last; m; m = m->prev) {
        printf("material %s: diffuse %.3f %.3f %.3f, ", m->name, m->diffuse[0], m->diffuse[1],
               m->diffuse[2]);
        if (!m->mapName[0]) printf("no map\n");
        else {
            char map[320];
            printf("map %s (%s)\n", m->mapName, model_mapPath(directory.c_str(), m->mapName, map, sizeof map) ? "found" : "missing");
        }
    }
    if (any)
        printf("bounds: x %.3f to %.3f, y %.3f to %.3f, z %.3f to %.3f (y up)\n", low[0], high[0],
               low[1], high[1], low[2], high[2]);
    else
        printf("bounds: none (no vertices)\n");
}

int main(int argc, char *argv[]) {
    if (argc < 2) {
        fprintf(stderr, "usage: zelbar_model FILE.3ds...\n");
        return 2;
    }
    // list the maps a model names without decoding them: a missing one is reported, not fatal
    model_loadMaps = 0;
    for (int i = 1; i < argc; i++) {
        if (i > 1) printf("\n");
        model_describe(argv[i]);
        fflush(stdout);
    }
    return 0;
}
