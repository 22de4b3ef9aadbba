// Section type `efxRenderMesh`: the frame fed back through a warped 20 x 20 grid. Each frame adds
// the section's copy of the previous frame, takes a new copy and redraws it through the grid, so
// the warps pile up into trails, zooms and swirls. params: mode, opacity at start and end, additive;
// those not given read as 0, so a section without any leaves a black picture.
#include "effects/efxRenderMesh.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include <limits>

#include "gfx/glstate.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"

SECTION_VARS(efxRenderMesh, RenderMeshVars);

void preload_efxRenderMesh() {}
void end_efxRenderMesh() {}

// A script number as a formula: truncated toward zero; anything outside 0..7 (NaN and huge values
// included) is the undistorted mesh, and is settled before the cast.
static int rendermesh_mode(float p) {
    if (!(p > -1.0f && p < 8.0f)) return -1;
    return (int)p;
}

void load_efxRenderMesh() {
    Section *s = mySection;
    RenderMeshVars *v = (RenderMeshVars *)s->vars;
    v->texture = tex_target(TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
    v->mode = rendermesh_mode(s->params[MESH_MODE]);
    v->haveCopy = 0;
}

void init_efxRenderMesh() {
    RenderMeshVars *v = (RenderMeshVars *)mySection->vars;
    v->haveCopy = 0;    // a copy from an earlier run is not shown
}

void genTexCoords(int count, RenderMeshVars *record, float x) {
    const double h = count / 2.0;
    const int k = count / 2;
    const double pi = M_PI;
    // the float sums and the float 0.1 below are part of the formulas: the animated modes
    // follow them to the last bit
    const float x100 = x + 100.0f;
    const float x2 = x + x;
    const double tenth = (double)0.1f;
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < count; j++) {
            const double s0 = (double)i / (count - 1);
            const double t0 = (double)j / (count - 1);
            double s = s0, t = t0;
            switch (record->mode) {
            case 0:
                s = s0 + 0.01;
                t = t0 + 0.01;
                break;
            case 1:
                s = s0 + (i - h) * 0.001;
                t = t0 + (j - h) * 0.001;
                break;
            case 2:
                s = s0 * cos(pi * (i + j - count) / 50);
                t = t0 * cos(pi * (i - j) / 100);
                break;
            case 3: {
                const double s1 = s0 + (i - h) * 0.003 - 0.5;
                const double t1 = t0 + (j - h) * 0.003 - 0.5;
                const double a = (i - k) * pi * 0.03125 + pi / 32;
                const double b = (j - k) * pi * 0.03125 + pi / 32;
                s = cos(a) * s1 - sin(b) * t1 + 0.5;
                t = sin(b) * s1 + cos(a) * t1 + 0.5;
                break;
            }
            case 4: {
                const double s1 = s0 - 0.5, t1 = t0 - 0.5;
                const double r = sqrt((i - h) * (i - h) + (j - h) * (j - h));
                const double a = r * pi / 64;
                s = cos(a) * s1 - sin(a) * t1 + 0.5;
                t = sin(a) * s1 + cos(a) * t1 + 0.5;
                break;
            }
            case 5: {
                const float q = x100 * (float)count * (float)i * (float)j;
                s = s0 + 0.02 * sin(q / pi);
                t = t0 + 0.02 * tan(i * j * 0.01 * x100);
                break;
            }
            case 6:
                s = s0 + 0.02 * sin(sin(pi * x) * tenth * i * pi);
                t = t0 + 0.02 * cos(cos(pi * x) * tenth * j * pi);
                break;
            case 7: {
                // cos reaches -1 at x = 0.5, 1.5, ...: the smallest positive argument keeps the
                // coordinate finite, where an infinite one would spoil every later copy
                const double c = cos(x2 * pi) + 1.0;
                s = s0;
                t = t0 + 0.01 * log(c > 0.0 ? c : std::numeric_limits<double>::denorm_min());
                break;
            }
            default:
                break;
            }
            record->grid[i][j][0] = s;
            record->grid[i][j][1] = t;
        }
    }
}

static void rendermesh_copyFrame(const RenderMeshVars *v) {
    tex_bind(v->texture);
    // the frame as drawn so far: adding, the second copy holds this section's own mesh
    gldrv_targetDrawn();
    gldrv_resolve();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glDriver.rttWidth, glDriver.rttHeight);
}

void render_efxRenderMesh() {
    Section *s = mySection;
    RenderMeshVars *v = (RenderMeshVars *)s->vars;
    const float t = s->runTime;
    const float *p = s->params;
    genTexCoords(RENDERMESH_POINTS, v, t);

    camera_begin2d(GLS_BLEND_ADD);

    const float opacity = section_ramp(s, t, p[MESH_OPACITY_START], p[MESH_OPACITY_END]);
    glColor4f(1.0f, 1.0f, 1.0f, opacity);
    tex_bind(v->texture);

    if (v->haveCopy) {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(0, 1);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(1, 0);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glEnd();
    } else {
        v->haveCopy = 1;
    }
    rendermesh_copyFrame(v);

    const bool additive = p[MESH_ADDITIVE] != 0.0f;
    glClear(additive ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const int quads = RENDERMESH_POINTS - 1;
    static const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < quads; i++) {
        for (int j = 0; j < quads; j++) {
            for (int c = 0; c < 4; c++) {
                const int a = i + corner[c][0], b = j + corner[c][1];
                glTexCoord2dv(v->grid[a][b]);
                glVertex2f((float)a / quads, (float)b / quads);
            }
        }
    }
    glEnd();

    if (additive) rendermesh_copyFrame(v);

    camera_end2d();
}
