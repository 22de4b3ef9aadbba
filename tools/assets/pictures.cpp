// The production's pictures: flares, rings, skies, water, sphere-mapped metal, a fractal, the
// title, the loading pictures and the cards of the credits and the end.
#include "assets.h"

#include <math.h>

static const float PI = 3.14159265358979f;

// f(s, t, rgb) for every pixel, s and t at the pixel centre in 0..1, t = 0 at the top row.
template <class F> static void pic_paint(Picture &pic, F f) {
    // The callback gets a pointer to the pixel's three floats and writes them in place, so a
    // channel it leaves alone keeps its old value. In a picture 4 wide, s takes the values 0.125,
    // 0.375, 0.625 and 0.875.
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            f((x + 0.5f) / pic.width, (y + 0.5f) / pic.height, pic_at(pic, x, y));
}

// The factor t is not clamped: values outside 0..1 run past a or b.
static float mixf(float a, float b, float t) {
    return a + (b - a) * t;
}

// Each channel is read before it is written, so out may be the same array as a or b; draw_lakeSky
// relies on this when it mixes clouds into its own colour.
static void rgb_mix(float out[3], const float a[3], const float b[3], float t) {
    for (int i = 0; i < 3; i++) out[i] = mixf(a[i], b[i], t);
}

// Each pixel the mean of a 2x2 block.
static Picture pic_halve(const Picture &pic) {
    // The integer division drops the last column or row of an odd size, which also keeps the 2x2
    // reads below inside the source.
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
    // The passes alternate between rows and columns, three of each. One pass reads only pic.rgb
    // and writes only tmp, then the two are swapped. Writing in place would break the running sum,
    // which still needs the unblurred values it takes away behind it.
    std::vector<float> tmp(pic.rgb.size());
    for (int pass = 0; pass < 6; pass++) {
        bool across = pass % 2 == 0;
        int n = across ? pic.width : pic.height, lines = across ? pic.height : pic.width;
        for (int line = 0; line < lines; line++)
            for (int c = 0; c < 3; c++) {
                float sum = 0.0f;
                // Samples outside the picture count as black, so a glow that reaches the border
                // gets dimmer there.
                auto at = [&](int i) -> float {
                    if (i < 0 || i >= n) return 0.0f;
                    int x = across ? i : line, y = across ? line : i;
                    return pic.rgb[((size_t)y * pic.width + x) * 3 + c];
                };
                for (int i = -radius; i <= radius; i++) sum += at(i);
                for (int i = 0; i < n; i++) {
                    int x = across ? i : line, y = across ? line : i;
                    tmp[((size_t)y * pic.width + x) * 3 + c] = sum / (2 * radius + 1);
                    // The window slides by one pixel, gaining one sample and losing one, so the
                    // cost does not grow with the radius. With radius 1, moving from pixel 0 to
                    // pixel 1 adds sample 2 and removes sample -1.
                    sum += at(i + radius + 1) - at(i - radius);
                }
            }
        pic.rgb.swap(tmp);
    }
}

// How far (s, t) lies from the picture's nearest edge.
static float border_distance(float s, float t) {
    return fminf(fminf(s, 1.0f - s), fminf(t, 1.0f - t));
}

// A sky box made of one square picture puts each of its edges against every other edge, either
// way round. Within `band` of the border the picture fades into the mean of its eight mirror and
// quarter-turn images, which holds the same values along all four edges read from either end, so
// the six sides meet without a straight seam however they are turned.
static void pic_meetOnCube(Picture &pic, float band) {
    const Picture source = pic;
    const int n = pic.width, last = n - 1;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float d = border_distance((x + 0.5f) / n, (y + 0.5f) / n);
            float w = 1.0f - smoothstep(1.0f / n, band, d);
            if (w <= 0.0f) continue;
            const int images[8][2] = {{x, y}, {last - x, y}, {x, last - y}, {last - x, last - y},
                                      {y, x}, {last - y, x}, {y, last - x}, {last - y, last - x}};
            float mean[3] = {0.0f, 0.0f, 0.0f};
            for (const int *at : images)
                for (int c = 0; c < 3; c++)
                    mean[c] += 0.125f * source.rgb[((size_t)at[1] * n + at[0]) * 3 + c];
            float *o = pic_at(pic, x, y);
            for (int c = 0; c < 3; c++) o[c] = mixf(o[c], mean[c], w);
        }
}

// ---------------------------------------------------------------------------------------------
// Glows
// ---------------------------------------------------------------------------------------------

struct FlareLook {
    float core[3];      // hot centre
    float halo[3];      // soft falloff
    int rays;           // streaks through the centre, 0 for none
    // Scales the streaks and has no effect when rays is 0.
    float rayStrength;
    // Measured from the centre, with 1 at the middle of a side.
    float ringRadius;   // 0 for no ring
};

static void draw_flare(Picture &pic, const FlareLook &look) {
    pic_paint(pic, [&](float s, float t, float *out) {
        // Distances run from 0 at the centre to 1 at the middle of each side and about 1.41 in the
        // corners.
        float dx = 2.0f * s - 1.0f, dy = 2.0f * t - 1.0f;
        float d = sqrtf(dx * dx + dy * dy);
        // The fade reaches zero at 0.98, just inside the border, so the picture ends in pure black
        // and its square outline does not show.
        float edge = 1.0f - smoothstep(0.65f, 0.98f, d);
        float core = expf(-d * d / 0.004f);
        float halo = expf(-d * 5.0f) * 0.8f + expf(-d * d / 0.08f) * 0.35f;
        float ray = 0.0f;
        if (look.rays > 0) {
            float a = atan2f(dy, dx);
            // The absolute cosine repeats every half turn of its argument, so the factor 0.5 gives
            // exactly as many spokes as rays says: 6 rays lie 60 degrees apart. The high power
            // narrows each lobe to a thin streak.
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
        // Two bell curves share the radius 0.78: a thin one for the line and a wide one for the
        // glow around it. On the line they add up to 1.35, enough to take all three channels past
        // 1 and make it white when saved, while the glow alone keeps the bluish tint.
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

// Bright clouds on blue; the sky box of this one picture meets itself along every edge.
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
    pic_meetOnCube(pic, 0.12f);
}

// The lake shows the lower half stretched over the top of the frame: night at the top,
// a sunset towards the horizon at the bottom edge.
static void draw_lakeSky(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        const float night[3] = {0.02f, 0.02f, 0.08f}, dusk[3] = {0.12f, 0.12f, 0.38f};
        const float rose[3] = {0.78f, 0.35f, 0.42f}, gold[3] = {1.0f, 0.72f, 0.35f};
        float c[3];
        // Each stretch is divided by its own length, so the mix runs from 0 to 1 and the colours
        // meet without a step. At t = 0.675 the result is halfway between dusk and rose.
        if (t < 0.5f) rgb_mix(c, night, dusk, t / 0.5f);
        else if (t < 0.85f) rgb_mix(c, dusk, rose, (t - 0.5f) / 0.35f);
        else rgb_mix(c, rose, gold, (t - 0.85f) / 0.15f);
        // Eight times as many noise cells down as across draw the clouds out into flat streaks.
        // The period 0 means no wrapping, so this picture does not tile sideways.
        float streak = noise_fbm(s * 5.0f, t * 40.0f, 5, 0, 21);
        // The second factor keeps the top 45 percent free of cloud, whatever the noise says.
        float cloud = smoothstep(0.5f, 0.75f, streak) * smoothstep(0.45f, 0.7f, t);
        float glowLit = smoothstep(0.7f, 1.0f, t);
        const float dark[3] = {0.25f, 0.12f, 0.25f}, bright[3] = {1.0f, 0.6f, 0.45f};
        float cc[3];
        rgb_mix(cc, dark, bright, glowLit);
        rgb_mix(c, c, cc, cloud * 0.8f);
        // The sun's centre lies at s = 0.5, t = 0.97. The vertical distance is scaled three times
        // as strongly as the horizontal one, so the sun and its glow come out three times wider
        // than tall.
        float dx = (s - 0.5f) * 2.0f, dy = (t - 0.97f) * 6.0f;
        float sun = expf(-(dx * dx + dy * dy) * 30.0f) + 0.35f * expf(-(dx * dx + dy * dy) * 2.0f);
        c[0] += sun;
        c[1] += sun * 0.8f;
        c[2] += sun * 0.5f;
        // Only noise peaks above 0.93 become stars. Their brightness starts from 0 at that
        // threshold, so they have no hard rim, and the last factor lets them die out by t = 0.55,
        // before the sunset colours begin.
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
        // The warp shifts the phase of both waves, so the crests bend instead of running as
        // straight lines. As t has the larger factor in both sines, the crests lie mostly across
        // the picture. The weights keep swell within 0..1.
        float warp = noise_fbm(s * 6.0f, t * 3.0f, 4, 6, 31);
        float swell = 0.5f + 0.25f * sinf(t * 60.0f + s * 9.0f + 7.0f * warp) +
                      0.25f * sinf(t * 97.0f - s * 23.0f + 5.0f * warp);
        float fine = noise_fbm(s * 40.0f, t * 14.0f, 3, 40, 37);
        // Neither part can reach 0.78 alone, since swell gives at most 0.7 and the fine noise
        // 0.45. A glint therefore needs a high swell and a noise peak together: swell 1 with fine
        // 0.5 gives 0.925, and after the curve and the square about 0.53.
        float glint = powf(smoothstep(0.78f, 1.0f, swell * 0.7f + fine * 0.45f), 2.0f);
        const float deep[3] = {0.02f, 0.10f, 0.18f}, shallow[3] = {0.10f, 0.34f, 0.46f};
        rgb_mix(out, deep, shallow, 0.6f * swell + 0.4f * warp);
        out[0] += 0.6f * glint;
        out[1] += 0.75f * glint;
        out[2] += 0.8f * glint;
    });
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

// Nebula for the layered sky box: coloured dust and stars. The sections draw it faint (at about
// half strength, several copies over each other), so the dust itself is bright: violet, teal
// and pink veils over a black that stays black. It runs on across the edges of the sky box.
static void draw_space(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        float a = noise_fbm(s * 4.0f, t * 4.0f, 6, 4, 41);
        float b = noise_fbm(s * 4.0f + 3.1f, t * 4.0f + 1.7f, 6, 4, 43);
        float veil = noise_fbm(s * 16.0f, t * 16.0f, 4, 16, 49);
        float dust = smoothstep(0.34f, 0.78f, a) * (0.55f + 0.9f * veil);
        const float violet[3] = {0.80f, 0.26f, 1.0f}, teal[3] = {0.20f, 0.62f, 1.0f};
        const float pink[3] = {1.0f, 0.50f, 0.80f};
        float colour[3];
        rgb_mix(colour, violet, teal, smoothstep(0.35f, 0.65f, b));
        rgb_mix(colour, colour, pink, smoothstep(0.62f, 0.8f, a));
        const float black[3] = {0.012f, 0.008f, 0.03f};
        // a soft shoulder: the densest veils stay coloured, not clipped to white or full blue
        for (int i = 0; i < 3; i++) out[i] = black[i] + 0.7f * (1.0f - expf(-1.5f * dust * colour[i]));
    });
    pic_meetOnCube(pic, 0.12f);
    // Sampled on the lattice points, the noise is one random value per pixel: a star a pixel,
    // none on the border, where it would be the one pixel the sides do not share.
    const int n = pic.width;
    for (int y = 2; y < n - 2; y++)
        for (int x = 2; x < n - 2; x++) {
            float star = noise_value((float)x, (float)y, n, 45);
            if (star <= 0.9985f) continue;
            float v = 0.55f + (star - 0.9985f) * 300.0f;
            pic_add(pic, x, y, v, v, v);
        }
}

// ---------------------------------------------------------------------------------------------
// Sphere maps
// ---------------------------------------------------------------------------------------------

struct Softbox {
    // Angles in radians. Azimuth 0 points away from the viewer and grows to the right. The half
    // sizes mark where the light has faded to nothing; it is at full strength within 70 percent of
    // them.
    float azimuth, elevation, halfWidth, halfHeight;
};

struct Studio {
    // Multiplies the finished colour, lights included, so even the highlights take on the metal's
    // hue.
    float tint[3];
    float zenith[3], horizon[3], ground[3];
    Softbox boxes[3];
};

// Reflection direction r in eye space (y up, -z away from the viewer).
static void studio_colour(const Studio &st, float rx, float ry, float rz, float out[3]) {
    float c[3];
    // Exponents below 1 make the colour leave the horizon quickly, the ground more so than the
    // sky: a height of 0.1 is already 25 percent zenith, and a depth of 0.1 is 45 percent ground.
    // Negating ry keeps the base from being negative, for which powf would give NaN.
    if (ry > 0.0f) rgb_mix(c, st.horizon, st.zenith, powf(ry, 0.6f));
    else rgb_mix(c, st.horizon, st.ground, powf(-ry, 0.35f));
    // A thin bright line along the horizon, where ry is near 0.
    float band = expf(-(ry / 0.05f) * (ry / 0.05f));
    // Rounding can push ry slightly past 1 or -1, where asinf would return NaN, so it is clamped
    // first.
    float az = atan2f(rx, -rz), el = asinf(ry > 1.0f ? 1.0f : (ry < -1.0f ? -1.0f : ry));
    float light = 0.9f * band;
    for (const Softbox &b : st.boxes) {
        // Azimuths wrap around behind the viewer, so the difference is taken the short way round:
        // a direction at -3.1 and a box at 2.9 are 0.28 apart, not 6.0. Without this a box near
        // the back would be cut off at the seam.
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
        // The texture position is used as the x and y of a surface normal on a unit sphere; nz
        // follows from its length being 1.
        float nx = 2.0f * s - 1.0f, ny = 2.0f * t - 1.0f;
        float rr = nx * nx + ny * ny;
        // Points at or beyond the rim have no normal, so they are pulled back to just inside it.
        // This keeps the square root real and fills the corners with the rim's colour instead of
        // leaving an edge that filtering could pick up.
        if (rr > 0.998f) {
            float k = sqrtf(0.998f / rr);
            nx *= k;
            ny *= k;
            rr = 0.998f;
        }
        float nz = sqrtf(1.0f - rr);
        // The view direction (0, 0, -1) mirrored at the normal. The centre, with nz = 1, reflects
        // straight back to the viewer; at the rim rz is about -0.996, almost directly behind the
        // sphere.
        studio_colour(st, 2.0f * nz * nx, 2.0f * nz * ny, 2.0f * nz * nz - 1.0f, out);
    });
}

// Julia set with smooth colouring: dark far from the set, bright bands of colour along it.
static void draw_fractal(Picture &pic) {
    pic_paint(pic, [&](float s, float t, float *out) {
        float sum[3] = {0, 0, 0};
        // Four samples a pixel, a quarter pixel from its centre on each axis, are averaged at the
        // end. Near the set the colours change faster than the pixels, and a single sample would
        // leave noise there.
        for (int k = 0; k < 4; k++) {
            float zx = (s + ((k & 1) - 0.5f) * 0.5f / pic.width - 0.5f) * 1.9f;
            float zy = (t + ((k >> 1) - 0.5f) * 0.5f / pic.height - 0.5f) * 1.9f;
            int n = 0;
            // The limit is a radius of 16, well beyond the 2 that would prove escape, because the
            // smooth count below gets more accurate the further out a point is when it stops.
            for (; n < 200 && zx * zx + zy * zy < 256.0f; n++) {
                // One step of z squared plus a constant. The new real part waits in x because the
                // next line still needs the old zx.
                float x = zx * zx - zy * zy - 0.7269f;
                zy = 2.0f * zx * zy + 0.1889f;
                zx = x;
            }
            // Points that have not escaped after 200 steps count as inside and get a flat dark
            // violet.
            if (n == 200) {
                sum[0] += 0.10f;
                sum[1] += 0.05f;
                sum[2] += 0.25f;
                continue;
            }
            // Turns the whole step count into a continuous one. Stopping at radius 16 after 10
            // steps gives about 9.53; a point just short of 16 goes on to nearly 256 at step 11
            // and also gives about 9.53. The colours thus pass from one count to the next without
            // bands.
            float mu = n + 1.0f - log2f(logf(sqrtf(zx * zx + zy * zy)));
            // The logarithm spreads the colour cycles out as the count climbs, and light darkens
            // points that escape early: a count of 10 gets 0.70. The three cosines below differ
            // only in phase, which makes the hue travel.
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
        // Lines of equal s + t run diagonally, and the noise bends them into veins.
        float vein = 0.5f + 0.5f * sinf((s + t) * 12.0f + n * 9.0f);
        // The small exponent keeps most of the surface pale and the large one confines the
        // darkening to the bottom of the wave. A vein value of 1 gives 0.97, 0.5 still gives 0.92,
        // and 0 drops to 0.54.
        float v = 0.72f + 0.25f * powf(vein, 0.3f) - 0.18f * powf(1.0f - vein, 6.0f);
        out[0] = v * 0.95f;
        out[1] = v * 0.92f;
        out[2] = v * 0.88f;
    });
}

static void draw_stripes(Picture &pic) {
    pic_paint(pic, [](float s, float t, float *out) {
        // Eight whole cycles fit across, so the left and right edges continue each other.
        float band = 0.5f + 0.5f * sinf(s * 2.0f * PI * 8.0f);
        // Noise cells are eight times longer down the picture than across, so the grain runs along
        // the stripes.
        float grain = noise_fbm(s * 32.0f, t * 4.0f, 3, 32, 61);
        out[0] = 0.25f + 0.55f * band + 0.1f * grain;
        out[1] = 0.20f + 0.35f * band + 0.1f * grain;
        // Blue follows the inverse of band, so the stripes alternate in hue and not just in
        // brightness.
        out[2] = 0.45f + 0.40f * (1.0f - band) + 0.1f * grain;
    });
}

// ---------------------------------------------------------------------------------------------
// Title, loading pictures and cards
// ---------------------------------------------------------------------------------------------

// Glowing gradient lettering.
static void draw_logo(Picture &pic, const char *text, float cx, float baseline, int size,
                      float xScale) {
    // The letters go into a black picture of their own, so that the blur spreads only the
    // lettering and leaves the background sharp. They are drawn in white, which lets one channel
    // serve as coverage.
    Picture mask = pic_new(pic.width, pic.height);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    text_draw(mask, "DejaVuSans-Bold.ttf", size, text, cx, baseline, xScale, white);
    Picture glow = mask;
    // The radius grows with the type so that the glow keeps its proportions: size 52 gives 6, size
    // 240 gives 25.
    pic_blur(glow, size / 10 + 1);
    const float top[3] = {0.55f, 0.95f, 1.0f}, bottom[3] = {0.95f, 0.35f, 0.95f};
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) {
            float m = pic_at(mask, x, y)[0], g = pic_at(glow, x, y)[0];
            float c[3];
            // The gradient is tied to the baseline and not to the picture: at size 52 and baseline
            // 78 it runs from row 39 to row 78.
            rgb_mix(c, top, bottom, smoothstep(baseline - size * 0.75f, baseline, (float)y));
            float *o = pic_at(pic, x, y);
            // The letter covers the background in proportion to m, while the glow is added on top
            // of both and can take the sum past 1.
            for (int i = 0; i < 3; i++) o[i] = o[i] * (1.0f - m) + c[i] * m + 0.9f * g * bottom[i];
        }
}

// The logo with a line under it, laid out on 256 x 128 and drawn at the picture's own size.
static void draw_title(Picture &pic) {
    const float k = pic.width / 256.0f;
    draw_logo(pic, "ZELBAR", 128.0f * k, 78.0f * k, (int)lrintf(52.0f * k), 1.0f);
    const int y0 = (int)lrintf(92.0f * k), rows = (int)lrintf(2.0f * k);
    for (int x = (int)lrintf(40.0f * k); x < (int)lrintf(216.0f * k); x++) {
        float fade = sinf(PI * (x - 40.0f * k) / (176.0f * k));
        for (int r = 0; r < rows; r++) {
            float core = r < (rows + 1) / 2 ? 1.0f : 0.35f;
            pic_add(pic, x, y0 + r, 0.3f * fade * core, 0.8f * fade * core, 0.9f * fade * core);
        }
    }
}

// Night gradient over a glowing perspective grid, with stars of a pixel or two.
static void draw_back(Picture &pic) {
    const float horizon = 0.62f;
    pic_paint(pic, [&](float s, float t, float *out) {
        const float top[3] = {0.01f, 0.01f, 0.05f}, low[3] = {0.10f, 0.04f, 0.16f};
        if (t < horizon) {
            rgb_mix(out, top, low, powf(t / horizon, 2.0f));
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
    const int sky = (int)(horizon * pic.height);
    for (int y = 0; y < sky - 2; y++)
        for (int x = 0; x < pic.width; x++) {
            float star = noise_value((float)x, (float)y, 0, 91);
            if (star <= 0.9975f) continue;
            float v = (0.35f + (star - 0.9975f) * 260.0f) * (1.0f - 0.6f * y / sky);
            pic_add(pic, x, y, v, v, v);
            for (int d = -1; d <= 1; d += 2) {
                pic_add(pic, x + d, y, 0.25f * v, 0.25f * v, 0.3f * v);
                pic_add(pic, x, y + d, 0.25f * v, 0.25f * v, 0.3f * v);
            }
        }
    for (int x = 0; x < pic.width; x++) {
        pic_add(pic, x, sky, 0.6f, 0.3f, 0.7f);
        pic_add(pic, x, sky - 1, 0.2f, 0.1f, 0.25f);
    }
}

// Text in `colour` with a soft halo of `glow` round it.
static void draw_glowText(Picture &pic, const char *font, int size, const char *text, float cx,
                          float baseline, const float colour[3], const float glow[3]) {
    Picture mask = pic_new(pic.width, pic.height);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    text_draw(mask, font, size, text, cx, baseline, 1.0f, white);
    Picture halo = mask;
    pic_blur(halo, size / 8 + 1);
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) {
            float m = pic_at(mask, x, y)[0], g = pic_at(halo, x, y)[0];
            float *o = pic_at(pic, x, y);
            for (int i = 0; i < 3; i++) o[i] = o[i] * (1.0f - m) + colour[i] * m + 0.8f * g * glow[i];
        }
}

// The roles of a demo group's credits, every one the group's own.
static const char *const GROUP = "zelbar";
static const char *const ROLES[] = {"code", "music", "graphics", "direction"};

// The credits: a heading, then each role left of a middle line and the group right of it.
static void draw_credits(Picture &pic) {
    const float k = pic.height / 1152.0f, cx = pic.width * 0.5f;
    const float white[3] = {0.95f, 0.95f, 1.0f}, grey[3] = {0.62f, 0.58f, 0.80f};
    const float light[3] = {0.80f, 0.90f, 1.0f}, glow[3] = {0.55f, 0.35f, 0.95f};
    draw_glowText(pic, "DejaVuSans-Bold.ttf", (int)lrintf(88 * k), "credits", cx, 330 * k, light, glow);
    const int roleSize = (int)lrintf(64 * k), nameSize = (int)lrintf(64 * k);
    const float gap = 28 * k;
    for (int i = 0; i < 4; i++) {
        const float baseline = (480 + 104 * i) * k;
        float roleWidth = (float)text_width("DejaVuSans.ttf", roleSize, ROLES[i]);
        float nameWidth = (float)text_width("DejaVuSans-Bold.ttf", nameSize, GROUP);
        text_draw(pic, "DejaVuSans.ttf", roleSize, ROLES[i], cx - gap - roleWidth * 0.5f, baseline, 1.0f, grey);
        text_draw(pic, "DejaVuSans-Bold.ttf", nameSize, GROUP, cx + gap + nameWidth * 0.5f, baseline, 1.0f, white);
    }
}

// The end: thanks, and who made it.
static void draw_end(Picture &pic) {
    const float k = pic.height / 1152.0f, cx = pic.width * 0.5f;
    const float white[3] = {0.95f, 0.95f, 1.0f}, grey[3] = {0.62f, 0.58f, 0.80f};
    const float light[3] = {0.80f, 0.90f, 1.0f}, glow[3] = {0.55f, 0.35f, 0.95f};
    draw_glowText(pic, "DejaVuSans-Bold.ttf", (int)lrintf(112 * k), "thanks for watching", cx, 500 * k, light, glow);
    text_draw(pic, "DejaVuSans.ttf", (int)lrintf(60 * k), "a production by the zelbar group", cx, 630 * k, 1.0f, white);
    text_draw(pic, "DejaVuSans.ttf", (int)lrintf(48 * k), "code \xb7 music \xb7 graphics \xb7 direction: zelbar", cx,
              720 * k, 1.0f, grey);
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

    // Skies of 1024: a side of a sky box spans about as many pixels of a 1080-row picture.
    Picture clouds = pic_new(1024, 1024);
    draw_cloudSky(clouds);
    pic_saveJpeg(clouds, dataDir + "meditation/textures/cloudskybox.jpg", 85);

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

    Picture lakeSky = pic_new(1024, 1024);
    draw_lakeSky(lakeSky);
    pic_saveJpeg(lakeSky, dataDir + "thelake/cielo.jpg", 85);

    Picture dusk = pic_new(1024, 1024);
    draw_duskSky(dusk);
    pic_saveJpeg(dusk, dataDir + "gears/textures/dusk.jpg", 85);

    Picture space = pic_new(1024, 1024);
    draw_space(space);
    pic_saveJpeg(space, dataDir + "textures/space.jpg", 85);

    Picture title = pic_new(256, 128);
    draw_title(title);
    pic_saveJpeg(title, dataDir + "title/title.jpg", 95);
    // the particle title: a particle a pixel, so half the size each way (it spans the same space)
    pic_saveJpeg(pic_halve(title), dataDir + "title/title-particles.jpg", 95);
    // and the title it gathers into, at about the size the drop shows it on a 1080-row picture
    Picture logo = pic_new(1024, 512);
    draw_title(logo);
    pic_saveJpeg(logo, dataDir + "title/logo.jpg", 90);

    // The cards shown over the whole frame: the frame's own aspect at 2048 across, so a 1080p
    // showing draws them a little smaller than they are, never stretched.
    Picture back = pic_new(2048, 1152);
    draw_back(back);
    pic_saveJpeg(back, dataDir + "loading/back.jpg", 82);

    const float k = back.height / 512.0f;
    Picture front = back;
    draw_logo(front, "ZELBAR", back.width * 0.5f, 250.0f * k, (int)lrintf(120 * k), 1.0f);
    const float grey[3] = {0.65f, 0.6f, 0.8f};
    text_draw(front, "DejaVuSans.ttf", (int)lrintf(24 * k), "a real-time demo", back.width * 0.5f, 300.0f * k,
              1.0f, grey);
    pic_saveJpeg(front, dataDir + "loading/front.jpg", 82);

    // The credits and the end: letters on black, so a card added over a scene shows the letters
    // alone, and one shown over the whole frame reads as white on black.
    Picture credits = pic_new(back.width, back.height);
    draw_credits(credits);
    pic_saveJpeg(credits, dataDir + "production/credits.jpg", 85);

    Picture end = pic_new(back.width, back.height);
    draw_end(end);
    pic_saveJpeg(end, dataDir + "production/end.jpg", 85);
}
