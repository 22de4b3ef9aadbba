// The production's pictures: flares, rings, skies, water, sphere-mapped metal, a fractal, the
// title, the loading pictures and the slides that show them.
#include "assets.h"

#include <math.h>

static const float PI = 3.14159265358979f;

// f(s, t, rgb) for every pixel, s and t at the pixel centre in 0..1, t = 0 at the top row.
template <class F> static void pic_paint(Picture &pic, F f) {
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            f((x + 0.5f) / pic.width, (y + 0.5f) / pic.height, pic_at(pic, x, y));
}

static float mixf(float a, float b, float t) {
    return a + (b - a) * t;
}

static void rgb_mix(float out[3], const float a[3], const float b[3], float t) {
    for (int i = 0; i < 3; i++) out[i] = mixf(a[i], b[i], t);
}

// Bilinear, clamped at the edges.
static void pic_sample(const Picture &pic, float s, float t, float out[3]) {
    float x = s * pic.width - 0.5f, y = t * pic.height - 0.5f;
    int x0 = (int)floorf(x), y0 = (int)floorf(y);
    float fx = x - x0, fy = y - y0;
    for (int c = 0; c < 3; c++) out[c] = 0.0f;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++) {
            int xi = x0 + i < 0 ? 0 : (x0 + i >= pic.width ? pic.width - 1 : x0 + i);
            int yi = y0 + j < 0 ? 0 : (y0 + j >= pic.height ? pic.height - 1 : y0 + j);
            float w = (i ? fx : 1.0f - fx) * (j ? fy : 1.0f - fy);
            const float *p = &pic.rgb[((size_t)yi * pic.width + xi) * 3];
            for (int c = 0; c < 3; c++) out[c] += w * p[c];
        }
}

// Each pixel the mean of a 2x2 block.
static Picture pic_halve(const Picture &pic) {
    Picture half = pic_new(pic.width / 2, pic.height / 2);
    for (int y = 0; y < half.height; y++)
        for (int x = 0; x < half.width; x++)
            for (int c = 0; c < 3; c++) {
                float sum = 0.0f;
                for (int j = 0; j < 2; j++)
                    for (int i = 0; i < 2; i++)
                        sum += pic.rgb[((size_t)(2 * y + j) * pic.width + 2 * x + i) * 3 + c];
                pic_at(half, x, y)[c] = 0.25f * sum;
            }
    return half;
}

// Three box passes approximate a gaussian of about that radius.
static void pic_blur(Picture &pic, int radius) {
    std::vector<float> tmp(pic.rgb.size());
    for (int pass = 0; pass < 6; pass++) {
        bool across = pass % 2 == 0;
        int n = across ? pic.width : pic.height, lines = across ? pic.height : pic.width;
        for (int line = 0; line < lines; line++)
            for (int c = 0; c < 3; c++) {
                float sum = 0.0f;
                auto at = [&](int i) -> float {
                    if (i < 0 || i >= n) return 0.0f;
                    int x = across ? i : line, y = across ? line : i;
                    return pic.rgb[((size_t)y * pic.width + x) * 3 + c];
                };
                for (int i = -radius; i <= radius; i++) sum += at(i);
                for (int i = 0; i < n; i++) {
                    int x = across ? i : line, y = across ? line : i;
                    tmp[((size_t)y * pic.width + x) * 3 + c] = sum / (2 * radius + 1);
                    sum += at(i + radius + 1) - at(i - radius);
                }
            }
        pic.rgb.swap(tmp);
    }
}

// ---------------------------------------------------------------------------------------------
// Glows
// ---------------------------------------------------------------------------------------------

struct FlareLook {
    float core[3];      // hot centre
    float halo[3];      // soft falloff
    int rays;           // streaks through the centre, 0 for none
    float rayStrength;
    float ringRadius;   // 0 for no ring
};

static void draw_flare(Picture &pic, const FlareLook &look) {
    pic_paint(pic, [&](float s, float t, float *out) {
        float dx = 2.0f * s - 1.0f, dy = 2.0f * t - 1.0f;
        float d = sqrtf(dx * dx + dy * dy);
        float edge = 1.0f - smoothstep(0.65f, 0.98f, d);
        float core = expf(-d * d / 0.004f);
        float halo = expf(-d * 5.0f) * 0.8f + expf(-d * d / 0.08f) * 0.35f;
        float ray = 0.0f;
        if (look.rays > 0) {
            float a = atan2f(dy, dx);
            float spoke = powf(fabsf(cosf(a * look.rays * 0.5f)), 60.0f);
            ray = look.rayStrength * spoke * expf(-d * 3.5f);
        }
        float ring = 0.0f;
        if (look.ringRadius > 0.0f) {
            float r = (d - look.ringRadius) / 0.035f;
            ring = 0.25f * expf(-r * r);
        }
        for (int c = 0; c < 3; c++)
            out[c] = edge * (look.core[c] * core + look.halo[c] * (halo + ray + ring));
    });
}

static void draw_ring(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float dx = 2.0f * s - 1.0f, dy = 2.0f * t - 1.0f;
        float d = sqrtf(dx * dx + dy * dy);
        float line = (d - 0.78f) / 0.025f, glow = (d - 0.78f) / 0.12f;
        float v = expf(-line * line) + 0.35f * expf(-glow * glow);
        float edge = 1.0f - smoothstep(0.92f, 0.99f, d);
        out[0] = edge * v * 0.75f;
        out[1] = edge * v * 0.9f;
        out[2] = edge * v * 1.0f;
    });
}

// ---------------------------------------------------------------------------------------------
// Skies and water
// ---------------------------------------------------------------------------------------------

// Tileable, so the one picture meets itself at the edges of the sky box's sides.
static void draw_cloudSky(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float density = noise_fbm(s * 6.0f, t * 6.0f, 6, 6, 11);
        float lit = noise_fbm(s * 6.0f + 0.08f, t * 6.0f + 0.08f, 6, 6, 11);
        float cover = smoothstep(0.42f, 0.72f, density);
        float shade = 0.78f + 1.4f * (density - lit);
        const float blue[3] = {0.22f, 0.42f, 0.82f}, pale[3] = {0.50f, 0.68f, 0.95f};
        float sky[3];
        rgb_mix(sky, blue, pale, noise_fbm(s * 2.0f, t * 2.0f, 3, 2, 5));
        const float cloud[3] = {0.97f * shade, 0.97f * shade, 1.0f * shade};
        rgb_mix(out, sky, cloud, cover);
    });
}

// The lake shows the lower half stretched over the top of the frame: night at the top,
// a sunset towards the horizon at the bottom edge.
static void draw_lakeSky(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        const float night[3] = {0.02f, 0.02f, 0.08f}, dusk[3] = {0.12f, 0.12f, 0.38f};
        const float rose[3] = {0.78f, 0.35f, 0.42f}, gold[3] = {1.0f, 0.72f, 0.35f};
        float c[3];
        if (t < 0.5f) rgb_mix(c, night, dusk, t / 0.5f);
        else if (t < 0.85f) rgb_mix(c, dusk, rose, (t - 0.5f) / 0.35f);
        else rgb_mix(c, rose, gold, (t - 0.85f) / 0.15f);
        float streak = noise_fbm(s * 5.0f, t * 40.0f, 5, 0, 21);
        float cloud = smoothstep(0.5f, 0.75f, streak) * smoothstep(0.45f, 0.7f, t);
        float glowLit = smoothstep(0.7f, 1.0f, t);
        const float dark[3] = {0.25f, 0.12f, 0.25f}, bright[3] = {1.0f, 0.6f, 0.45f};
        float cc[3];
        rgb_mix(cc, dark, bright, glowLit);
        rgb_mix(c, c, cc, cloud * 0.8f);
        float dx = (s - 0.5f) * 2.0f, dy = (t - 0.97f) * 6.0f;
        float sun = expf(-(dx * dx + dy * dy) * 30.0f) + 0.35f * expf(-(dx * dx + dy * dy) * 2.0f);
        c[0] += sun;
        c[1] += sun * 0.8f;
        c[2] += sun * 0.5f;
        float star = noise_value(s * 400.0f, t * 400.0f, 0, 77);
        if (t < 0.55f && star > 0.93f) {
            float b = (star - 0.93f) * 14.0f * (1.0f - t / 0.55f);
            c[0] += b;
            c[1] += b;
            c[2] += b;
        }
        for (int i = 0; i < 3; i++) out[i] = c[i];
    });
}

// Long swells across the picture, broken up by noise, with sparse glints: the lake shows the
// picture once over its whole width.
static void draw_water(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float warp = noise_fbm(s * 6.0f, t * 3.0f, 4, 6, 31);
        float swell = 0.5f + 0.25f * sinf(t * 60.0f + s * 9.0f + 7.0f * warp) +
                      0.25f * sinf(t * 97.0f - s * 23.0f + 5.0f * warp);
        float fine = noise_fbm(s * 40.0f, t * 14.0f, 3, 40, 37);
        float glint = powf(smoothstep(0.78f, 1.0f, swell * 0.7f + fine * 0.45f), 2.0f);
        const float deep[3] = {0.02f, 0.10f, 0.18f}, shallow[3] = {0.10f, 0.34f, 0.46f};
        rgb_mix(out, deep, shallow, 0.6f * swell + 0.4f * warp);
        out[0] += 0.6f * glint;
        out[1] += 0.75f * glint;
        out[2] += 0.8f * glint;
    });
}

// How far (s, t) lies from the picture's nearest edge: a sky box made of one picture shows no
// seam where what it draws fades out before the border.
static float border_distance(float s, float t) {
    return fminf(fminf(s, 1.0f - s), fminf(t, 1.0f - t));
}

// The gears' dusk: clouds lit warm from below on a deep blue. They thin out towards the edges,
// so the six sides of a sky box of this one picture meet in the same plain blue, with no seam.
static void draw_duskSky(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float density = noise_fbm(s * 8.0f, t * 8.0f, 6, 8, 51);
        float lit = noise_fbm(s * 8.0f + 0.06f, t * 8.0f + 0.09f, 6, 8, 51);
        float edge = border_distance(s, t);
        float cover = smoothstep(0.52f, 0.78f, density) * smoothstep(0.02f, 0.12f, edge);
        float glow = fminf(fmaxf(0.5f + 2.0f * (density - lit), 0.0f), 1.0f);
        const float deep[3] = {0.10f, 0.15f, 0.36f}, mauve[3] = {0.42f, 0.30f, 0.48f};
        const float gold[3] = {1.0f, 0.72f, 0.46f};
        float cloud[3];
        rgb_mix(cloud, mauve, gold, glow);
        rgb_mix(out, deep, cloud, cover);
    });
}

// Nebula for the layered sky box: tileable, coloured dust and stars.
static void draw_space(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float a = noise_fbm(s * 4.0f, t * 4.0f, 6, 4, 41);
        float b = noise_fbm(s * 4.0f + 3.1f, t * 4.0f + 1.7f, 6, 4, 43);
        // the dust thins out towards the edges: every side of a sky box made of this one picture
        // meets its neighbours in the same dark, with no straight seam along the cube's edges
        float edge = border_distance(s, t);
        float dust = smoothstep(0.45f, 0.8f, a) * smoothstep(0.0f, 0.22f, edge);
        out[0] = 0.02f + 0.55f * dust * b;
        out[1] = 0.01f + 0.20f * dust * (1.0f - b);
        out[2] = 0.05f + 0.60f * dust;
        // Sampled on the lattice points, the noise is one random value per pixel.
        float star = noise_value(s * 512.0f - 0.5f, t * 512.0f - 0.5f, 512, 45);
        if (star > 0.997f) {
            float v = 0.6f + (star - 0.997f) * 150.0f;
            for (int i = 0; i < 3; i++) out[i] += v;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Sphere maps
// ---------------------------------------------------------------------------------------------

struct Softbox {
    float azimuth, elevation, halfWidth, halfHeight;
};

struct Studio {
    float tint[3];
    float zenith[3], horizon[3], ground[3];
    Softbox boxes[3];
};

// Reflection direction r in eye space (y up, -z away from the viewer).
static void studio_colour(const Studio &st, float rx, float ry, float rz, float out[3]) {
    float c[3];
    if (ry > 0.0f) rgb_mix(c, st.horizon, st.zenith, powf(ry, 0.6f));
    else rgb_mix(c, st.horizon, st.ground, powf(-ry, 0.35f));
    float band = expf(-(ry / 0.05f) * (ry / 0.05f));
    float az = atan2f(rx, -rz), el = asinf(ry > 1.0f ? 1.0f : (ry < -1.0f ? -1.0f : ry));
    float light = 0.9f * band;
    for (const Softbox &b : st.boxes) {
        float da = fabsf(remainderf(az - b.azimuth, 2.0f * PI)), de = fabsf(el - b.elevation);
        light += 2.2f * (1.0f - smoothstep(b.halfWidth * 0.7f, b.halfWidth, da)) *
                 (1.0f - smoothstep(b.halfHeight * 0.7f, b.halfHeight, de));
    }
    for (int i = 0; i < 3; i++) out[i] = (c[i] + light) * st.tint[i];
}

// Texture t = 0 is the top row and the sphere map's downward reflection, so the ground lies
// at the top of the picture and the sky at its bottom.
static void draw_sphereMap(Picture &pic, const Studio &st) {
    pic_paint(pic, [&](float s, float t, float *out) {
        float nx = 2.0f * s - 1.0f, ny = 2.0f * t - 1.0f;
        float rr = nx * nx + ny * ny;
        if (rr > 0.998f) {
            float k = sqrtf(0.998f / rr);
            nx *= k;
            ny *= k;
            rr = 0.998f;
        }
        float nz = sqrtf(1.0f - rr);
        studio_colour(st, 2.0f * nz * nx, 2.0f * nz * ny, 2.0f * nz * nz - 1.0f, out);
    });
}

// Julia set with smooth colouring: dark far from the set, bright bands of colour along it.
static void draw_fractal(Picture &pic) {
    pic_paint(pic, [&](float s, float t, float *out) {
        float sum[3] = {0, 0, 0};
        for (int k = 0; k < 4; k++) {
            float zx = (s + ((k & 1) - 0.5f) * 0.5f / pic.width - 0.5f) * 1.9f;
            float zy = (t + ((k >> 1) - 0.5f) * 0.5f / pic.height - 0.5f) * 1.9f;
            int n = 0;
            for (; n < 200 && zx * zx + zy * zy < 256.0f; n++) {
                float x = zx * zx - zy * zy - 0.7269f;
                zy = 2.0f * zx * zy + 0.1889f;
                zx = x;
            }
            if (n == 200) {
                sum[0] += 0.10f;
                sum[1] += 0.05f;
                sum[2] += 0.25f;
                continue;
            }
            float mu = n + 1.0f - log2f(logf(sqrtf(zx * zx + zy * zy)));
            float x = logf(1.0f + mu) * 0.9f, light = 1.0f - expf(-mu * 0.12f);
            sum[0] += light * (0.5f + 0.5f * cosf(2.0f * PI * (x + 0.55f)));
            sum[1] += light * (0.5f + 0.5f * cosf(2.0f * PI * (x + 0.75f)));
            sum[2] += light * (0.5f + 0.5f * cosf(2.0f * PI * (x + 0.95f)));
        }
        for (int i = 0; i < 3; i++) out[i] = sum[i] * 0.25f;
    });
}

static void draw_marble(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float n = noise_fbm(s * 4.0f, t * 4.0f, 6, 4, 51);
        float vein = 0.5f + 0.5f * sinf((s + t) * 12.0f + n * 9.0f);
        float v = 0.72f + 0.25f * powf(vein, 0.3f) - 0.18f * powf(1.0f - vein, 6.0f);
        out[0] = v * 0.95f;
        out[1] = v * 0.92f;
        out[2] = v * 0.88f;
    });
}

static void draw_stripes(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float band = 0.5f + 0.5f * sinf(s * 2.0f * PI * 8.0f);
        float grain = noise_fbm(s * 32.0f, t * 4.0f, 3, 32, 61);
        out[0] = 0.25f + 0.55f * band + 0.1f * grain;
        out[1] = 0.20f + 0.35f * band + 0.1f * grain;
        out[2] = 0.45f + 0.40f * (1.0f - band) + 0.1f * grain;
    });
}

// ---------------------------------------------------------------------------------------------
// Title, loading pictures and slides
// ---------------------------------------------------------------------------------------------

// Pictures shown over the whole 16:9 frame are squeezed across, so they look right stretched.
static const float WIDE = 9.0f / 16.0f;

// Glowing gradient lettering.
static void draw_logo(Picture &pic, const char *text, float cx, float baseline, int size,
                      float xScale) {
    Picture mask = pic_new(pic.width, pic.height);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    text_draw(mask, "DejaVuSans-Bold.ttf", size, text, cx, baseline, xScale, white);
    Picture glow = mask;
    pic_blur(glow, size / 10 + 1);
    const float top[3] = {0.55f, 0.95f, 1.0f}, bottom[3] = {0.95f, 0.35f, 0.95f};
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) {
            float m = pic_at(mask, x, y)[0], g = pic_at(glow, x, y)[0];
            float c[3];
            rgb_mix(c, top, bottom, smoothstep(baseline - size * 0.75f, baseline, (float)y));
            float *o = pic_at(pic, x, y);
            for (int i = 0; i < 3; i++) o[i] = o[i] * (1.0f - m) + c[i] * m + 0.9f * g * bottom[i];
        }
}

static void draw_title(Picture &pic) {
    draw_logo(pic, "ZELBAR", 128.0f, 78.0f, 52, 1.0f);
    for (int x = 40; x < 216; x++) {
        float fade = sinf(PI * (x - 40) / 176.0f);
        pic_add(pic, x, 92, 0.3f * fade, 0.8f * fade, 0.9f * fade);
        pic_add(pic, x, 93, 0.1f * fade, 0.3f * fade, 0.35f * fade);
    }
}

// Night gradient over a glowing perspective grid.
static void draw_back(Picture &pic) {
    const float horizon = 0.62f;
    pic_paint(pic, [&](float s, float t, float *out) {
        const float top[3] = {0.01f, 0.01f, 0.05f}, low[3] = {0.10f, 0.04f, 0.16f};
        if (t < horizon) {
            rgb_mix(out, top, low, powf(t / horizon, 2.0f));
            float star = noise_value(s * 300.0f, t * 300.0f, 0, 91);
            if (star > 0.94f) {
                float b = (star - 0.94f) * 10.0f;
                for (int i = 0; i < 3; i++) out[i] += b;
            }
            return;
        }
        float depth = (t - horizon) / (1.0f - horizon);
        float z = 1.0f / (depth + 0.02f), x = (s - 0.5f) * z * 3.0f;
        float gx = fabsf(x - floorf(x + 0.5f)), gz = fabsf(z - floorf(z + 0.5f));
        float line = expf(-gx * gx * 900.0f / (z * 0.3f)) + expf(-gz * gz * 400.0f / z);
        float fade = smoothstep(0.0f, 0.5f, depth);
        out[0] = 0.06f + 0.55f * line * fade;
        out[1] = 0.02f + 0.25f * line * fade;
        out[2] = 0.10f + 0.70f * line * fade;
    });
    for (int x = 0; x < pic.width; x++) {
        int y = (int)(horizon * pic.height);
        pic_add(pic, x, y, 0.6f, 0.3f, 0.7f);
        pic_add(pic, x, y - 1, 0.2f, 0.1f, 0.25f);
    }
}

static void draw_caption(Picture &pic, const char *title, const char *note) {
    const float white[3] = {0.95f, 0.95f, 1.0f}, grey[3] = {0.55f, 0.55f, 0.65f};
    text_draw(pic, "DejaVuSans-Bold.ttf", 40, title, 256.0f, 432.0f, WIDE, white);
    if (note) text_draw(pic, "DejaVuSansMono.ttf", 18, note, 256.0f, 470.0f, WIDE, grey);
}

// A slide: the background, one picture framed in the middle, a caption below.
static Picture slide_make(const Picture &back, const Picture &art, float aspect,
                          const char *title, const char *note) {
    Picture pic = back;
    float h = 300.0f, w = h * aspect * WIDE;
    float x0 = 256.0f - w * 0.5f, y0 = 70.0f;
    for (int y = (int)y0 - 3; y < (int)(y0 + h) + 3; y++)
        for (int x = (int)x0 - 2; x < (int)(x0 + w) + 2; x++) {
            float *o = pic_at(pic, x, y);
            float s = (x + 0.5f - x0) / w, t = (y + 0.5f - y0) / h;
            if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) {
                o[0] = 0.55f;
                o[1] = 0.45f;
                o[2] = 0.75f;
                continue;
            }
            pic_sample(art, s, t, o);
        }
    draw_caption(pic, title, note);
    return pic;
}

void pictures_write(const std::string &dataDir) {
    Picture flare = pic_new(256, 256);
    draw_flare(flare, FlareLook{{1.0f, 0.97f, 0.9f}, {1.0f, 0.78f, 0.55f}, 6, 0.6f, 0.0f});
    pic_saveJpeg(flare, dataDir + "redsun/textures/electronicflare.jpg", 92);

    Picture flareBlack = pic_new(256, 256);
    draw_flare(flareBlack, FlareLook{{0.9f, 0.95f, 1.0f}, {0.6f, 0.75f, 1.0f}, 4, 0.9f, 0.55f});
    pic_saveJpeg(flareBlack, dataDir + "meditation/textures/electronicflareblack.jpg", 92);

    Picture gray = pic_new(64, 64);
    draw_flare(gray, FlareLook{{0.9f, 0.9f, 0.9f}, {0.7f, 0.7f, 0.7f}, 0, 0.0f, 0.0f});
    pic_saveJpeg(gray, dataDir + "particletitle/flares/grayflare.jpg", 92);
    pic_saveJpeg(gray, dataDir + "textures/sprite.jpg", 92);

    Picture ring = pic_new(256, 256);
    draw_ring(ring);
    pic_saveJpeg(ring, dataDir + "meditation/textures/circle.jpg", 92);

    // the red sun's corona: a particle a bright pixel, so a small picture keeps it in real time
    Picture corona = pic_new(96, 96);
    draw_ring(corona);
    pic_saveJpeg(corona, dataDir + "redsun/textures/corona.jpg", 92);

    Picture clouds = pic_new(512, 512);
    draw_cloudSky(clouds);
    pic_saveJpeg(clouds, dataDir + "meditation/textures/cloudskybox.jpg", 90);

    Picture fractal = pic_new(256, 256);
    draw_fractal(fractal);
    pic_saveJpeg(fractal, dataDir + "meditation/textures/fractalreflections2.jpg", 92);

    Picture marble = pic_new(128, 128);
    draw_marble(marble);
    pic_saveJpeg(marble, dataDir + "meditation/models/marble.jpg", 90);

    Picture brass = pic_new(256, 256);
    draw_sphereMap(brass, Studio{{1.0f, 0.80f, 0.52f},
                                 {0.30f, 0.38f, 0.60f},
                                 {0.85f, 0.85f, 0.90f},
                                 {0.08f, 0.06f, 0.05f},
                                 {{-0.9f, 0.45f, 0.35f, 0.20f},
                                  {1.2f, 0.25f, 0.25f, 0.30f},
                                  {2.9f, 0.70f, 0.50f, 0.15f}}});
    pic_saveJpeg(brass, dataDir + "gears/textures/guitar.jpg", 92);

    Picture chrome = pic_new(256, 256);
    draw_sphereMap(chrome, Studio{{0.85f, 0.92f, 1.0f},
                                  {0.15f, 0.25f, 0.55f},
                                  {0.70f, 0.78f, 0.90f},
                                  {0.05f, 0.05f, 0.08f},
                                  {{0.3f, 0.55f, 0.45f, 0.12f},
                                   {-1.6f, 0.15f, 0.20f, 0.35f},
                                   {2.2f, 0.40f, 0.30f, 0.30f}}});
    pic_saveJpeg(chrome, dataDir + "textures/chrome.jpg", 92);

    Picture stripes = pic_new(128, 128);
    draw_stripes(stripes);
    pic_saveJpeg(stripes, dataDir + "models/stripes.jpg", 90);

    Picture water = pic_new(512, 256);
    draw_water(water);
    pic_saveJpeg(water, dataDir + "thelake/mirror.jpg", 90);

    Picture lakeSky = pic_new(512, 512);
    draw_lakeSky(lakeSky);
    pic_saveJpeg(lakeSky, dataDir + "thelake/cielo.jpg", 90);

    Picture dusk = pic_new(512, 512);
    draw_duskSky(dusk);
    pic_saveJpeg(dusk, dataDir + "gears/textures/dusk.jpg", 90);

    Picture space = pic_new(512, 512);
    draw_space(space);
    pic_saveJpeg(space, dataDir + "textures/space.jpg", 90);

    Picture title = pic_new(256, 128);
    draw_title(title);
    pic_saveJpeg(title, dataDir + "title/title.jpg", 95);
    // the particle title: a particle a pixel, so half the size each way (it spans the same space)
    pic_saveJpeg(pic_halve(title), dataDir + "title/title-particles.jpg", 95);

    // The pictures shown over the whole frame: 1024 rows, so a 1080p showing is not a blur of
    // an upscaled 512; the slides below keep 512.
    const float k = 2.0f;
    Picture back = pic_new(512, 512), fullBack = pic_new(1024, 1024);
    draw_back(back);
    draw_back(fullBack);
    pic_saveJpeg(fullBack, dataDir + "loading/back.jpg", 90);

    Picture front = fullBack;
    draw_logo(front, "ZELBAR", 256.0f * k, 250.0f * k, (int)(120 * k), WIDE);
    const float grey[3] = {0.65f, 0.6f, 0.8f};
    text_draw(front, "DejaVuSans.ttf", (int)(24 * k), "a real-time demo", 256.0f * k, 300.0f * k, WIDE, grey);
    pic_saveJpeg(front, dataDir + "loading/front.jpg", 90);

    Picture end = fullBack;
    draw_logo(end, "ZELBAR", 256.0f * k, 250.0f * k, (int)(120 * k), WIDE);
    text_draw(end, "DejaVuSans.ttf", (int)(24 * k), "thanks for watching", 256.0f * k, 300.0f * k, WIDE, grey);
    pic_saveJpeg(end, dataDir + "production/end.jpg", 90);

    // The credits, shown while the groove plays out: who made what, under a smaller logo.
    Picture credits = fullBack;
    draw_logo(credits, "ZELBAR", 256.0f * k, 150.0f * k, (int)(72 * k), WIDE);
    const float white[3] = {0.9f, 0.9f, 1.0f};
    const char *const lines[3][2] = {{"code", "the zelbar player: C++17, SDL, OpenGL"},
                                     {"music", "synthesised note by note, Ogg Vorbis"},
                                     {"graphics", "generated, type in DejaVu by FreeType"}};
    for (int i = 0; i < 3; i++) {
        text_draw(credits, "DejaVuSans-Bold.ttf", (int)(22 * k), lines[i][0], 256.0f * k,
                  (215.0f + 52.0f * i) * k, WIDE, white);
        text_draw(credits, "DejaVuSans.ttf", (int)(17 * k), lines[i][1], 256.0f * k,
                  (238.0f + 52.0f * i) * k, WIDE, grey);
    }
    pic_saveJpeg(credits, dataDir + "production/credits.jpg", 90);

    // The lake in miniature: the visible half of its sky over its water.
    Picture lake = pic_new(512, 288);
    for (int y = 0; y < lake.height; y++)
        for (int x = 0; x < lake.width; x++) {
            float s = (x + 0.5f) / lake.width, t = (y + 0.5f) / lake.height;
            if (t < 0.575f) pic_sample(lakeSky, s, 0.5f + 0.5f * t / 0.575f, pic_at(lake, x, y));
            else pic_sample(water, s, (t - 0.575f) / 0.425f, pic_at(lake, x, y));
        }
    Picture sun = pic_new(256, 256);
    draw_flare(sun, FlareLook{{1.0f, 0.9f, 0.7f}, {1.0f, 0.35f, 0.12f}, 6, 0.6f, 0.0f});
    Picture meditation = clouds;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            float c[3];
            pic_sample(flareBlack, (x + 0.5f) / 512.0f, (y + 0.5f) / 512.0f, c);
            float *o = pic_at(meditation, x, y);
            for (int i = 0; i < 3; i++) o[i] = o[i] * 0.55f + c[i];
        }

    struct Slide {
        const char *file;
        const Picture *art;
        float aspect;
        const char *title;
        const char *note;
    } slides[] = {
        {"gears.jpg", &brass, 1.0f, "gears", "gears/textures/guitar.jpg"},
        {"meditation.jpg", &meditation, 1.0f, "meditation", "cloudskybox.jpg + flare"},
        {"title.jpg", &title, 2.0f, "particle title", "title/title.jpg"},
        {"redsun.jpg", &sun, 1.0f, "red sun", "redsun/textures/electronicflare.jpg"},
        {"lake.jpg", &lake, 16.0f / 9.0f, "the lake", "cielo.jpg over mirror.jpg"},
        {"fractal.jpg", &fractal, 1.0f, "reflections", "fractalreflections2.jpg"},
        {"ring.jpg", &ring, 1.0f, "halo rings", "meditation/textures/circle.jpg"},
    };
    for (const Slide &s : slides)
        pic_saveJpeg(slide_make(back, *s.art, s.aspect, s.title, s.note),
                     dataDir + "production/" + s.file, 90);
}
