// The production's models: gear wheels with involute teeth, the meditation sculpture and the
// generic shapes (torus knot, icosphere, torus, star), each a set of closed surfaces.
#include "assets.h"

#include <math.h>

static const float PI = 3.14159265358979f;

// Gear wheel sizes: teeth, module (pitch diameter / teeth), thickness, lightening windows.
struct GearSpec {
    int teeth;
    float module;
    float thickness;
    int windows;
};

// The gear scene puts the train's middle wheel 0.1226 from the outer ones, at (0.025, 0.12),
// and turns them 4 and 2.667 times as fast as the cube's wheels: teeth 40, 15 and 10 of one
// module m with (15 + 10) m / 2 = 0.1226.
static const float GEAR_MODULE = 0.12257651f / 12.5f;

static const GearSpec gearSpecs[3] = {
    {40, GEAR_MODULE, 0.020f, 6},
    {15, GEAR_MODULE, 0.018f, 3},
    {10, GEAR_MODULE, 0.018f, 0},
};

struct Polar {
    float angle, radius;
};

static Vec3 polar_at(Polar p, float z) {
    return Vec3{p.radius * cosf(p.angle), p.radius * sinf(p.angle), z};
}

static Vec3 vec_sub(Vec3 a, Vec3 b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

static Vec3 vec_cross(Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static float vec_dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static Vec3 vec_norm(Vec3 a) {
    float l = sqrtf(vec_dot(a, a));
    return Vec3{a.x / l, a.y / l, a.z / l};
}

static void mesh_addTriangle(Mesh &mesh, int a, int b, int c, int material) {
    mesh.faces.push_back((unsigned short)a);
    mesh.faces.push_back((unsigned short)b);
    mesh.faces.push_back((unsigned short)c);
    mesh.faceMaterial.push_back(material);
}

// Turns the faces added since firstFace so that the closed surface they form encloses a
// positive volume, i.e. every face looks outwards.
static void mesh_orientOutward(Mesh &mesh, size_t firstFace) {
    double volume = 0.0;
    for (size_t f = firstFace; f < mesh.faces.size() / 3; f++) {
        Vec3 a = mesh.vertices[mesh.faces[f * 3]], b = mesh.vertices[mesh.faces[f * 3 + 1]];
        Vec3 c = mesh.vertices[mesh.faces[f * 3 + 2]];
        volume += vec_dot(a, vec_cross(b, c));
    }
    if (volume > 0.0) return;
    for (size_t f = firstFace; f < mesh.faces.size() / 3; f++) {
        unsigned short t = mesh.faces[f * 3 + 1];
        mesh.faces[f * 3 + 1] = mesh.faces[f * 3 + 2];
        mesh.faces[f * 3 + 2] = t;
    }
}

// ---------------------------------------------------------------------------------------------
// Gear wheels
// ---------------------------------------------------------------------------------------------

// Points along each flank beyond its foot: two keep the involute's bulge in the reflection at
// fewer faces than the twenty wheels of the gear scene can afford every frame.
static const int FLANK_STEPS = 2;

// Tooth outline in strictly increasing angle: involute flanks on a 20 degree pressure angle,
// starting at the gap before tooth 0, whose centre is at angle 0.
static std::vector<Polar> gear_outline(const GearSpec &g) {
    float r = g.module * g.teeth * 0.5f, ra = r + g.module, rr = r - 1.25f * g.module;
    float pressure = 20.0f * PI / 180.0f, rb = r * cosf(pressure);
    float pitch = 2.0f * PI / g.teeth, invP = tanf(pressure) - pressure;
    auto halfAngle = [&](float radius) {
        if (radius <= rb) return pitch * 0.25f + invP;
        float a = acosf(rb / radius);
        return pitch * 0.25f + invP - (tanf(a) - a);
    };
    float r0 = rr > rb ? rr : rb;
    std::vector<Polar> out;
    for (int k = 0; k < g.teeth; k++) {
        float c = k * pitch;
        out.push_back(Polar{c - pitch * 0.5f, rr});
        out.push_back(Polar{c - halfAngle(rr), rr});
        for (int j = 1; j <= FLANK_STEPS; j++) {
            float radius = r0 + (ra - r0) * j / FLANK_STEPS;
            out.push_back(Polar{c - halfAngle(radius), radius});
        }
        out.push_back(Polar{c, ra});
        for (int j = FLANK_STEPS; j >= 1; j--) {
            float radius = r0 + (ra - r0) * j / FLANK_STEPS;
            out.push_back(Polar{c + halfAngle(radius), radius});
        }
        out.push_back(Polar{c + halfAngle(rr), rr});
    }
    return out;
}

static std::vector<Polar> gear_ring(float start, int count, float radius) {
    std::vector<Polar> ring;
    for (int k = 0; k < count; k++) ring.push_back(Polar{start + 2.0f * PI * k / count, radius});
    return ring;
}

// Flat band at height z between a closed outline and a ring inside it, both in increasing
// angle: the two are zipped together by always advancing the one whose next point comes first.
static void band_zip(Mesh &mesh, const std::vector<Polar> &outer, const std::vector<Polar> &inner,
                     float z, bool up, int material) {
    int n = (int)outer.size(), m = (int)inner.size();
    int o0 = (int)mesh.vertices.size();
    for (const Polar &p : outer) mesh_addVertex(mesh, polar_at(p, z));
    int i0 = (int)mesh.vertices.size();
    for (const Polar &p : inner) mesh_addVertex(mesh, polar_at(p, z));
    auto angleOuter = [&](int i) { return outer[i % n].angle + (i >= n ? 2.0f * PI : 0.0f); };
    auto angleInner = [&](int j) { return inner[j % m].angle + (j >= m ? 2.0f * PI : 0.0f); };
    int i = 0, j = 0;
    while (i < n || j < m) {
        int a, b, c;
        if (j == m || (i < n && angleOuter(i + 1) <= angleInner(j + 1))) {
            a = o0 + i % n, b = o0 + (i + 1) % n, c = i0 + j % m;
            i++;
        } else {
            a = o0 + i % n, b = i0 + (j + 1) % m, c = i0 + j % m;
            j++;
        }
        if (up) mesh_addTriangle(mesh, a, b, c, material);
        else mesh_addTriangle(mesh, a, c, b, material);
    }
}

// Wall along a polyline of polar points from z0 to z1, one flat quad per segment.
static void wall_segment(Mesh &mesh, Polar p, Polar q, float z0, float z1, bool outward,
                         int material) {
    int a = mesh_addVertex(mesh, polar_at(p, z0)), b = mesh_addVertex(mesh, polar_at(q, z0));
    int c = mesh_addVertex(mesh, polar_at(q, z1)), d = mesh_addVertex(mesh, polar_at(p, z1));
    if (outward) mesh_addQuad(mesh, a, b, c, d, material);
    else mesh_addQuad(mesh, d, c, b, a, material);
}

// Flat quad between two rings at height z for one ring segment.
static void band_segment(Mesh &mesh, Polar in0, Polar in1, Polar out0, Polar out1, float z,
                         bool up, int material) {
    int a = mesh_addVertex(mesh, polar_at(in0, z)), b = mesh_addVertex(mesh, polar_at(out0, z));
    int c = mesh_addVertex(mesh, polar_at(out1, z)), d = mesh_addVertex(mesh, polar_at(in1, z));
    if (up) mesh_addQuad(mesh, a, b, c, d, material);
    else mesh_addQuad(mesh, d, c, b, a, material);
}

// A wheel lying in the file's xy plane, axis along z: a toothed rim, a thinner web with
// lightening windows between spokes, a raised hub and a bore.
static void shapes_gear(Model &model, const GearSpec &g, int material, const char *name) {
    Mesh mesh;
    mesh.name = name;
    float r = g.module * g.teeth * 0.5f;
    float rr = r - 1.25f * g.module, rimInner = rr - 1.0f * g.module;
    float hub = fmaxf(0.3f * r, 1.6f * g.module), bore = 0.45f * hub;
    float H = g.thickness * 0.5f, W = 0.4f * H, HH = 1.3f * H;

    std::vector<Polar> outline = gear_outline(g);
    int ringCount = g.windows > 0 ? g.windows * 5 : 12;
    float start = outline[0].angle + PI / ringCount;
    std::vector<Polar> rim = gear_ring(start, ringCount, rimInner);
    std::vector<Polar> hubRing = gear_ring(start, ringCount, hub);
    std::vector<Polar> boreRing = gear_ring(start, ringCount, bore);
    auto window = [&](int k) { return g.windows > 0 && k % 5 >= 2; };

    band_zip(mesh, outline, rim, H, true, material);
    band_zip(mesh, outline, rim, -H, false, material);
    for (size_t i = 0; i < outline.size(); i++)
        wall_segment(mesh, outline[i], outline[(i + 1) % outline.size()], -H, H, true, material);

    for (int k = 0; k < ringCount; k++) {
        int k1 = (k + 1) % ringCount;
        // Rim's inner wall and hub's outer wall, split where the web or the spoke sides meet them.
        wall_segment(mesh, rim[k], rim[k1], W, H, false, material);
        wall_segment(mesh, rim[k], rim[k1], -H, -W, false, material);
        wall_segment(mesh, hubRing[k], hubRing[k1], W, HH, true, material);
        wall_segment(mesh, hubRing[k], hubRing[k1], -HH, -W, true, material);
        if (window(k)) {
            wall_segment(mesh, rim[k], rim[k1], -W, W, false, material);
            wall_segment(mesh, hubRing[k], hubRing[k1], -W, W, true, material);
        } else {
            band_segment(mesh, hubRing[k], hubRing[k1], rim[k], rim[k1], W, true, material);
            band_segment(mesh, hubRing[k], hubRing[k1], rim[k], rim[k1], -W, false, material);
        }
        band_segment(mesh, boreRing[k], boreRing[k1], hubRing[k], hubRing[k1], HH, true, material);
        band_segment(mesh, boreRing[k], boreRing[k1], hubRing[k], hubRing[k1], -HH, false,
                     material);
        wall_segment(mesh, boreRing[k], boreRing[k1], -HH, HH, false, material);
        // Spoke sides, facing into the window they border.
        if (window(k) != window((k + ringCount - 1) % ringCount)) {
            int a = mesh_addVertex(mesh, polar_at(hubRing[k], -W));
            int b = mesh_addVertex(mesh, polar_at(hubRing[k], W));
            int c = mesh_addVertex(mesh, polar_at(rim[k], W));
            int d = mesh_addVertex(mesh, polar_at(rim[k], -W));
            if (window(k)) mesh_addQuad(mesh, a, b, c, d, material);
            else mesh_addQuad(mesh, d, c, b, a, material);
        }
    }
    model.meshes.push_back(mesh);
}

// ---------------------------------------------------------------------------------------------
// Smooth shapes
// ---------------------------------------------------------------------------------------------

// Grid of (rows + 1) x (cols + 1) vertices made by at(u, v) with u, v in 0..1; the last row
// and column repeat the first ones' positions exactly, for texture coordinates that wrap.
template <class F>
static void mesh_tube(Mesh &mesh, int rows, int cols, int material, bool uv, float uRepeat,
                      F at) {
    size_t firstFace = mesh.faces.size() / 3;
    int v0 = (int)mesh.vertices.size();
    std::vector<Vec3> base((size_t)rows * cols);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) base[(size_t)i * cols + j] = at((float)i / rows, (float)j / cols);
    for (int i = 0; i <= rows; i++)
        for (int j = 0; j <= cols; j++) {
            mesh_addVertex(mesh, base[(size_t)(i % rows) * cols + (j % cols)]);
            if (uv) {
                mesh.uv.push_back(uRepeat * i / rows);
                mesh.uv.push_back((float)j / cols);
            }
        }
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            int a = v0 + i * (cols + 1) + j;
            mesh_addQuad(mesh, a, a + cols + 1, a + cols + 2, a + 1, material);
        }
    mesh_orientOutward(mesh, firstFace);
}

// Surface of revolution about y of a profile (radius, height) whose first and last points
// lie on the axis: fans at the two poles, rings between them.
static void mesh_revolve(Mesh &mesh, const std::vector<float> &profile, int segments,
                         int material, bool uv) {
    size_t firstFace = mesh.faces.size() / 3;
    int points = (int)profile.size() / 2;
    auto addUv = [&](float u, float v) {
        if (!uv) return;
        mesh.uv.push_back(u);
        mesh.uv.push_back(v);
    };
    int bottom = mesh_addVertex(mesh, Vec3{0.0f, profile[1], 0.0f});
    addUv(0.5f, 0.0f);
    int ring0 = (int)mesh.vertices.size();
    for (int p = 1; p < points - 1; p++)
        for (int s = 0; s <= segments; s++) {
            float a = 2.0f * PI * (s % segments) / segments;
            mesh_addVertex(mesh, Vec3{profile[p * 2] * sinf(a), profile[p * 2 + 1],
                                      profile[p * 2] * cosf(a)});
            addUv((float)s / segments, (float)p / (points - 1));
        }
    int top = mesh_addVertex(mesh, Vec3{0.0f, profile[points * 2 - 1], 0.0f});
    addUv(0.5f, 1.0f);
    int rings = points - 2, stride = segments + 1;
    for (int s = 0; s < segments; s++) {
        mesh_addTriangle(mesh, bottom, ring0 + s + 1, ring0 + s, material);
        int last = ring0 + (rings - 1) * stride;
        mesh_addTriangle(mesh, top, last + s, last + s + 1, material);
        for (int p = 0; p < rings - 1; p++) {
            int a = ring0 + p * stride + s;
            mesh_addQuad(mesh, a, a + 1, a + stride + 1, a + stride, material);
        }
    }
    mesh_orientOutward(mesh, firstFace);
}

// Smooth profile through control points (radius, height), Catmull-Rom between them.
static std::vector<float> profile_smooth(const std::vector<float> &keys, int steps) {
    int n = (int)keys.size() / 2;
    std::vector<float> out;
    auto key = [&](int i, int c) { return keys[(i < 0 ? 0 : (i >= n ? n - 1 : i)) * 2 + c]; };
    for (int i = 0; i < n - 1; i++)
        for (int s = 0; s < steps; s++) {
            float t = (float)s / steps, t2 = t * t, t3 = t2 * t;
            for (int c = 0; c < 2; c++) {
                float p0 = key(i - 1, c), p1 = key(i, c), p2 = key(i + 1, c), p3 = key(i + 2, c);
                out.push_back(0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                      (3 * p1 - p0 - 3 * p2 + p3) * t3));
            }
        }
    out.push_back(keys[(n - 1) * 2]);
    out.push_back(keys[(n - 1) * 2 + 1]);
    out[0] = 0.0f;
    out[out.size() - 2] = 0.0f;
    return out;
}

static std::vector<float> profile_sphere(float radius, int steps) {
    std::vector<float> out;
    for (int i = 0; i <= steps; i++) {
        float a = PI * i / steps;
        out.push_back(i == 0 || i == steps ? 0.0f : radius * sinf(a));
        out.push_back(-radius * cosf(a));
    }
    return out;
}

// Scales, then turns about x by tilt and about y by turn, then moves the vertices from first on.
static void mesh_place(Mesh &mesh, int first, Vec3 scale, float tilt, float turn, Vec3 offset) {
    for (size_t i = first; i < mesh.vertices.size(); i++) {
        Vec3 v = mesh.vertices[i];
        v = Vec3{v.x * scale.x, v.y * scale.y, v.z * scale.z};
        v = Vec3{v.x, v.y * cosf(tilt) - v.z * sinf(tilt), v.y * sinf(tilt) + v.z * cosf(tilt)};
        v = Vec3{v.x * cosf(turn) + v.z * sinf(turn), v.y, -v.x * sinf(turn) + v.z * cosf(turn)};
        mesh.vertices[i] = Vec3{v.x + offset.x, v.y + offset.y, v.z + offset.z};
    }
}

// The reader makes the file's (x, y, z) into (x, z, -y) and the scene turns that 180 degrees
// about z, then 90 about x: the file's point shows as (-x, y, -z) in the scene's world. The
// sculpture is built upright in that world and turned back.
static void mesh_fromWorld(Mesh &mesh) {
    for (Vec3 &v : mesh.vertices) v = Vec3{-v.x, v.y, -v.z};
}

// Tessellated no finer than a 512-row picture shows: the scene draws it under five skies and
// 500 glowing points every frame.
static void shapes_sculpture(Model &model, int stone, int gold) {
    Mesh lotus;
    lotus.name = "lotus";
    mesh_revolve(lotus, profile_smooth({0.0f, -1.0f, 0.55f, -1.0f, 0.78f, -0.94f, 0.8f, -0.85f,
                                        0.62f, -0.78f, 0.0f, -0.77f},
                                       3),
                 32, stone, true);
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < 8; i++) {
            int first = (int)lotus.vertices.size();
            mesh_revolve(lotus, profile_sphere(1.0f, 8), 12, stone, true);
            float turn = 2.0f * PI * (i + 0.5f * row) / 8.0f;
            float reach = row ? 0.30f : 0.48f;
            mesh_place(lotus, first, row ? Vec3{0.15f, 0.34f, 0.05f} : Vec3{0.19f, 0.40f, 0.05f},
                       row ? 0.45f : 0.95f, turn,
                       Vec3{reach * sinf(turn), row ? -0.5f : -0.62f, reach * cosf(turn)});
        }
    mesh_fromWorld(lotus);
    model.meshes.push_back(lotus);

    Mesh figure;
    figure.name = "figure";
    mesh_revolve(figure, profile_smooth({0.0f, -0.76f, 0.46f, -0.75f, 0.52f, -0.64f, 0.36f, -0.5f,
                                         0.25f, -0.3f, 0.29f, -0.05f, 0.34f, 0.12f, 0.27f, 0.23f,
                                         0.11f, 0.3f, 0.08f, 0.36f, 0.0f, 0.37f},
                                        3),
                 28, stone, true);
    int head = (int)figure.vertices.size();
    mesh_revolve(figure, profile_sphere(0.16f, 10), 16, stone, true);
    mesh_place(figure, head, Vec3{1.0f, 1.1f, 1.0f}, 0.0f, 0.0f, Vec3{0.0f, 0.52f, 0.0f});
    mesh_fromWorld(figure);
    model.meshes.push_back(figure);

    Mesh halo;
    halo.name = "halo";
    mesh_tube(halo, 48, 8, gold, false, 1.0f, [](float u, float v) {
        float a = 2.0f * PI * u, b = 2.0f * PI * v;
        float r = 0.32f + 0.022f * cosf(b);
        return Vec3{r * cosf(a), 0.52f + r * sinf(a), -0.14f + 0.022f * sinf(b)};
    });
    mesh_fromWorld(halo);
    model.meshes.push_back(halo);
}

static void shapes_torusKnot(Model &model, int p, int q, float radius, float tube, int segments,
                      int sides, int material) {
    Mesh mesh;
    mesh.name = "knot";
    float scale = radius / 3.0f;
    auto curve = [&](float a) {
        float r = 2.0f + cosf(q * a);
        return Vec3{scale * r * cosf(p * a), scale * r * sinf(p * a), scale * sinf(q * a)};
    };
    bool uv = !model.materials[material].mapName.empty();
    mesh_tube(mesh, segments, sides, material, uv, 8.0f, [&](float u, float v) {
        float a = 2.0f * PI * u, b = 2.0f * PI * v;
        Vec3 p1 = curve(a), p2 = curve(a + 0.01f);
        Vec3 t = vec_sub(p2, p1), n = Vec3{p1.x + p2.x, p1.y + p2.y, p1.z + p2.z};
        Vec3 bi = vec_norm(vec_cross(t, n));
        n = vec_norm(vec_cross(bi, t));
        return Vec3{p1.x + tube * (cosf(b) * n.x + sinf(b) * bi.x),
                    p1.y + tube * (cosf(b) * n.y + sinf(b) * bi.y),
                    p1.z + tube * (cosf(b) * n.z + sinf(b) * bi.z)};
    });
    model.meshes.push_back(mesh);
}

static void shapes_torus(Model &model, float radius, float tube, int segments, int sides,
                  int material) {
    Mesh mesh;
    mesh.name = "torus";
    bool uv = !model.materials[material].mapName.empty();
    mesh_tube(mesh, segments, sides, material, uv, 4.0f, [&](float u, float v) {
        float a = 2.0f * PI * u, b = 2.0f * PI * v, r = radius + tube * cosf(b);
        return Vec3{r * cosf(a), r * sinf(a), tube * sinf(b)};
    });
    model.meshes.push_back(mesh);
}

// ---------------------------------------------------------------------------------------------
// Faceted shapes
// ---------------------------------------------------------------------------------------------

static void icosahedron_make(std::vector<Vec3> &v, std::vector<int> &f) {
    float t = (1.0f + sqrtf(5.0f)) * 0.5f;
    const float p[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                            {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                            {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int tri[60] = {0, 11, 5, 0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                         4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9,  4, 3,  4,  2, 3, 2, 6, 3,
                         6, 8,  3, 8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (auto &q : p) v.push_back(vec_norm(Vec3{q[0], q[1], q[2]}));
    f.assign(tri, tri + 60);
}

// Smooth sphere: each subdivision splits every triangle in four, sharing the edge midpoints.
static void shapes_icosphere(Model &model, float radius, int subdivisions, int material) {
    std::vector<Vec3> v;
    std::vector<int> f;
    icosahedron_make(v, f);
    for (int s = 0; s < subdivisions; s++) {
        std::vector<int> next;
        std::vector<std::pair<long, int>> cache;
        auto midpoint = [&](int a, int b) {
            long key = a < b ? (long)a * 100000 + b : (long)b * 100000 + a;
            for (auto &c : cache)
                if (c.first == key) return c.second;
            v.push_back(vec_norm(Vec3{v[a].x + v[b].x, v[a].y + v[b].y, v[a].z + v[b].z}));
            cache.push_back({key, (int)v.size() - 1});
            return (int)v.size() - 1;
        };
        for (size_t i = 0; i < f.size(); i += 3) {
            int a = f[i], b = f[i + 1], c = f[i + 2];
            int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            const int add[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
            next.insert(next.end(), add, add + 12);
        }
        f.swap(next);
    }
    Mesh mesh;
    mesh.name = "icosphere";
    for (const Vec3 &p : v) mesh_addVertex(mesh, Vec3{p.x * radius, p.y * radius, p.z * radius});
    for (size_t i = 0; i < f.size(); i += 3) mesh_addTriangle(mesh, f[i], f[i + 1], f[i + 2], material);
    mesh_orientOutward(mesh, 0);
    model.meshes.push_back(mesh);
}

// Stellated icosahedron: a pyramid on every face. The spikes share their corners, so the normals
// are smooth: a flat facet mirrors one spot of what it reflects, and on the quickly turning,
// mirroring star that spot jumped from the bright middle of the last frame to its dark border
// from one frame to the next, the whole facet flipping between white and black.
static void shapes_star(Model &model, float radius, float spike, int material) {
    std::vector<Vec3> v;
    std::vector<int> f;
    icosahedron_make(v, f);
    Mesh mesh;
    mesh.name = "star";
    for (const Vec3 &p : v) mesh_addVertex(mesh, Vec3{p.x * radius, p.y * radius, p.z * radius});
    for (size_t i = 0; i < f.size(); i += 3) {
        Vec3 apex = vec_norm(Vec3{v[f[i]].x + v[f[i + 1]].x + v[f[i + 2]].x,
                                  v[f[i]].y + v[f[i + 1]].y + v[f[i + 2]].y,
                                  v[f[i]].z + v[f[i + 1]].z + v[f[i + 2]].z});
        int t = mesh_addVertex(mesh, Vec3{apex.x * spike, apex.y * spike, apex.z * spike});
        for (int k = 0; k < 3; k++) mesh_addTriangle(mesh, f[i + k], f[i + (k + 1) % 3], t, material);
    }
    mesh_orientOutward(mesh, 0);
    model.meshes.push_back(mesh);
}

// ---------------------------------------------------------------------------------------------
// Model files
// ---------------------------------------------------------------------------------------------

static Material3ds material_make(const char *name, float r, float g, float b, float shine,
                            const char *map) {
    Material3ds m;
    m.name = name;
    const float amb[3] = {r * 0.25f, g * 0.25f, b * 0.25f}, dif[3] = {r, g, b};
    for (int i = 0; i < 3; i++) {
        m.ambient[i] = amb[i];
        m.diffuse[i] = dif[i];
        m.specular[i] = 0.9f;
    }
    m.shininess = shine;
    m.shinStrength = 0.6f;
    m.mapName = map ? map : "";
    return m;
}

void models_write(const std::string &dataDir) {
    const char *gearNames[3] = {"gear1", "gear2", "gear3"};
    for (int i = 0; i < 3; i++) {
        Model model;
        int metal = i == 0 ? model_addMaterial(model, material_make("brass", 0.85f, 0.65f, 0.3f, 0.7f, nullptr))
                           : model_addMaterial(model, material_make("steel", 0.7f, 0.72f, 0.78f, 0.7f, nullptr));
        shapes_gear(model, gearSpecs[i], metal, gearNames[i]);
        model_save3ds(model, dataDir + "gears/models/" + gearNames[i] + ".3d");
    }

    Model sculpture;
    int stone = model_addMaterial(sculpture, material_make("stone", 0.9f, 0.88f, 0.84f, 0.3f, "marble.jpg"));
    int gold = model_addMaterial(sculpture, material_make("gold", 1.0f, 0.78f, 0.3f, 0.8f, nullptr));
    shapes_sculpture(sculpture, stone, gold);
    model_save3ds(sculpture, dataDir + "meditation/models/meditation.3d");

    Model knot;
    int stripes = model_addMaterial(knot, material_make("stripes", 0.8f, 0.6f, 0.9f, 0.5f, "stripes.jpg"));
    shapes_torusKnot(knot, 2, 3, 1.0f, 0.14f, 192, 16, stripes);
    model_save3ds(knot, dataDir + "models/knot.3ds");

    Model sphere;
    int crystal = model_addMaterial(sphere, material_make("crystal", 0.6f, 0.8f, 1.0f, 0.9f, nullptr));
    shapes_icosphere(sphere, 1.0f, 3, crystal);
    model_save3ds(sphere, dataDir + "models/icosphere.3ds");

    Model torus;
    int chrome = model_addMaterial(torus, material_make("chrome", 0.8f, 0.8f, 0.85f, 0.9f, nullptr));
    shapes_torus(torus, 1.1f, 0.22f, 64, 20, chrome);
    model_save3ds(torus, dataDir + "models/torus.3ds");

    Model star;
    int starGold = model_addMaterial(star, material_make("gold", 1.0f, 0.78f, 0.3f, 0.8f, nullptr));
    shapes_star(star, 0.8f, 1.6f, starGold);
    model_save3ds(star, dataDir + "models/star.3ds");
}
