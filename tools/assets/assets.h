// Asset generator of the bundled production: pictures, models, font, splines, music and the
// script, all made from code, so every run writes the same bytes.
#pragma once

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

// A picture being drawn: float RGB, 0 to 1, top row first.
struct Picture {
    int width;
    int height;
    std::vector<float> rgb;
};

struct Vec3 {
    float x, y, z;
};

struct Material3ds {
    std::string name;
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;        // 0 to 1
    float shinStrength;     // 0 to 1
    std::string mapName;    // texture map file beside the model, empty for none
};

// One named mesh object: positions in the file's Z-up axes; uv only when a material has a map.
struct Mesh {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<float> uv;                  // two per vertex, or empty
    std::vector<unsigned short> faces;      // three indices per triangle
    std::vector<int> faceMaterial;          // index into Model::materials, one per triangle
};

struct Model {
    std::vector<Material3ds> materials;
    std::vector<Mesh> meshes;
};

// The music's time grid, shared by the composer and the script.
struct Tempo {
    float bpm;
    int beatsPerBar;
    int bars;               // the whole track, the last bar letting the final chord ring
};

// A hit of the music as the synth plays it: a drum, a crash, or a note of the lead melody. The
// production's sync keys are put on them.
enum {
    HIT_KICK,
    HIT_SNARE,              // backbeats, ghost notes, rolls and fills
    HIT_HAT,
    HIT_CRASH,
    HIT_TOM,                // fills; midi is the drum's pitch
    HIT_NOTE,               // the lead melody: midi and length
};
struct Hit {
    int kind;               // HIT_KICK ..
    int bar;
    float seconds;
    float velocity;
    bool open;              // an open hat
    float pan;
    int midi;               // a note's or a tom's pitch, 0 for the other drums
    float length;           // a note's seconds before its release, 0 for the drums
    bool phrase;            // on the first beat of a four-bar phrase
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Files (main.cpp)
void files_makeDirs(const std::string &path);          // every folder of a file path
void files_write(const std::string &path, const std::string &text);

// Pictures (picture.cpp)
Picture pic_new(int width, int height);
float *pic_at(Picture &pic, int x, int y);
void pic_add(Picture &pic, int x, int y, float r, float g, float b);
void pic_saveJpeg(const Picture &pic, const std::string &path, int quality);
void pic_saveTga(const Picture &pic, const std::string &path);
float noise_value(float x, float y, int period, unsigned seed);     // 0..1, period 0: none
float noise_fbm(float x, float y, int octaves, int period, unsigned seed);
float smoothstep(float e0, float e1, float x);

// The production's pictures (pictures.cpp)
void pictures_write(const std::string &dataDir);

// Text with FreeType (text.cpp)
void text_writeFont(const std::string &path);          // 256x256 glyph grid, white on black
void text_draw(Picture &pic, const char *fontFile, int pixelSize, const char *text, float cx,
               float baseline, float xScale, const float color[3]);
int text_width(const char *fontFile, int pixelSize, const char *text);    // its advance in pixels

// Models (model3ds.cpp)
void model_save3ds(const Model &model, const std::string &path);
int model_addMaterial(Model &model, const Material3ds &material);
void mesh_addQuad(Mesh &mesh, int a, int b, int c, int d, int material);
int mesh_addVertex(Mesh &mesh, Vec3 p);

// Shapes and model files (shapes.cpp)
void models_write(const std::string &dataDir);

// Splines (splines.cpp)
void splines_write(const std::string &dataDir);

// Music (music.cpp)
extern const Tempo musicTempo;
void music_write(const std::string &path, const Tempo &tempo);
std::vector<Hit> music_hits(const Tempo &tempo);      // in the order they are played

// Script (script.cpp)
std::string script_withTempo(const std::string &templateText, const Tempo &tempo);  // bpm keys set
extern const char productionTemplate[];                 // tools/production/script.txt
// The production's sync document (.rocket): its picture hits as keys on the music's hits.
std::string sync_document(const Tempo &tempo, const std::vector<Hit> &hits);
