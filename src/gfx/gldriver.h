// OpenGL driver: window, initial GL state, the fixed-size render target and the picture kept at
// its aspect in any window; frame capture (TGA files or raw frames on a pipe) and screenshots.
#pragma once

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

// Filled by gldrv_create and the script loader, the demo's side by the kernel before gldrv_init;
// bpp, aspect, the sizes given as 0 and the picture area are set by gldrv_init.
struct GlDriver {
    int fullscreen;     // full-screen mode, else a window
    int panoramic;      // 16:9 picture, else 4:3
    int info;           // print the GL driver information
    int extensions;     // stored only
    int width;          // window width (0: the desktop's)
    int height;         // window height (0: the desktop's)
    int rttWidth;       // render target size (0: the picture area's)
    int rttHeight;
    int bpp;            // full-screen colour depth
    int zbuffer;        // depth bits
    int stencil;        // stencil bits (cleared every frame when > 0)
    float aspect;       // 16/9 or 4/3, for every camera
    int vsync;          // wait for the display's refresh to swap (never in record mode)
    int multisample;    // samples a pixel of the render target (0: none); gldrv_init leaves what the GL gave
    int pictureX;       // the picture in the window: bars beside it or above and below
    int pictureY;
    int pictureWidth;
    int pictureHeight;
    int compressTga;    // run-length encoded TGA files: recorded frames and screenshots
    // the demo's side
    const char *caption;    // window caption in windowed mode
    int record;         // every frame is recorded: never wait for the display's refresh
    int recordPipe;     // recorded frames go to standard output as raw pixels, not to video/
    int debug;          // debug mode: say what of the script's asking the GL could not honour
};

extern GlDriver glDriver;
extern int rtTexID;             // render target texture (always id 0)
extern int viewPortHeight;      // picture height in window pixels (glDriver.pictureHeight)

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Driver (gldriver.cpp)
void gldrv_create();            // defaults, before the script
void gldrv_init();              // video, window, GL state, render target
void gldrv_saveInfo();          // GL driver information on stdout
void gldrv_initState();         // the GL state every section starts from
void gldrv_initRTT();           // render target texture and the picture area
void gldrv_useFramebuffer(int use); // before gldrv_init: draw frames into a framebuffer object
                                // where the GL has them (1, the default), or into the back buffer (0)
int gldrv_framebuffer();        // 1 if frames are drawn into a framebuffer object
void gldrv_useBlit(int use);     // before gldrv_initRTT: show the picture with a framebuffer blit where there is one
int gldrv_blits();              // 1 if the picture is shown with a blit
void gldrv_layoutPicture();     // the picture area for the window size and aspect
void gldrv_initRender();        // start of frame: render-target viewport, clear
void gldrv_endRender();         // end of frame: render target to its texture and the window
void gldrv_keepTarget();        // end of a frame not shown: render target to its texture only
void gldrv_showTarget();        // the render target's last picture to the window again
void gldrv_resolve();           // multisampled: what was drawn so far into the render target's texture and
                                // the read framebuffer (glReadPixels, glCopyTexSubImage2D); drawing goes on
                                // multisampled. Nothing to do when nothing was drawn since the last one
void gldrv_targetDrawn();       // drawn into since the last gldrv_resolve: said by the scheduler after every
                                // section, and by a section that reads again what it has drawn itself
void gldrv_swap();              // glFinish and swap
void gldrv_close();             // shut the video subsystem down
int gldrv_checkEXT(const char *name);   // 1 if name occurs in GL_EXTENSIONS

// Capture (capture.cpp)
void gldrv_screenshot();        // the next picture shown goes to screenNN.tga
void capture_takeScreenshots(); // by gldrv_swap: write the screenshots asked for since the last swap
void capture_start();           // record mode: buffers, the writer thread, the pipe (-) if asked
void gldrv_capture(int frame);  // the render target to video/%08d.tga (the frame's number) or the pipe, written
                                // while the next frame draws (fatal when it fails)
void capture_finish();          // every frame handed over is written (fatal when it fails)
int capture_written();          // frames of this recording written whole so far
void capture_usePbo(int use);   // pixel buffer objects where a hardware GL has them (1), also on a
                                // software GL (2), never (0)
void capture_checkRecordFolder(); // at start-up, before the window: fatal when video/ holds frames
