// Model toolkit: loads a 3DS model with its face and vertex normals and draws it in immediate
// mode, flat-lit or sphere-mapped.
#pragma once

#include "toolkit/model3ds.h"

// Loading
Scene3ds *model_load(const char *directory, const char *file);  // dir + file; fatal on failure
void calculateNormals(Scene3ds *scene);     // face normals, then averaged vertex normals

// Drawing: all objects, all faces as GL_TRIANGLES; the caller sets matrices, texture and colour
void render_flat3ds(const Scene3ds *scene);     // GL material per change, face normals
void render_env3ds(const Scene3ds *scene);      // sphere-mapped from the vertex normals
