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

    // Far view of the machine, then a close pass between the two cubes, and out again.
    Keys gears;
    for (int k = 0; k < 13; k++) {
        float f = k / 12.0f, a = (30.0f + 300.0f * f) * PI / 180.0f;
        float d = 1.5f - 0.85f * sinf(PI * f) + 0.1f * sinf(5.0f * PI * f);
        float h = 0.6f * cosf(2.0f * PI * f) + 0.2f;
        gears.push_back({d * sinf(a), h, d * cosf(a), 0.0f, 0.0f, 12.0f * sinf(2.0f * PI * f),
                         0.0f, 0.0f, 0.0f});
    }
    spline_save(dir + "gears_camera.spl", "gears: camera position, angles, target", gears);

    // Far enough out that the glow round the sculpture leaves the swirling sky in view.
    spline_save(dir + "meditation_camera.spl", "meditation: camera position, angles, target",
                camera_orbit(9, -40.0f, 200.0f, 3.2f, 2.4f, 1.0f, 0.2f, 0.0f, 0.0f,
                             Vec3{0.0f, 0.05f, 0.0f}));
    spline_save(dir + "redsun_camera.spl", "red sun: camera position, angles, target",
                camera_orbit(7, 0.0f, 120.0f, 3.2f, 2.0f, 0.8f, -0.3f, 0.0f, 15.0f, origin));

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

    Keys place;
    for (int k = 0; k < 9; k++) {
        float f = k / 8.0f;
        place.push_back({15.0f, 15.0f, 15.0f, 20.0f * sinf(2.0f * PI * f), 360.0f * f, 0.0f,
                         0.0f, 0.0f, 0.0f});
    }
    spline_save(dir + "models_place.spl", "models: scale, rotation, translation", place);

    Keys spin;
    for (int k = 0; k < 9; k++) {
        float f = k / 8.0f;
        spin.push_back({1.2f, 1.2f, 1.2f, 30.0f * sinf(2.0f * PI * f), 360.0f * f, 0.0f, 0.0f,
                        0.0f, 0.0f});
    }
    spline_save(dir + "environment_place.spl", "environment model: scale, rotation, translation",
                spin);

    Keys helix;
    for (int k = 0; k < 25; k++) {
        float f = k / 24.0f, a = 4.0f * PI * f;
        helix.push_back({2.0f * cosf(a), -2.0f + 4.0f * f, 2.0f * sinf(a)});
    }
    spline_save(dir + "pathway.spl", "pathway: x y z", helix);
}
