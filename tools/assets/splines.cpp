// Spline files: nine-channel camera paths (position, angles, target) and placements (scale,
// rotation, translation), three-channel point paths; the script gives each its duration.
#include "assets.h"

#include <math.h>
#include <stdio.h>

static const float PI = 3.14159265358979f;

typedef std::vector<std::vector<float>> Keys;

static void spline_save(const std::string &path, const char *what, const Keys &keys) {
    std::string text = std::string("; ") + what + "\n";
    char number[32];
    for (const std::vector<float> &key : keys) {
        for (size_t i = 0; i < key.size(); i++) {
            snprintf(number, sizeof number, "%s%.4f", i ? " " : "", key[i]);
            text += number;
        }
        text += "\n";
    }
    files_write(path, text);
}

// Orbit about the target: key k of n at azimuth a0 + k * turn (degrees), with distance,
// height and roll blended from their first to their last value.
static Keys camera_orbit(int n, float a0, float turn, float d0, float d1, float h0, float h1,
                         float roll0, float roll1, Vec3 target) {
    Keys keys;
    for (int k = 0; k < n; k++) {
        float f = (float)k / (n - 1), a = (a0 + turn * f) * PI / 180.0f;
        float d = d0 + (d1 - d0) * f, h = h0 + (h1 - h0) * f;
        keys.push_back({target.x + d * sinf(a), target.y + h, target.z + d * cosf(a), 0.0f, 0.0f,
                        roll0 + (roll1 - roll0) * f, target.x, target.y, target.z});
    }
    return keys;
}

void splines_write(const std::string &dataDir) {
    const std::string dir = dataDir + "splines/";
    const Vec3 origin = {0.0f, 0.0f, 0.0f};

    // The whole machine from outside, then in close over it, never through the teeth: a slow
    // quarter orbit easing from 1.9 units to 1.5 (the tumbling copy reaches about 0.55; nearer,
    // the wheels fill more of the picture than a software renderer draws in real time).
    Keys gears;
    for (int k = 0; k < 13; k++) {
        float f = k / 12.0f, a = (35.0f + 110.0f * f) * PI / 180.0f;
        float ease = f < 0.7f ? (f / 0.7f) * (f / 0.7f) * (3.0f - 2.0f * f / 0.7f) : 1.0f;
        float d = 1.9f - 0.4f * ease, h = 0.8f - 0.4f * ease;
        gears.push_back({d * sinf(a), h, d * cosf(a), 0.0f, 0.0f, 4.0f * sinf(PI * f), 0.0f, 0.0f, 0.0f});
    }
    spline_save(dir + "gears_camera.spl", "gears: camera position, angles, target", gears);

    // Far enough out that the glow round the sculpture leaves the swirling sky in view, and that
    // its many added layers cover a small enough share of the picture to draw in real time.
    spline_save(dir + "meditation_camera.spl", "meditation: camera position, angles, target",
                camera_orbit(9, -40.0f, 200.0f, 4.2f, 3.4f, 1.0f, 0.2f, 0.0f, 0.0f,
                             Vec3{0.0f, 0.05f, 0.0f}));
    // Its six glow copies add over whatever share of the picture they cover: from 3 units out to
    // 2.2 the sun fills the middle without drawing the whole picture six times over.
    spline_save(dir + "redsun_camera.spl", "red sun: camera position, angles, target",
                camera_orbit(7, 0.0f, 90.0f, 3.0f, 2.2f, 0.5f, -0.2f, 0.0f, 10.0f, origin));

    Keys gather = {{170.0f, 110.0f, 260.0f, 0, 0, 25.0f, 0, 0, 0},
                   {90.0f, 60.0f, 210.0f, 0, 0, 15.0f, 0, 0, 0},
                   {20.0f, 20.0f, 150.0f, 0, 0, 5.0f, 0, 0, 0},
                   {0.0f, 0.0f, 110.0f, 0, 0, 0.0f, 0, 0, 0},
                   {0.0f, 0.0f, 100.0f, 0, 0, 0.0f, 0, 0, 0}};
    spline_save(dir + "title_gather.spl", "particle title, gathering: camera", gather);
    Keys show = {{0.0f, 0.0f, 100.0f, 0, 0, 0, 0, 0, 0},
                 {0.0f, -3.0f, 108.0f, 0, 0, 0, 0, 0, 0},
                 {0.0f, 0.0f, 118.0f, 0, 0, 0, 0, 0, 0}};
    spline_save(dir + "title_show.spl", "particle title, title: camera", show);

    // The lake's trails stay within z -10..10, the depth its reflection pass sees.
    for (int trail = 0; trail < 2; trail++) {
        Keys keys;
        for (int k = 0; k < 17; k++) {
            float f = k / 16.0f, phase = trail * PI;
            keys.push_back({-100.0f + 200.0f * f, 32.0f + 20.0f * sinf(3.0f * PI * f + phase),
                            8.0f * cosf(3.0f * PI * f + phase)});
        }
        spline_save(dir + (trail ? "lake_trail1.spl" : "lake_trail0.spl"), "lake trail: x y z",
                    keys);
    }

    spline_save(dir + "orbit_camera.spl", "camera section: slow orbit about the origin",
                camera_orbit(9, 0.0f, 360.0f, 5.0f, 5.0f, 2.5f, 1.5f, 0.0f, 0.0f, origin));

    // Straight on to the origin, y up, easing in from 7 to 5 units: pictures read the right way.
    spline_save(dir + "front_camera.spl", "camera section: facing the origin along -z",
                Keys{{0.0f, 0.0f, 7.0f, 0, 0, 0, 0, 0, 0}, {0.0f, 0.0f, 5.0f, 0, 0, 0, 0, 0, 0}});

    // At 1.5 units across: larger, the mirrors' quick turns change most of the picture each frame.
    Keys place;
    for (int k = 0; k < 9; k++) {
        float f = k / 8.0f;
        place.push_back({15.0f, 15.0f, 15.0f, 20.0f * sinf(2.0f * PI * f), 360.0f * f, 0.0f,
                         0.0f, 0.0f, 0.0f});
    }
    spline_save(dir + "models_place.spl", "models: scale, rotation, translation", place);

    // The torus stood on edge (turned 90 degrees about z) and kept facing the orbit camera, which
    // goes from about 210 to 246 degrees round the origin over the torus's eight seconds; it
    // swings 35 degrees either way and nods, so it turns without ever showing its rim alone.
    Keys spin;
    for (int k = 0; k < 9; k++) {
        float f = k / 8.0f, facing = 210.0f + 36.0f * f + 90.0f;
        spin.push_back({1.2f, 1.2f, 1.2f, 25.0f * sinf(2.0f * PI * f), facing + 35.0f * sinf(PI * 2.0f * f + 0.5f),
                        90.0f, 0.0f, 0.0f, 0.0f});
    }
    spline_save(dir + "environment_place.spl", "environment model: scale, rotation, translation",
                spin);

    // Round the title of the loading screen, seen by the front camera: wide of the logo at its
    // sides, above it and below its subtitle, one and a half turns.
    Keys ring;
    for (int k = 0; k < 25; k++) {
        float f = k / 24.0f, a = PI + 3.0f * PI * f;
        ring.push_back({2.5f * cosf(a), 0.2f + 1.5f * sinf(a), 0.0f});
    }
    spline_save(dir + "intro_trail.spl", "intro trail: x y z", ring);

    // Second shots, cut in on the phrase halfway through a scene: each looks at it from another
    // side, the sculpture from nearer (its glow then covers more of the picture: a few frames a
    // second on a software renderer).
    spline_save(dir + "gears_low.spl", "gears, second shot: camera position, angles, target",
                camera_orbit(9, 250.0f, -80.0f, 1.55f, 1.7f, -0.15f, 0.35f, -6.0f, 3.0f, origin));
    spline_save(dir + "meditation_high.spl", "meditation, second shot: camera position, angles, target",
                camera_orbit(9, 150.0f, -120.0f, 3.3f, 2.8f, 1.6f, 0.3f, 8.0f, -4.0f,
                             Vec3{0.0f, 0.05f, 0.0f}));
    spline_save(dir + "redsun_near.spl", "red sun, second shot: camera position, angles, target",
                camera_orbit(7, 200.0f, -70.0f, 2.6f, 2.4f, 1.2f, 0.3f, 15.0f, -5.0f, origin));
    // The models' blocks: near and low round them, then wide above them, against the slow orbit.
    spline_save(dir + "close_camera.spl", "camera section: close, low, turning the other way",
                camera_orbit(9, 120.0f, -90.0f, 3.4f, 3.0f, -0.6f, 0.4f, -8.0f, 6.0f, origin));
    spline_save(dir + "high_camera.spl", "camera section: wide above, sinking",
                camera_orbit(9, 300.0f, 70.0f, 5.5f, 4.5f, 3.5f, 1.0f, 0.0f, 0.0f, origin));

    Keys helix;
    for (int k = 0; k < 25; k++) {
        float f = k / 24.0f, a = 4.0f * PI * f;
        helix.push_back({2.0f * cosf(a), -2.0f + 4.0f * f, 2.0f * sinf(a)});
    }
    spline_save(dir + "pathway.spl", "pathway: x y z", helix);
}
