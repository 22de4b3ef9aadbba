// Textured rectangles: Rect3d is a quad centred on its own origin, placed by the modelview
// matrix; Rect2d is a screen-space rectangle. Neither allocates.
#pragma once

struct Rect3d {
    float texCoords[4][2];
    float vertices[4][3];
    int texture;
};

struct Rect2d {
    int texture;
    float left, top, right, bottom;
    float vertices[4][2];
    float texCoords[4][2];
};

void rect3d_init(Rect3d *quad, int texture, float width, float height);
void rect3d_render(const Rect3d *quad);
void rect2d_unitSquare(Rect2d *quad, int texture);   // the whole viewport of camera_set2d
