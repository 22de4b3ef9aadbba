// Section type `efxRenderMesh`: its private record and the grid of warped texture coordinates,
// for code that looks at the grid without drawing it.
#pragma once

#define RENDERMESH_POINTS 21    // grid points a side: 20 x 20 quads

struct RenderMeshVars {
    double grid[RENDERMESH_POINTS][RENDERMESH_POINTS][2];  // (s, t) of point (column i, row j from the bottom)
    int mode;                   // distortion formula; outside 0..7 the mesh is undistorted
    int texture;                // the section's frame copy, render-target sized
    int haveCopy;               // 0 until the first frame since the section started
};

// Fills record->grid for count x count points (count at most RENDERMESH_POINTS) at section time x.
void genTexCoords(int count, RenderMeshVars *record, float x);
