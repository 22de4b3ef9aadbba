// GL 1.x over the emulation: glBegin/glEnd gathered here with every attribute per vertex and drawn
// as triangle, line or point arrays; display lists kept as those arrays; sphere-map coordinates,
// wide lines, polygons as outlines and texture formats the emulation refuses, done on the CPU.
#include "web/webgl.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// the emulation's own entry points, under the names the layer hides
#undef glEnable
#undef glDisable
#undef glIsEnabled
#undef glActiveTexture
#undef glBindTexture
#undef glTexEnvi
#undef glGetTexEnviv
#undef glTexImage2D
#undef glTexParameteri
#undef glReadPixels
#undef glLineWidth
#undef glMatrixMode
#undef glViewport
#undef glDrawRangeElements
#undef glMaterialfv
#undef glBlendFunc
#undef glCullFace
#undef glDepthMask
#undef glPixelStorei
#undef glGetIntegerv
#undef glEnableClientState
#undef glDisableClientState
#undef glClientActiveTexture
#undef glVertexPointer
#undef glTexCoordPointer
#undef glColor4f
#undef glNormal3f

// ---------------------------------------------------------------------------------------------
// State the layer keeps
// ---------------------------------------------------------------------------------------------

#define UNITS 4
// Texture names from this number up get no entry in texOpaque, so replace_opaque treats them as
// having alpha and leaves their environment mode alone.
#define MAX_TEXTURES 4096
#define DRAW_CHUNK 12000        // whole triangles, lines and points: a multiple of 6

// All fields must stay floats without padding: vert_mix3 blends a vertex as one run of 27 floats
// (4 + 4 + 16 + 3). Texture coordinates keep all four components here, since the divide by the
// fourth waits until arrays_draw.
struct Vertex {
    float pos[4];
    float col[4];
    float tex[UNITS][4];
    float nrm[3];
};

// the drawing arrays handed to the emulation: plain floats, one record a vertex
struct Flat {
    float pos[4];
    float col[4];
    float tex[UNITS][2];
    float nrm[3];
};

// A batch either draws or sets the material. One made by a material call has count 0 and null
// verts; one made from primitives owns a malloc'd copy of its vertices, which list_clear frees.
struct Batch {
    GLenum mode;            // GL_TRIANGLES, GL_LINES or GL_POINTS
    int count;
    Vertex *verts;
    GLfloat material[4][4]; // ambient, diffuse, specular, shininess: set before the batch
    int hasMaterial;
};

// used marks a name reserved by webgl_genLists, even while the list is still empty. Batches replay
// in the order they were stored, which puts a material batch ahead of the geometry it applies to.
struct List {
    int used;
    Batch *batches;
    int count, room;
};

// the attributes the next vertex takes: GL's initial ones
static Vertex current = {{0, 0, 0, 1}, {1, 1, 1, 1}, {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}, {0, 0, 1}};
static Vertex *prim;                    // the primitive being gathered
static int primCount, primRoom;
static GLenum primMode = (GLenum)-1;    // -1: outside glBegin
// Output of prim_convert, rebuilt for each flush. tri_subdivide and lines_widen write to the spare
// buffer `fine` and then swap the two, so a pointer to tri taken before either call no longer
// refers to the result.
static Vertex *tri;                     // primitives as triangles, lines or points
static int triCount, triRoom;
static Flat *flat;
static int flatRoom;

static List *lists;
static int listRoom;
static int compiling;                   // the list being compiled, 0: none

static int activeUnit;
static int tex2d[UNITS];                // GL_TEXTURE_2D per unit
static int genS, genT;                  // sphere map generation (unit 0)
static GLint envMode[UNITS] = {GL_MODULATE, GL_MODULATE, GL_MODULATE, GL_MODULATE};
static GLuint bound[UNITS];
static unsigned char texOpaque[MAX_TEXTURES];   // 1: the texture was given without alpha
static int lighting;
static float lineWidth = 1.0f;
static GLenum polygonMode = GL_FILL;
static GLenum matrixMode = GL_MODELVIEW;
static GLint viewport[4];
static GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
static int culling;
static GLenum cullFace = GL_BACK;
// Answered here, not asked of WebGL: each query waits for the GPU to catch up, and the frame
// start reads these back every frame.
static int blending, depthTest, depthWrites = 1;
static GLint unpackAlignment = 4, packAlignment = 4;

// Makes room for at least `need` elements, starting at 256 and doubling: a need of 300 on an empty
// array gives 512. The block may move, so the caller must store the returned pointer and drop
// older ones. New elements are uninitialised; webgl_genLists clears its own.
template <typename T>
static T *grow(T *array, int *room, int need) {
    if (need <= *room) return array;
    int size = *room ? *room : 256;
    while (size < need) size *= 2;
    array = (T *)realloc(array, sizeof(T) * size);
    *room = size;
    return array;
}

// ---------------------------------------------------------------------------------------------
// Primitives into triangles, lines and points
// ---------------------------------------------------------------------------------------------

static void tri_add(const Vertex &v) {
    // The vertex must not lie inside tri itself, because growing may move the array before the
    // copy is made. The callers pass vertices of prim, which is a separate buffer.
    tri = grow(tri, &triRoom, triCount + 1);
    tri[triCount++] = v;
}

static void edge_add(const Vertex &a, const Vertex &b) {
    tri_add(a);
    tri_add(b);
}

// The quad a, b, c, d (in winding order) as two triangles, or as its four edges.
static void quad_add(const Vertex &a, const Vertex &b, const Vertex &c, const Vertex &d, bool outline) {
    // An outline takes only the four sides and leaves out the diagonal a-c that the two filled
    // triangles share.
    if (outline) {
        edge_add(a, b);
        edge_add(b, c);
        edge_add(c, d);
        edge_add(d, a);
        return;
    }
    tri_add(a);
    tri_add(b);
    tri_add(c);
    tri_add(a);
    tri_add(c);
    tri_add(d);
}

static void mat_mul4(const float *m, const float *v, float *out);

// Outlines are culled as the polygons they stand for: by their winding on the screen.
static float cullMatrix[16];

// Stores projection times modelview, column by column as GL keeps matrices, so that culled can
// take each corner straight to clip space. It runs once per conversion, before the first culled
// call, and must see the matrices the polygons are drawn with.
static void cull_prepare() {
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s += pr[k * 4 + r] * mv[c * 4 + k];
            cullMatrix[c * 4 + r] = s;
        }
}

// Takes the three corners to the screen and uses the sign of twice their area: (0,0), (1,0), (0,1)
// gives 1 * 1 - 0 * 0 = 1, counter-clockwise and so front. This has to happen on the polygon,
// since once it is split into lines the GL has no winding left to cull by. An area of exactly 0
// counts as back.
static int culled(const Vertex &a, const Vertex &b, const Vertex &c) {
    if (!culling || cullFace == GL_NONE) return 0;
    if (cullFace == GL_FRONT_AND_BACK) return 1;
    float p[3][4];
    mat_mul4(cullMatrix, a.pos, p[0]);
    mat_mul4(cullMatrix, b.pos, p[1]);
    mat_mul4(cullMatrix, c.pos, p[2]);
    for (auto &q : p)
        if (q[3] <= 0.0f) return 0;     // crossing the eye: left to the GL
    const float area = (p[1][0] / p[1][3] - p[0][0] / p[0][3]) * (p[2][1] / p[2][3] - p[0][1] / p[0][3]) -
                       (p[2][0] / p[2][3] - p[0][0] / p[0][3]) * (p[1][1] / p[1][3] - p[0][1] / p[0][3]);
    const int front = area > 0.0f;
    return cullFace == GL_BACK ? !front : front;
}

// The gathered vertices of one mode in outline (polygon mode GL_LINE) or filled.
static GLenum prim_convert(GLenum mode, const Vertex *v, int n, int outline) {
    // The result goes into tri and triCount, and the return value is the mode to draw it with. The
    // reset matters because tri_add only appends.
    triCount = 0;
    if (outline && culling) cull_prepare();
    switch (mode) {
    case GL_POINTS:
        for (int i = 0; i < n; i++) tri_add(v[i]);
        return GL_POINTS;
    case GL_LINES:
        for (int i = 0; i + 1 < n; i += 2) edge_add(v[i], v[i + 1]);
        return GL_LINES;
    case GL_LINE_STRIP:
        for (int i = 0; i + 1 < n; i++) edge_add(v[i], v[i + 1]);
        return GL_LINES;
    case GL_LINE_LOOP:
        for (int i = 0; i + 1 < n; i++) edge_add(v[i], v[i + 1]);
        // The closing edge needs three vertices or more; with two it would draw the same segment a
        // second time.
        if (n > 2) edge_add(v[n - 1], v[0]);
        return GL_LINES;
    case GL_TRIANGLES:
        // Vertices left over after the last whole primitive are ignored, as GL does: 7 vertices
        // give two triangles.
        for (int i = 0; i + 2 < n; i += 3) {
            if (outline) {
                if (culled(v[i], v[i + 1], v[i + 2])) continue;
                edge_add(v[i], v[i + 1]);
                edge_add(v[i + 1], v[i + 2]);
                edge_add(v[i + 2], v[i]);
            } else {
                tri_add(v[i]);
                tri_add(v[i + 1]);
                tri_add(v[i + 2]);
            }
        }
        return outline ? GL_LINES : GL_TRIANGLES;
    case GL_TRIANGLE_STRIP:
        for (int i = 0; i + 2 < n; i++) {
            // Every second triangle of a strip winds the other way, so odd ones swap their last
            // two vertices: triangle 0 is v0, v1, v2 and triangle 1 is v1, v3, v2. Without the
            // swap, culling would drop every other triangle.
            const Vertex &a = v[i], &b = v[i % 2 ? i + 2 : i + 1], &c = v[i % 2 ? i + 1 : i + 2];
            if (outline) {
                edge_add(a, b);
                edge_add(b, c);
                edge_add(c, a);
            } else {
                tri_add(a);
                tri_add(b);
                tri_add(c);
            }
        }
        return outline ? GL_LINES : GL_TRIANGLES;
    case GL_QUADS:
        for (int i = 0; i + 3 < n; i += 4) {
            // The first three corners decide for the whole quad, which assumes it is flat and
            // convex.
            if (outline && culled(v[i], v[i + 1], v[i + 2])) continue;
            quad_add(v[i], v[i + 1], v[i + 2], v[i + 3], outline);
        }
        return outline ? GL_LINES : GL_TRIANGLES;
    case GL_QUAD_STRIP:
        // the quad i, i+1, i+3, i+2
        for (int i = 0; i + 3 < n; i += 2) quad_add(v[i], v[i + 1], v[i + 3], v[i + 2], outline);
        return outline ? GL_LINES : GL_TRIANGLES;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        if (outline && mode == GL_POLYGON) {
            // Only the border is drawn, the modulo joining the last vertex to the first. A fan, in
            // contrast, shows the inner edges of each of its triangles below.
            for (int i = 0; i < n && n > 2; i++) edge_add(v[i], v[(i + 1) % n]);
            return GL_LINES;
        }
        for (int i = 1; i + 1 < n; i++) {
            if (outline) {
                edge_add(v[0], v[i]);
                edge_add(v[i], v[i + 1]);
                edge_add(v[i + 1], v[0]);
            } else {
                tri_add(v[0]);
                tri_add(v[i]);
                tri_add(v[i + 1]);
            }
        }
        return outline ? GL_LINES : GL_TRIANGLES;
    default:
        // An unknown mode leaves triCount at 0, so arrays_draw returns without drawing.
        return GL_POINTS;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing arrays
// ---------------------------------------------------------------------------------------------

static void mat_mul4(const float *m, const float *v, float *out) {
    // Column-major, as glGetFloatv returns matrices. out must not be v: each result is written
    // while the later rows still read the input.
    for (int r = 0; r < 4; r++) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Sphere map coordinates from the eye-space position and normal, as GL makes them.
static void sphere_map(Vertex *v, int n) {
    // Writes into the vertices it is given, only the s or t of unit 0 whose generation is on. The
    // positions must still be object coordinates, so arrays_draw calls this before lines_widen
    // replaces them with clip coordinates.
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // the normal matrix: the inverse transpose of the upper 3x3
    float a = mv[0], b = mv[4], c = mv[8], d = mv[1], e = mv[5], f = mv[9], g = mv[2], h = mv[6], i = mv[10];
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A singular matrix gives zero normals instead of a division by zero; the reflection below is
    // then just the view direction.
    float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // rows of the inverse transpose
    float nm[9] = {(e * i - f * h) * inv, -(d * i - f * g) * inv, (d * h - e * g) * inv,
                   -(b * i - c * h) * inv, (a * i - c * g) * inv, -(a * h - b * g) * inv,
                   (b * f - c * e) * inv, -(a * f - c * d) * inv, (a * e - b * d) * inv};
    for (int k = 0; k < n; k++) {
        float eye[4];
        mat_mul4(mv, v[k].pos, eye);
        float u[3] = {eye[0], eye[1], eye[2]};
        if (eye[3] != 0.0f && eye[3] != 1.0f)
            for (int j = 0; j < 3; j++) u[j] /= eye[3];
        float len = sqrtf(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (len > 0.0f)
            for (int j = 0; j < 3; j++) u[j] /= len;
        const float *nn = v[k].nrm;
        float en[3];
        for (int j = 0; j < 3; j++) en[j] = nm[j * 3 + 0] * nn[0] + nm[j * 3 + 1] * nn[1] + nm[j * 3 + 2] * nn[2];
        float dot = u[0] * en[0] + u[1] * en[1] + u[2] * en[2];
        float r[3];
        for (int j = 0; j < 3; j++) r[j] = u[j] - 2.0f * en[j] * dot;
        // A surface facing the eye straight ahead has u = (0,0,-1) and normal (0,0,1), so dot =
        // -1, r = (0,0,1), m = 2 * sqrt(4) = 4 and both coordinates are 0.5, the middle of the
        // map. m is 0 only when r is (0,0,-1), where the value 1 avoids dividing by zero.
        float m = 2.0f * sqrtf(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
        if (m == 0.0f) m = 1.0f;
        if (genS) v[k].tex[0][0] = r[0] / m + 0.5f;
        if (genT) v[k].tex[0][1] = r[1] / m + 0.5f;
    }
}

// A projective coordinate (q not 1) is divided per fragment by GL; here per vertex, so a polygon
// that carries one is cut into small triangles first, over which the divide is near enough.
static int prim_projective(const Vertex *v, int n) {
    // All units are checked, including those without a texture, so a coordinate left with q other
    // than 1 on an unused unit also causes the cutting.
    for (int i = 0; i < n; i++)
        for (int u = 0; u < UNITS; u++)
            if (v[i].tex[u][3] != 1.0f) return 1;
    return 0;
}

// The weights should add up to 1. Everything is mixed linearly, q included, so each new corner
// gets its own correct divide later in arrays_draw.
static Vertex vert_mix3(const Vertex &a, const Vertex &b, const Vertex &c, float wa, float wb, float wc) {
    Vertex out;
    const float *pa = (const float *)&a, *pb = (const float *)&b, *pc = (const float *)&c;
    float *po = (float *)&out;
    for (size_t k = 0; k < sizeof(Vertex) / sizeof(float); k++) po[k] = pa[k] * wa + pb[k] * wb + pc[k] * wc;
    return out;
}

#define SUBDIVIDE 8
// Spare buffer shared by tri_subdivide and lines_widen. After each use it trades places with tri,
// so both allocations are kept for later draws.
static Vertex *fine;
static int fineRoom;

// Each triangle of tri cut into SUBDIVIDE^2 pieces.
static void tri_subdivide() {
    const int pieces = SUBDIVIDE * SUBDIVIDE * 3;
    // Room for the exact output: a triangle yields 36 upright and 28 inverted pieces, 64 in all,
    // which is 192 vertices. It is reserved up front because the loop writes without checking.
    fine = grow(fine, &fineRoom, triCount / 3 * pieces);
    int out = 0;
    for (int t = 0; t + 2 < triCount; t += 3) {
        const Vertex &a = tri[t], &b = tri[t + 1], &c = tri[t + 2];
        const float s = 1.0f / SUBDIVIDE;
        for (int i = 0; i < SUBDIVIDE; i++)
            for (int j = 0; i + j < SUBDIVIDE; j++) {
                // barycentric grid: (i, j) weights of b and c
                fine[out++] = vert_mix3(a, b, c, 1 - (i + j) * s, i * s, j * s);
                // The three weights of every corner add up to 1. For i = j = 0 the corners are a,
                // then a moved an eighth of the way to b, then a moved an eighth towards c, which
                // keeps the winding of the source triangle.
                fine[out++] = vert_mix3(a, b, c, 1 - (i + j + 1) * s, (i + 1) * s, j * s);
                fine[out++] = vert_mix3(a, b, c, 1 - (i + j + 1) * s, i * s, (j + 1) * s);
                // The inverted piece fills the gap between upright neighbours. The last cell of
                // each row has none, since it would reach past the edge b-c.
                if (i + j + 1 < SUBDIVIDE) {
                    fine[out++] = vert_mix3(a, b, c, 1 - (i + j + 1) * s, (i + 1) * s, j * s);
                    fine[out++] = vert_mix3(a, b, c, 1 - (i + j + 2) * s, (i + 1) * s, (j + 1) * s);
                    fine[out++] = vert_mix3(a, b, c, 1 - (i + j + 1) * s, i * s, (j + 1) * s);
                }
            }
    }
    Vertex *swap = tri;
    int swapRoom = triRoom;
    // Pointers and their rooms have to be swapped together, or grow would trust the size of the
    // wrong block.
    tri = fine;
    triRoom = fineRoom;
    fine = swap;
    fineRoom = swapRoom;
    triCount = out;
}

// Enabled is not enough: texture name 0 counts as no texture, so such a unit gets no coordinates.
static int unit_textured(int u) {
    return tex2d[u] && bound[u] != 0;
}

// GL_REPLACE on a picture without alpha keeps the colour's alpha, which the emulation drops:
// drawn as GL_MODULATE with a white colour of that alpha instead.
static int replace_opaque() {
    // Looks at unit 0 only, and depends on texture_upload having recorded whether the bound
    // picture came without alpha.
    return unit_textured(0) && envMode[0] == GL_REPLACE && bound[0] < MAX_TEXTURES && texOpaque[bound[0]];
}

// Wide lines as two triangles each, in clip space with both matrices identity.
static void lines_widen(Vertex *v, int n, float width) {
    float mv[16], pr[16], m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s += pr[k * 4 + r] * mv[c * 4 + k];
            m[c * 4 + r] = s;
        }
    // The input may be tri itself, so the output must go elsewhere. Each line becomes two
    // triangles, six vertices.
    fine = grow(fine, &fineRoom, n / 2 * 6);
    int out = 0;
    const float vw = viewport[2] > 0 ? (float)viewport[2] : 1.0f, vh = viewport[3] > 0 ? (float)viewport[3] : 1.0f;
    for (int i = 0; i + 1 < n; i += 2) {
        Vertex a = v[i], b = v[i + 1];
        float ca[4], cb[4];
        mat_mul4(m, a.pos, ca);
        mat_mul4(m, b.pos, cb);
        // With an end at or behind the eye the divide by w would mirror or blow up the point, so
        // the whole line is dropped, not clipped.
        if (ca[3] <= 0.0f || cb[3] <= 0.0f) continue;
        // The direction is measured in pixels, not device units, so that the offset stands square
        // to the line on a viewport that is not square.
        float dx = (cb[0] / cb[3] - ca[0] / ca[3]) * vw * 0.5f, dy = (cb[1] / cb[3] - ca[1] / ca[3]) * vh * 0.5f;
        float len = sqrtf(dx * dx + dy * dy);
        if (len == 0.0f) continue;
        // half the width across the line, in normalised device units
        float ox = -dy / len * width * 0.5f * 2.0f / vw, oy = dx / len * width * 0.5f * 2.0f / vh;
        Vertex q[4] = {a, a, b, b};
        const float sign[4] = {1, -1, -1, 1};
        const float *cc[4] = {ca, ca, cb, cb};
        for (int k = 0; k < 4; k++) {
            // The offset is multiplied by w because the GL divides by w afterwards; this keeps the
            // line equally wide at both ends whatever their depth.
            q[k].pos[0] = cc[k][0] + sign[k] * ox * cc[k][3];
            q[k].pos[1] = cc[k][1] + sign[k] * oy * cc[k][3];
            q[k].pos[2] = cc[k][2];
            q[k].pos[3] = cc[k][3];
        }
        fine[out++] = q[0];
        fine[out++] = q[1];
        fine[out++] = q[2];
        fine[out++] = q[0];
        fine[out++] = q[2];
        fine[out++] = q[3];
    }
    Vertex *swap = tri;
    int swapRoom = triRoom;
    tri = fine;
    triRoom = fineRoom;
    fine = swap;
    fineRoom = swapRoom;
    triCount = out;
}

// Common end of immediate mode, indexed arrays and list replay: turns the vertices into Flat
// records and draws them under the current texture, lighting and matrix state. v is written to
// when sphere mapping is on. The matrix mode, unit 0's environment mode and the active unit are
// put back before returning.
static void arrays_draw(GLenum mode, Vertex *v, int n) {
    if (n <= 0) return;
    if (genS || genT) sphere_map(v, n);
    int clip = 0;
    // Widths up to 1.5 are drawn as ordinary GL lines. Wider ones come back from lines_widen as
    // triangles in tri, so v, n and mode all have to be replaced together.
    if (mode == GL_LINES && lineWidth > 1.5f) {
        lines_widen(v, n, lineWidth);
        v = tri;
        n = triCount;
        mode = GL_TRIANGLES;
        clip = 1;
        if (n <= 0) return;
    }
    const int replace = replace_opaque();
    flat = grow(flat, &flatRoom, n);
    // One past the highest textured unit, so units below it get coordinates even when untextured:
    // textures on units 0 and 2 give 3.
    int units = 0;
    for (int u = 0; u < UNITS; u++)
        if (unit_textured(u)) units = u + 1;
    for (int i = 0; i < n; i++) {
        Flat &f = flat[i];
        memcpy(f.pos, v[i].pos, sizeof f.pos);
        memcpy(f.col, v[i].col, sizeof f.col);
        if (replace) f.col[0] = f.col[1] = f.col[2] = 1.0f;
        for (int u = 0; u < units; u++) {
            const float q = v[i].tex[u][3];
            // Applies q before the coordinates shrink to two components: s = 2, t = 1 with q = 2
            // becomes 1 and 0.5. A q of 0 leaves them undivided.
            const float d = q != 0.0f ? 1.0f / q : 1.0f;
            f.tex[u][0] = v[i].tex[u][0] * d;
            f.tex[u][1] = v[i].tex[u][1] * d;
        }
        memcpy(f.nrm, v[i].nrm, sizeof f.nrm);
    }
    if (replace) {
        glActiveTexture(GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    GLint mode0 = (GLint)matrixMode;
    // Widened lines are already in clip space, so both matrices must be identity or they would be
    // transformed twice. The modelview is pushed last and therefore popped first below, while the
    // matrix mode still points at it.
    if (clip) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (lighting) glEnableClientState(GL_NORMAL_ARRAY);
    for (int u = 0; u < units; u++) {
        glClientActiveTexture(GL_TEXTURE0 + u);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // the emulation copies each draw into a buffer of its own of GL_MAX_TEMP_BUFFER_SIZE bytes
    for (int first = 0; first < n; first += DRAW_CHUNK) {
        // A Flat record is 76 bytes, so a full chunk hands over 912000 bytes. The pointers are set
        // anew for each chunk, which lets every draw start at index 0.
        const int count = n - first < DRAW_CHUNK ? n - first : DRAW_CHUNK;
        const Flat *f = flat + first;
        glVertexPointer(4, GL_FLOAT, sizeof(Flat), f->pos);
        glColorPointer(4, GL_FLOAT, sizeof(Flat), f->col);
        if (lighting) glNormalPointer(GL_FLOAT, sizeof(Flat), f->nrm);
        for (int u = 0; u < units; u++) {
            glClientActiveTexture(GL_TEXTURE0 + u);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Flat), f->tex[u]);
        }
        glDrawArrays(mode, 0, count);
    }
    for (int u = units - 1; u >= 0; u--) {
        glClientActiveTexture(GL_TEXTURE0 + u);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    if (lighting) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (clip) {
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode((GLenum)mode0);
    }
    // Unit 0 is still the active unit here, so the mode goes back to the right one before the
    // caller's unit is selected again. envMode was not touched and still says GL_REPLACE.
    if (replace) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        if (activeUnit != 0) glActiveTexture(GL_TEXTURE0 + activeUnit);
    }
    // the emulation keeps its own current colour: the layer's, as GL leaves it after the vertices
    glColor4f(current.col[0], current.col[1], current.col[2], current.col[3]);
}

// Appends one batch to the list being compiled and copies the vertices, since tri is reused by the
// next flush. The reference to the new batch must be taken after grow, which may move the array. A
// non-null material is stored as a complete set of four.
static void list_store(GLenum mode, const Vertex *v, int n, const GLfloat (*material)[4]) {
    List &l = lists[compiling];
    l.batches = grow(l.batches, &l.room, l.count + 1);
    Batch &b = l.batches[l.count++];
    memset(&b, 0, sizeof b);
    b.mode = mode;
    b.count = n;
    if (n > 0) {
        b.verts = (Vertex *)malloc(sizeof(Vertex) * n);
        memcpy(b.verts, v, sizeof(Vertex) * n);
    }
    if (material) {
        memcpy(b.material, material, sizeof b.material);
        b.hasMaterial = 1;
    }
}

// The primitives gathered so far are drawn (or stored in the list being compiled); `keep`
// vertices of an unfinished primitive stay for the next flush.
static void prim_flush(int keep) {
    // Nothing happens when every vertex is to be kept. Otherwise the first n are converted, cut up
    // if projective, then stored or drawn, and the kept ones move to the front of prim. Cutting
    // and outlining happen before storing, so a compiled list keeps the shape that was in force at
    // compile time.
    const int n = primCount - keep;
    if (n <= 0) return;
    GLenum mode = prim_convert(primMode, prim, n, polygonMode == GL_LINE);
    if (prim_projective(prim, n) && mode == GL_TRIANGLES) tri_subdivide();
    if (compiling) list_store(mode, tri, triCount, nullptr);
    else arrays_draw(mode, tri, triCount);
    memmove(prim, prim + n, sizeof(Vertex) * keep);
    primCount = keep;
}

// ---------------------------------------------------------------------------------------------
// Immediate mode
// ---------------------------------------------------------------------------------------------

void webgl_begin(GLenum mode) {
    primMode = mode;
    primCount = 0;
}

void webgl_end(void) {
    // Drawing must come before the mode is cleared, because prim_flush converts by primMode.
    prim_flush(0);
    primMode = (GLenum)-1;
}

void webgl_vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    prim = grow(prim, &primRoom, primCount + 1);
    Vertex &v = prim[primCount++];
    // Copies every current attribute first and then sets the position, so later colour, normal or
    // texture calls affect only the vertices that follow.
    v = current;
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    v.pos[3] = w;
}

void webgl_color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    current.col[0] = r;
    current.col[1] = g;
    current.col[2] = b;
    current.col[3] = a;
    // Between begin and end each vertex carries its own colour, so the emulation is told only
    // outside; arrays_draw hands it the final colour after the draw.
    if (primMode == (GLenum)-1) glColor4f(r, g, b, a);
}

void webgl_texCoord4f(GLenum unit, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    int u = (int)(unit - GL_TEXTURE0);
    // A unit outside the four kept here is ignored; a value below GL_TEXTURE0 turns negative in
    // the conversion and is caught as well.
    if (u < 0 || u >= UNITS) return;
    current.tex[u][0] = s;
    current.tex[u][1] = t;
    current.tex[u][2] = r;
    current.tex[u][3] = q;
}

void webgl_normal3f(GLfloat x, GLfloat y, GLfloat z) {
    current.nrm[0] = x;
    current.nrm[1] = y;
    current.nrm[2] = z;
    if (primMode == (GLenum)-1) glNormal3f(x, y, z);
}

// Whole primitives of the modes a material may change between.
static int prim_whole() {
    // Seven vertices of GL_TRIANGLES give 6, so material_set flushes two triangles and keeps one
    // vertex. Strips, fans and polygons give 0: their vertices depend on each other, so nothing is
    // flushed until the end.
    switch (primMode) {
    case GL_TRIANGLES: return primCount - primCount % 3;
    case GL_QUADS: return primCount - primCount % 4;
    case GL_LINES: return primCount - primCount % 2;
    case GL_POINTS: return primCount;
    default: return 0;
    }
}

// The last values given, in the slot order of Batch::material. Of the shininess row only the first
// float counts.
static GLfloat materialNow[4][4];

static void material_apply(const GLfloat (*m)[4]) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m[0]);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m[1]);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m[2]);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, m[3]);
}

static void material_set(GLenum face, GLenum name, const GLfloat *value) {
    int slot = name == GL_AMBIENT ? 0 : name == GL_DIFFUSE ? 1 : name == GL_SPECULAR ? 2 : name == GL_SHININESS ? 3 : -1;
    // Triangles already complete belong to the old material, so they are drawn or stored before
    // the new value takes effect.
    if (primMode != (GLenum)-1) prim_flush(primCount - prim_whole());
    // Shininess is a single float and webgl_materialf passes the address of just one, so copying
    // four would read past it. Names without a slot are not remembered.
    if (slot >= 0) memcpy(materialNow[slot], value, sizeof(GLfloat) * (slot == 3 ? 1 : 4));
    if (compiling) {
        list_store(GL_POINTS, nullptr, 0, materialNow);
        return;
    }
    glMaterialfv(face, name, value);
}

void webgl_materialfv(GLenum face, GLenum name, const GLfloat *value) {
    material_set(face, name, value);
}

void webgl_materialf(GLenum face, GLenum name, GLfloat value) {
    material_set(face, name, &value);
}

// ---------------------------------------------------------------------------------------------
// Display lists: the arrays each glEnd made, drawn again with the state of the call
// ---------------------------------------------------------------------------------------------

GLuint webgl_genLists(GLsizei range) {
    // Searches for the first run of `range` unreserved names. It starts at 1 because 0 means no
    // list, both to GL and in `compiling`. Names beyond listRoom count as free, so the search ends
    // there at the latest.
    int first = 1;
    for (;;) {
        int free = 1;
        for (int k = 0; k < range; k++)
            if (first + k < listRoom && lists[first + k].used) free = 0;
        if (free) break;
        first++;
    }
    int oldRoom = listRoom;
    lists = grow(lists, &listRoom, first + range);
    // List records fresh from grow hold garbage, and a stray used flag or batch pointer would be
    // taken as real. When nothing grew the size is 0 and the call does nothing.
    memset(lists + oldRoom, 0, sizeof(List) * (listRoom - oldRoom));
    for (int k = 0; k < range; k++) lists[first + k].used = 1;
    return (GLuint)first;
}

static void list_clear(List &l) {
    // Frees what the batches own before the batch array itself, and leaves `used` alone:
    // webgl_newList empties a list whose name stays reserved, while webgl_deleteLists releases the
    // name afterwards.
    for (int i = 0; i < l.count; i++) free(l.batches[i].verts);
    free(l.batches);
    l.batches = nullptr;
    l.count = l.room = 0;
}

void webgl_newList(GLuint list, GLenum mode) {
    (void)mode;
    // A name not reserved by webgl_genLists is ignored and compiling does not start. For a
    // reserved one the old content is freed at once, so recompiling replaces the list.
    if ((int)list >= listRoom || !lists[list].used) return;
    list_clear(lists[list]);
    compiling = (int)list;
}

void webgl_endList(void) {
    compiling = 0;
}

void webgl_callList(GLuint list) {
    if ((int)list >= listRoom || !lists[list].used) return;
    List &l = lists[list];
    for (int i = 0; i < l.count; i++) {
        Batch &b = l.batches[i];
        // Material batches come before the geometry they were recorded ahead of, and set all four
        // properties. The material stays set after the list ends.
        if (b.hasMaterial) material_apply(b.material);
        if (b.count) {
            // the arrays are drawn in place: generated coordinates are written over
            arrays_draw(b.mode, b.verts, b.count);
        }
    }
}

void webgl_deleteLists(GLuint list, GLsizei range) {
    for (int k = 0; k < range; k++)
        if ((int)(list + k) < listRoom) {
            list_clear(lists[list + k]);
            lists[list + k].used = 0;
        }
}

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

// The layer keeps what it must know itself (texture coordinates to make, and answers the
// emulation gets wrong or would stall on); the rest goes on to the emulation.
static void webgl_setCap(GLenum cap, int on) {
    if (cap == GL_TEXTURE_GEN_S) genS = on;
    else if (cap == GL_TEXTURE_GEN_T) genT = on;
    else if (cap == GL_TEXTURE_GEN_R || cap == GL_TEXTURE_GEN_Q) return;
    else {
        // The flag belongs to the unit selected at this moment. These copies decide what
        // arrays_draw sends and what webgl_isEnabled answers, so a capability answered there must
        // be recorded here.
        if (cap == GL_TEXTURE_2D) tex2d[activeUnit] = on;
        if (cap == GL_LIGHTING) lighting = on;
        if (cap == GL_CULL_FACE) culling = on;
        if (cap == GL_BLEND) blending = on;
        if (cap == GL_DEPTH_TEST) depthTest = on;
        if (on) glEnable(cap);
        else glDisable(cap);
    }
}

void webgl_enable(GLenum cap) { webgl_setCap(cap, 1); }

void webgl_disable(GLenum cap) { webgl_setCap(cap, 0); }

GLboolean webgl_isEnabled(GLenum cap) {
    if (cap == GL_TEXTURE_GEN_S) return (GLboolean)genS;
    if (cap == GL_TEXTURE_GEN_T) return (GLboolean)genT;
    if (cap == GL_TEXTURE_2D) return (GLboolean)tex2d[activeUnit];
    if (cap == GL_BLEND) return (GLboolean)blending;
    if (cap == GL_DEPTH_TEST) return (GLboolean)depthTest;
    if (cap == GL_CULL_FACE) return (GLboolean)culling;
    if (cap == GL_LIGHTING) return (GLboolean)lighting;
    return glIsEnabled(cap);
}

void webgl_texGenf(GLenum coord, GLenum name, GLfloat value) {
    // sphere maps only, the one mode the player asks for
    (void)coord;
    (void)name;
    (void)value;
}

void webgl_activeTexture(GLenum unit) {
    // The index is used on every per-unit table, so a unit beyond the four is counted as unit 0
    // there.
    activeUnit = (int)(unit - GL_TEXTURE0);
    if (activeUnit < 0 || activeUnit >= UNITS) activeUnit = 0;
    glActiveTexture(unit);
}

void webgl_bindTexture(GLenum target, GLuint name) {
    // Remembered per unit: unit_textured needs to know whether a texture is bound, and
    // texture_upload which name it is filling. A texture must therefore be bound before it is
    // uploaded.
    bound[activeUnit] = name;
    glBindTexture(target, name);
}

void webgl_texEnvi(GLenum target, GLenum name, GLint value) {
    if (name == GL_TEXTURE_ENV_MODE) envMode[activeUnit] = value;
    glTexEnvi(target, name, value);
}

void webgl_getTexEnviv(GLenum target, GLenum name, GLint *value) {
    if (target == GL_TEXTURE_ENV && name == GL_TEXTURE_ENV_MODE) {
        *value = envMode[activeUnit];
        return;
    }
    glGetTexEnviv(target, name, value);
}

void webgl_cullFace(GLenum face) {
    cullFace = face;
    glCullFace(face);
}

// WebGL has no fixed-function unit count: the emulation's combiners take as many as the
// fragment stage samples, as a desktop GL of its time had them.
void webgl_getIntegerv(GLenum name, GLint *value) {
    switch (name) {
    case GL_BLEND_SRC: *value = (GLint)blendSrc; return;
    case GL_BLEND_DST: *value = (GLint)blendDst; return;
    case GL_DEPTH_WRITEMASK: *value = depthWrites; return;
    case GL_UNPACK_ALIGNMENT: *value = unpackAlignment; return;
    case GL_PACK_ALIGNMENT: *value = packAlignment; return;
    default: break;
    }
    if (name == GL_MAX_TEXTURE_UNITS) {
        GLint units = 0;
        // Never more than the four units the layer has tables for: 16 image units are reported as
        // 4.
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
        *value = units < 4 ? units : 4;
        return;
    }
    glGetIntegerv(name, value);
}

void webgl_depthMask(GLboolean write) {
    // Kept as plain 0 or 1, which is what webgl_getIntegerv returns for the depth write mask.
    depthWrites = write ? 1 : 0;
    glDepthMask(write);
}

void webgl_pixelStorei(GLenum name, GLint value) {
    if (name == GL_UNPACK_ALIGNMENT) unpackAlignment = value;
    if (name == GL_PACK_ALIGNMENT) packAlignment = value;
    glPixelStorei(name, value);
}

// The browser shows the frame once the swap hands it over: waiting for the GPU here would only
// keep the next frame from being prepared meanwhile.
void webgl_finish(void) {}

void webgl_blendFunc(GLenum source, GLenum destination) {
    blendSrc = source;
    blendDst = destination;
    glBlendFunc(source, destination);
}

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------

static unsigned char *convertBuf;
static int convertRoom;

// RGB or RGBA bytes, tightly packed rows, from what the caller gave.
static const void *pixels_plain(GLsizei width, GLsizei height, GLenum format, const void *pixels,
                                GLenum *plain) {
    const int alignment = unpackAlignment;
    // Input must be 8-bit RGB, BGR, RGBA or BGRA; anything but the two four-byte formats is taken
    // as three bytes a pixel.
    const int bpp = (format == GL_RGBA || format == GL_BGRA) ? 4 : 3;
    *plain = bpp == 4 ? GL_RGBA : GL_RGB;
    // Rounds the row up to the caller's alignment: 5 RGB pixels are 15 bytes, so rows start 16
    // bytes apart at alignment 4.
    const int row = width * bpp, pitch = (row + alignment - 1) / alignment * alignment;
    const int swap = format == GL_BGR || format == GL_BGRA;
    // Data that already has the right order and no padding is passed on without a copy, and a null
    // pointer stays null, which makes GL reserve the texture without filling it. Otherwise the
    // result lies in convertBuf and lasts only until the next conversion or webgl_readPixels.
    if (!pixels || (!swap && pitch == row)) return pixels;
    convertBuf = grow(convertBuf, &convertRoom, row * height);
    for (int y = 0; y < height; y++) {
        const unsigned char *src = (const unsigned char *)pixels + (size_t)y * pitch;
        unsigned char *dst = convertBuf + (size_t)y * row;
        memcpy(dst, src, row);
        if (swap)
            for (int x = 0; x < width; x++) {
                // Exchanges the first and third byte in the copy, so the caller's picture stays as
                // it was.
                unsigned char t = dst[x * bpp];
                dst[x * bpp] = dst[x * bpp + 2];
                dst[x * bpp + 2] = t;
            }
    }
    return convertBuf;
}

static void texture_upload(GLint level, GLsizei width, GLsizei height, GLenum format, const void *pixels) {
    GLenum plain;
    const void *data = pixels_plain(width, height, format, pixels, &plain);
    // The rows are packed by now, so the alignment must be 1 for the upload, then go back to what
    // the caller set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, (GLint)plain, width, height, 0, plain, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    // Only the base level decides whether the texture counts as opaque, and replace_opaque reads
    // this at each draw.
    if (level == 0 && bound[activeUnit] < MAX_TEXTURES) texOpaque[bound[activeUnit]] = plain == GL_RGB;
}

void webgl_texImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                      GLint border, GLenum format, GLenum type, const void *pixels) {
    (void)internal;
    (void)border;
    (void)type;
    // A proxy only asks whether a size would fit. Nothing is uploaded, and
    // webgl_getTexLevelParameteriv answers with the size limit.
    if (target == GL_PROXY_TEXTURE_2D) return;
    texture_upload(level, width, height, format, pixels);
}

// Level 0 as given, the GL generates the rest.
GLint webgl_build2DMipmaps(GLenum target, GLint internal, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, const void *pixels) {
    (void)internal;
    (void)type;
    texture_upload(0, width, height, format, pixels);
    glGenerateMipmap(target);
    // 0 is what the GLU call returns on success.
    return 0;
}

void webgl_texParameteri(GLenum target, GLenum name, GLint value) {
    // WebGL lacks GL_CLAMP; clamping to the edge is the closest mode it has.
    if (value == GL_CLAMP) value = GL_CLAMP_TO_EDGE;
    glTexParameteri(target, name, value);
}

void webgl_getTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint *value) {
    (void)target;
    (void)level;
    (void)name;
    // only the proxy asks: any size up to the limit is taken
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    *value = limit;
}

// WebGL reads RGBA only: read so and pack the rows as asked.
void webgl_readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels) {
    if (format != GL_RGB || !pixels) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    // Room for four bytes a pixel, though only three reach the caller. This is the same buffer the
    // uploads convert in, so it overwrites any earlier conversion.
    convertBuf = grow(convertBuf, &convertRoom, width * height * 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, convertBuf);
    const int alignment = packAlignment;
    // Rows are spaced by the pack alignment: 5 pixels give 15 bytes of colour and a pitch of 16,
    // and the padding byte of the caller's buffer is left untouched.
    const int row = width * 3, pitch = (row + alignment - 1) / alignment * alignment;
    for (int r = 0; r < height; r++) {
        unsigned char *dst = (unsigned char *)pixels + (size_t)r * pitch;
        const unsigned char *src = convertBuf + (size_t)r * width * 4;
        for (int c = 0; c < width; c++) {
            dst[c * 3] = src[c * 4];
            dst[c * 3 + 1] = src[c * 4 + 1];
            dst[c * 3 + 2] = src[c * 4 + 2];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Matrices, lines, arrays, attributes
// ---------------------------------------------------------------------------------------------

void webgl_lookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
                  GLdouble ux, GLdouble uy, GLdouble uz) {
    // Builds forward f, side s = f x up and true up v = s x f, so the given up needs neither unit
    // length nor a right angle to the view. Looking from the origin down -z with y up gives s =
    // (1,0,0) and v = (0,1,0), the identity.
    double f[3] = {cx - ex, cy - ey, cz - ez};
    double fl = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (fl > 0.0)
        for (double &c : f) c /= fl;
    double u[3] = {ux, uy, uz};
    double s[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    double sl = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    // If up runs along the view direction the side vector is zero; it is then left undivided,
    // which avoids NaNs.
    if (sl > 0.0)
        for (double &c : s) c /= sl;
    double v[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // Written column by column, so s, v and -f form the rows. The current matrix is multiplied by
    // the rotation first and the translation second, which makes the translation act on points
    // first and bring the eye to the origin.
    GLfloat m[16] = {(GLfloat)s[0], (GLfloat)v[0], (GLfloat)-f[0], 0, (GLfloat)s[1], (GLfloat)v[1], (GLfloat)-f[1], 0,
                     (GLfloat)s[2], (GLfloat)v[2], (GLfloat)-f[2], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glTranslatef((GLfloat)-ex, (GLfloat)-ey, (GLfloat)-ez);
}

void webgl_lineWidth(GLfloat width) {
    // Only remembered: arrays_draw reads it when drawing, so a display list replays with the width
    // set at the time of the call.
    lineWidth = width;
}

void webgl_polygonMode(GLenum face, GLenum mode) {
    (void)face;
    // One mode serves both faces. It is read when primitives are converted, so a display list
    // keeps the mode it was compiled with.
    polygonMode = mode;
}

void webgl_pointSize(GLfloat size) {
    (void)size;
}

void webgl_matrixMode(GLenum mode) {
    matrixMode = mode;
    glMatrixMode(mode);
}

void webgl_viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    viewport[0] = x;
    viewport[1] = y;
    // lines_widen needs the size to turn a width in pixels into device units.
    viewport[2] = width;
    viewport[3] = height;
    glViewport(x, y, width, height);
}

// The caller's vertex arrays (floats), gathered into vertices by index and drawn as the
// layer draws every primitive.
struct ClientArray {
    // stride is in bytes. data is the caller's memory, not a copy, and must still be valid when
    // webgl_drawRangeElements reads it.
    int enabled, size, stride;
    const float *data;
};
static ClientArray clientVertex, clientTex[UNITS];
static int clientUnit;

static ClientArray *client_array(GLenum array) {
    if (array == GL_VERTEX_ARRAY) return &clientVertex;
    if (array == GL_TEXTURE_COORD_ARRAY) return &clientTex[clientUnit];
    // Other arrays, such as normals or colours, are not gathered; their enable and disable calls
    // do nothing, and the vertices take the current values instead.
    return nullptr;
}

void webgl_enableClientState(GLenum array) {
    if (ClientArray *a = client_array(array)) a->enabled = 1;
}

void webgl_disableClientState(GLenum array) {
    if (ClientArray *a = client_array(array)) a->enabled = 0;
}

void webgl_clientActiveTexture(GLenum unit) {
    clientUnit = (int)(unit - GL_TEXTURE0);
    if (clientUnit < 0 || clientUnit >= UNITS) clientUnit = 0;
}

static void client_pointer(ClientArray *a, GLint size, GLsizei stride, const void *data) {
    a->size = size;
    // A stride of 0 means tightly packed, so size 3 becomes 12 bytes.
    a->stride = stride ? stride : size * (int)sizeof(float);
    a->data = (const float *)data;
}

void webgl_vertexPointer(GLint size, GLenum type, GLsizei stride, const void *data) {
    (void)type;
    client_pointer(&clientVertex, size, stride, data);
}

void webgl_texCoordPointer(GLint size, GLenum type, GLsizei stride, const void *data) {
    (void)type;
    client_pointer(&clientTex[clientUnit], size, stride, data);
}

static Vertex client_vertex(unsigned index) {
    // Starts from the current attributes, so colour, normal and any disabled array keep the value
    // last set.
    Vertex v = current;
    const ClientArray *arrays[1 + UNITS] = {&clientVertex};
    float *targets[1 + UNITS] = {v.pos};
    for (int u = 0; u < UNITS; u++) {
        arrays[1 + u] = &clientTex[u];
        targets[1 + u] = v.tex[u];
    }
    for (int k = 0; k < 1 + UNITS; k++) {
        const ClientArray *a = arrays[k];
        if (!a->enabled || !a->data) continue;
        const float *src = (const float *)((const char *)a->data + (size_t)index * a->stride);
        float *dst = targets[k];
        // Components the array does not supply take GL's defaults: a two-component coordinate
        // (0.5, 0.25) becomes (0.5, 0.25, 0, 1). Without the 1, prim_projective would take it for
        // a projective one.
        dst[2] = 0.0f;
        dst[3] = 1.0f;
        for (int c = 0; c < a->size && c < 4; c++) dst[c] = src[c];
    }
    return v;
}

void webgl_drawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void *indices) {
    (void)start;
    (void)end;
    // Borrows the gathering buffer of immediate mode, so it must not be called between webgl_begin
    // and webgl_end. Going through prim_flush brings outlines, cutting and display lists along.
    prim = grow(prim, &primRoom, count);
    for (int i = 0; i < count; i++) {
        unsigned index = type == GL_UNSIGNED_SHORT ? ((const GLushort *)indices)[i]
                         : type == GL_UNSIGNED_INT ? ((const GLuint *)indices)[i]
                                                   : ((const GLubyte *)indices)[i];
        prim[i] = client_vertex(index);
    }
    primMode = mode;
    primCount = count;
    prim_flush(0);
    primMode = (GLenum)-1;
}

// What glPrintf pushes: blending and its function, the enables it changes, colour, matrix mode.
struct Attrib {
    // Everything is saved on each push; the mask only decides at the pop which parts are put back.
    GLbitfield mask;
    int blend, depth, texture, lighting, alpha, cull;
    GLenum src, dst;
    float colour[4];
    GLenum matrix;
};
static Attrib attribStack[8];
static int attribDepth;

void webgl_pushAttrib(GLbitfield mask) {
    // Callers can nest eight levels at most; a push on a full stack is ignored.
    if (attribDepth >= 8) return;
    Attrib &a = attribStack[attribDepth++];
    a.mask = mask;
    a.blend = webgl_isEnabled(GL_BLEND);
    a.depth = webgl_isEnabled(GL_DEPTH_TEST);
    // Belongs to the unit active now, and the pop sets it on the unit active then, so both must
    // run with the same unit selected.
    a.texture = tex2d[activeUnit];
    a.lighting = lighting;
    a.alpha = webgl_isEnabled(GL_ALPHA_TEST);
    a.cull = webgl_isEnabled(GL_CULL_FACE);
    a.src = blendSrc;
    a.dst = blendDst;
    memcpy(a.colour, current.col, sizeof a.colour);
    a.matrix = matrixMode;
}

static void attrib_set(GLenum cap, int on) {
    if (on) webgl_enable(cap);
    else webgl_disable(cap);
}

void webgl_popAttrib(void) {
    if (attribDepth <= 0) return;
    const Attrib &a = attribStack[--attribDepth];
    // Blending falls under both bits, as in GL, so either one restores it. All restoring goes
    // through the layer's own functions, which keeps its copies and the emulation's state in step.
    if (a.mask & (GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT)) attrib_set(GL_BLEND, a.blend);
    if (a.mask & GL_ENABLE_BIT) {
        attrib_set(GL_DEPTH_TEST, a.depth);
        attrib_set(GL_TEXTURE_2D, a.texture);
        attrib_set(GL_LIGHTING, a.lighting);
        attrib_set(GL_ALPHA_TEST, a.alpha);
        attrib_set(GL_CULL_FACE, a.cull);
    }
    if (a.mask & GL_COLOR_BUFFER_BIT) webgl_blendFunc(a.src, a.dst);
    if (a.mask & GL_CURRENT_BIT) webgl_color4f(a.colour[0], a.colour[1], a.colour[2], a.colour[3]);
    if (a.mask & GL_TRANSFORM_BIT) webgl_matrixMode(a.matrix);
}
