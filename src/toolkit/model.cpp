// Model toolkit: model_load reads a 3DS file and computes its normals once; the drawing routines
// send a scene in immediate mode and change GL state only where the material changes.
#include "toolkit/model.h"

#include <math.h>
#include <stdio.h>

#include <GL/gl.h>

#include "base/arena.h"
#include "base/error.h"
#include "base/files.h"
#include "base/watch.h"

#define MODEL_PATH_MAX 256

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

// Normals and positions of each object's first faces, as one batch of triangles.
static void model_sendEnv(const Scene3ds *scene, float fraction) {
    glBegin(GL_TRIANGLES);
    for (int o = 0; o < scene->objectCount; o++) {
        const MeshObj *obj = &scene->objects[o];
        int count = obj->faceCount;
        // below 0 or NaN draws nothing, above 1 everything
        if (!(fraction > 0.0f)) count = 0;
        else if (fraction < 1.0f) count = (int)(obj->faceCount * fraction);
        for (int f = 0; f < count; f++) {
            const MeshFace *face = &obj->faces[f];
            for (int c = 0; c < 3; c++) {
                const MeshVertex *v = &obj->vertices[face->indices[c]];
                glNormal3fv(v->normal);
                glVertex3fv(v->position);
            }
        }
    }
    glEnd();
}

static void model_deleteList(int list) {
    glDeleteLists((GLuint)list, 1);
}

Scene3ds *model_load(const char *directory, const char *file) {
    model_dir = directory;
    char path[MODEL_PATH_MAX];
    model_joinPath(directory, file, path, sizeof path);
    watch_file(path);
    const char *problem;
    FILE *f = file_openRegular(path, &problem);
    if (!f) dkernel_error("3DS: file '%s' not found\n", file);
    Scene3ds *scene = HRead3dsScene(f);
    fclose(f);
    if (!scene) dkernel_error("3DS: error loading '%s'\n", file);
    calculateNormals(scene);
    // the whole model is drawn every frame: kept on the GL side once, it is not sent vertex by
    // vertex again (without a GL context, as in the inspector, it is drawn as it comes)
    if (glGetString(GL_VERSION)) {
        scene->envList = glGenLists(1);
        arena_onRelease(model_deleteList, (int)scene->envList);
        glNewList(scene->envList, GL_COMPILE);
        model_sendEnv(scene, 1.0f);
        glEndList();
    }
    return scene;
}

void calculateNormals(Scene3ds *scene) {
    for (int o = 0; o < scene->objectCount; o++) {
        MeshObj *obj = &scene->objects[o];
        for (int f = 0; f < obj->faceCount; f++) {
            MeshFace *face = &obj->faces[f];
            MeshVertex *p = &obj->vertices[face->indices[0]];
            MeshVertex *q = &obj->vertices[face->indices[1]];
            MeshVertex *r = &obj->vertices[face->indices[2]];
            // -((P - Q) x (R - Q)): the two edges leaving Q
            float a[3], b[3];
            for (int k = 0; k < 3; k++) {
                a[k] = p->position[k] - q->position[k];
                b[k] = r->position[k] - q->position[k];
            }
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                          a[0] * b[1] - a[1] * b[0]};
            // in double: the edges of a tiny triangle give a denormal cross product, whose float
            // length would be too coarse to scale it to unit length
            double length = sqrt((double)n[0] * n[0] + (double)n[1] * n[1] + (double)n[2] * n[2]);
            // a triangle of zero area has no direction: (0, 0, 0) rather than 0/0, and it
            // neither adds to nor thins out the average at its corners
            if (!(length > 0.0) || !isfinite(length)) {
                face->normal[0] = face->normal[1] = face->normal[2] = 0.0f;
                continue;
            }
            for (int k = 0; k < 3; k++) face->normal[k] = (float)(-n[k] / length);
            for (int c = 0; c < 3; c++) {
                MeshVertex *v = &obj->vertices[face->indices[c]];
                for (int k = 0; k < 3; k++) v->normal[k] += face->normal[k];
                v->shared += 1.0f;
            }
        }
        for (int i = 0; i < obj->vertexCount; i++) {
            MeshVertex *v = &obj->vertices[i];
            if (v->shared == 0.0f) continue;    // used by no face: normal and shared stay 0
            v->shared = 1.0f / v->shared;
            for (int k = 0; k < 3; k++) v->normal[k] *= v->shared;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

static void model_setMaterial(const Material *m) {
    GLfloat ambient[4] = {m->ambient[0], m->ambient[1], m->ambient[2], 1.0f};
    GLfloat diffuse[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], 1.0f};
    GLfloat specular[4] = {m->specular[0], m->specular[1], m->specular[2], 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->shininess);
}

static void model_drawLit(const Scene3ds *scene, bool smooth) {
    const Material *previous = nullptr;
    glBegin(GL_TRIANGLES);
    for (int o = 0; o < scene->objectCount; o++) {
        const MeshObj *obj = &scene->objects[o];
        for (int f = 0; f < obj->faceCount; f++) {
            const MeshFace *face = &obj->faces[f];
            if (face->material && face->material != previous) {
                model_setMaterial(face->material);     // allowed between glBegin and glEnd
                previous = face->material;
            }
            if (!smooth) glNormal3fv(face->normal);
            for (int c = 0; c < 3; c++) {
                const MeshVertex *v = &obj->vertices[face->indices[c]];
                if (smooth) glNormal3fv(v->normal);
                glVertex3fv(v->position);
            }
        }
    }
    glEnd();
}

void render_flat3ds(const Scene3ds *scene) {
    model_drawLit(scene, false);
}

static void model_drawEnv(const Scene3ds *scene, float fraction) {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    if (fraction >= 1.0f && scene->envList) glCallList(scene->envList);
    else model_sendEnv(scene, fraction);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void render_env3ds(const Scene3ds *scene) {
    model_drawEnv(scene, 1.0f);
}
