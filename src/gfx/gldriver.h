// OpenGL driver: window, initial GL state, the fixed-size render target and the letterboxed
// picture; frame capture and screenshots as TGA files.
#pragma once

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

// Filled by gldrv_create and the script loader; bpp and aspect are set by gldrv_init.
struct GlDriver {
    int fullscreen;     // full-screen mode, else a window
    int panoramic;      // 16:9 picture, else 4:3
    int info;           // print the GL driver information
    int extensions;     // stored only
    int width;          // window width
    int height;         // window height
    int rttWidth;       // render target size
    int rttHeight;
    int bpp;            // full-screen colour depth
    int zbuffer;        // depth bits
    int stencil;        // stencil bits (cleared every frame when > 0)
    float aspect;       // 16/9 or 4/3, for every camera
};

extern GlDriver glDriver;
extern int rtTexID;             // render target texture (always id 0)
extern int viewPortHeight;      // letterbox height in window pixels

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Driver (gldriver.cpp)
void gldrv_create();            // defaults, before the script
void gldrv_init();              // video, window, GL state, render target
void gldrv_saveInfo();          // GL driver information on stdout
void gldrv_initState();         // the GL state every section starts from
void gldrv_initRTT();           // render target texture and letterbox size
void gldrv_initRender();        // start of frame: render-target viewport, clear
void gldrv_endRender();         // end of frame: render target to the letterbox
void gldrv_showTarget();        // the render target's last picture to the letterbox again
void gldrv_swap();              // glFinish and swap
void gldrv_close();             // shut the video subsystem down
int gldrv_checkEXT(const char *name);   // 1 if name occurs in GL_EXTENSIONS

// Capture (capture.cpp)
void gldrv_screenshot();        // the next picture shown goes to screenNN.tga
void capture_takeScreenshots(); // by gldrv_swap: write the screenshots asked for since the last swap
void gldrv_capture();           // the render target to video/%08d.tga (fatal when it fails)
void capture_checkRecordFolder(); // at start-up, before the window: fatal when video/ holds frames
