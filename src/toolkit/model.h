// Model toolkit: loads a 3DS model with its face and vertex normals, uploads its maps, and draws
// it in immediate mode (flat, smooth, textured, sphere-mapped, partly built, or mixed per material).
#pragma once

#include "toolkit/model3ds.h"

// Loading
Scene3ds *model_load(const char *directory, const char *file);  // dir + file; fatal on failure
void calculateNormals(Scene3ds *scene);     // face normals, then averaged vertex normals
void model_upload_tex();                    // tex_upload every map of the scene read last

// Drawing: all objects, all faces as GL_TRIANGLES; the caller sets matrices, texture and colour
void render_flat3ds(const Scene3ds *scene);     // GL material per change, face normals
void render_smooth3ds(const Scene3ds *scene);   // as flat, with vertex normals
void render_texture3ds(const Scene3ds *scene);  // binds each textured face's map, tex coords
void render_env3ds(const Scene3ds *scene);      // sphere-mapped from the vertex normals
void render_env3ds_percent(const Scene3ds *scene, float fraction); // first faces of each object
void render_3ds(const Scene3ds *scene);         // per material: lit untextured or textured
