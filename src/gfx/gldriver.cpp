// OpenGL driver: the window and its GL state; every frame is drawn into a fixed-size render
// target (a framebuffer object, or an area of the back buffer copied into a texture) and drawn
// over the picture area: the largest 16:9 or 4:3 rectangle the window holds, centred, with black
// bars above and below or left and right.
#include "gfx/gldriver.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "base/error.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"

GlDriver glDriver;
int rtTexID;
int viewPortHeight;

// Where the GL has framebuffer objects, frames are drawn into one. Copying a frame out of the
// window's back buffer turns its rows over, which a software GL does by drawing the picture
// again; out of a framebuffer object it is a plain copy, for the driver and every section alike.
static int framebufferWanted = 1;
static int blitWanted = 1;
static GLuint rtFramebuffer;    // 0: frames are drawn into the back buffer
static GLuint rtDepth;
static int rtDrawTexID;         // what the framebuffer draws into; rtTexID keeps the last frame
static PFNGLBINDFRAMEBUFFEREXTPROC fbBind;
static PFNGLFRAMEBUFFERTEXTURE2DEXTPROC fbTexture;
static PFNGLBLITFRAMEBUFFEREXTPROC fbBlit;     // null: the picture is drawn as a textured quad

// Multisampled, sections draw into a framebuffer of renderbuffers instead, copied down into
// rtFramebuffer (resolved) before anything reads the frame.
static GLuint msFramebuffer;    // 0: not multisampled
static GLuint msColour;
static GLuint msDepth;
static int msDrawn;             // drawn into since the last resolve
static PFNGLBLITFRAMEBUFFEREXTPROC msBlit;

void gldrv_create() {
    glDriver.fullscreen = 1;
    glDriver.panoramic = 1;
    glDriver.info = 0;
    glDriver.extensions = 0;
    glDriver.width = 800;
    glDriver.height = 600;
    glDriver.rttWidth = 512;
    glDriver.rttHeight = 512;
    glDriver.bpp = 32;
    glDriver.zbuffer = 16;
    glDriver.stencil = 0;
    glDriver.aspect = 16.0f / 9.0f;
    glDriver.vsync = 1;
    glDriver.multisample = 0;
    glDriver.compressTga = 0;
}

// The render target is an area of the window's back buffer where the GL has no framebuffer
// objects, and a texture of the same size. A size of 0 is only known once the window is open;
// until then it passes.
static void gldrv_checkRTT() {
    const int w = glDriver.rttWidth, h = glDriver.rttHeight;
    if (w < 0 || h < 0) dkernel_error("Render target %dx%d is empty", w, h);
    if (w == 0 || h == 0 || glDriver.width == 0 || glDriver.height == 0) return;
    if (w > glDriver.width || h > glDriver.height)
        dkernel_error("Render target %dx%d does not fit the window %dx%d", w, h, glDriver.width,
                      glDriver.height);
}

// The picture is drawn over its area of the window, and a render target of 0 takes that size:
// an area of no pixels would draw nothing, recording empty frames.
static void gldrv_checkPicture() {
    const GlDriver &g = glDriver;
    if (g.pictureWidth >= 1 && g.pictureHeight >= 1) return;
    dkernel_error("Window %dx%d has no room for the %s picture (%dx%d pixels): make it at least 2 pixels wide",
                  g.width, g.height, g.panoramic ? "16:9" : "4:3", g.pictureWidth, g.pictureHeight);
}

static void gldrv_checkRTTTexture() {
    const int w = glDriver.rttWidth, h = glDriver.rttHeight;
    GLint limit = 0, accepted = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // the proxy asks the GL whether it would take this texture, which also covers sizes that
    // are not powers of two on a GL that wants them
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &accepted);
    if (w > limit || h > limit || accepted == 0)
        dkernel_error("Render target %dx%d is larger than the GL texture limit (%d)", w, h, (int)limit);
}

// A software GL allocates and frees buffers of megabytes for every large draw. Handed back to
// the system each time, they are faulted in page by page in the next frame again (a third of a
// frame of many triangles); kept in the process, they are reused as they are.
static void gldrv_keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

// A size of 0 is the desktop's: full screen keeps the mode the display already has (a
// projector is not switched), a window gets that size.
static void gldrv_desktopSize(const SDL_VideoInfo *info) {
    if (glDriver.width != 0 && glDriver.height != 0) return;
    if (glDriver.width == 0) glDriver.width = info->current_w;
    if (glDriver.height == 0) glDriver.height = info->current_h;
    if (glDriver.fullscreen) glDriver.bpp = info->vfmt->BitsPerPixel;
}

void gldrv_init() {
    gldrv_checkRTT();
    gldrv_keepFreedMemory();
    // GL comes with the X11 driver: without a display SDL would fall back to a text-terminal
    // driver, which has no GL and draws on the terminal before it fails
    if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        const char *display = getenv("DISPLAY");
        if (strcmp(getenv("SDL_VIDEODRIVER"), "x11") != 0)
            dkernel_error("Video initialization failed: %s", SDL_GetError());
        if (display && *display) dkernel_error("Video initialization failed: cannot open the display '%s'", display);
        dkernel_error("Video initialization failed: cannot open the display (DISPLAY is not set)");
    }
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (!info) dkernel_error("Get video info failed: %s", SDL_GetError());
    gldrv_desktopSize(info);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, glDriver.zbuffer);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, glDriver.stencil);
    // record mode draws as fast as it can: nobody watches every frame
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, glDriver.vsync && !glDriver.record ? 1 : 0);
    SDL_Surface *screen;
    if (glDriver.fullscreen) {
        screen = SDL_SetVideoMode(glDriver.width, glDriver.height, glDriver.bpp,
                                  SDL_FULLSCREEN | SDL_OPENGL | SDL_HWSURFACE);
    } else {
        glDriver.bpp = info->vfmt->BitsPerPixel;
        screen = SDL_SetVideoMode(glDriver.width, glDriver.height, glDriver.bpp,
                                  SDL_OPENGL | SDL_HWSURFACE);
        if (screen) SDL_WM_SetCaption(glDriver.caption, nullptr);
    }
    if (!screen) dkernel_error("Set video mode failed: %s", SDL_GetError());
    // the mode granted is what the picture is laid out in
    glDriver.width = screen->w;
    glDriver.height = screen->h;
    gldrv_layoutPicture();
    gldrv_checkPicture();
    if (glDriver.rttWidth == 0) glDriver.rttWidth = glDriver.pictureWidth;
    if (glDriver.rttHeight == 0) glDriver.rttHeight = glDriver.pictureHeight;
    gldrv_checkRTT();
    if (glDriver.info) gldrv_saveInfo();
    gldrv_initState();
    gldrv_checkRTTTexture();
    gldrv_initRTT();
    SDL_WarpMouse(320, 240);
}

static const char *gldrv_string(GLenum name) {
    const char *s = (const char *)glGetString(name);
    return s ? s : "";
}

void gldrv_saveInfo() {
    printf("\n// OpenGL driver information\n");
    printf("// ---------------------------\n\n");
    printf("vendor :\n%s\n\n", gldrv_string(GL_VENDOR));
    printf("renderer :\n%s\n\n", gldrv_string(GL_RENDERER));
    printf("version : \n%s\n\n", gldrv_string(GL_VERSION));
    printf("standard extensions : \n");
    printf("%s\n\n", gldrv_string(GL_EXTENSIONS));
    fflush(stdout);
}

void gldrv_initState() {
    glViewport(0, 0, glDriver.width, glDriver.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    gl_stateReset();
}

void gldrv_useFramebuffer(int use) {
    framebufferWanted = use;
}

int gldrv_framebuffer() {
    return rtFramebuffer != 0;
}

void gldrv_useBlit(int use) {
    blitWanted = use;
}

int gldrv_blits() {
    return fbBlit != nullptr;
}

// The entry points of multisampled renderbuffers and of the blit that resolves them: the
// extensions', else the same functions of a GL 3.0 core.
static PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC gldrv_multisampleStorage() {
    if (gldrv_checkEXT("GL_EXT_framebuffer_multisample") && gldrv_checkEXT("GL_EXT_framebuffer_blit")) {
        msBlit = (PFNGLBLITFRAMEBUFFEREXTPROC)SDL_GL_GetProcAddress("glBlitFramebufferEXT");
        auto storage = (PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC)SDL_GL_GetProcAddress(
            "glRenderbufferStorageMultisampleEXT");
        if (msBlit && storage) return storage;
    }
    const char *version = gldrv_string(GL_VERSION);
    if (atoi(version) < 3 && !gldrv_checkEXT("GL_ARB_framebuffer_object")) return nullptr;
    msBlit = (PFNGLBLITFRAMEBUFFEREXTPROC)SDL_GL_GetProcAddress("glBlitFramebuffer");
    auto storage =
        (PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC)SDL_GL_GetProcAddress("glRenderbufferStorageMultisample");
    return msBlit ? storage : nullptr;
}

static void gldrv_dropMultisample(PFNGLDELETEFRAMEBUFFERSEXTPROC del, PFNGLDELETERENDERBUFFERSEXTPROC delRb) {
    if (del && msFramebuffer) del(1, &msFramebuffer);
    if (delRb && msColour) delRb(1, &msColour);
    if (delRb && msDepth) delRb(1, &msDepth);
    msFramebuffer = msColour = msDepth = 0;
    msBlit = nullptr;
    msDrawn = 0;
}

// The framebuffer object's entry points, looked up once a context is made, for the render target
// and its multisampled twin alike.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSEXTPROC gen;
    PFNGLGENRENDERBUFFERSEXTPROC genRb;
    PFNGLBINDRENDERBUFFEREXTPROC bindRb;
    PFNGLRENDERBUFFERSTORAGEEXTPROC storage;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC attach;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC status;
    PFNGLDELETEFRAMEBUFFERSEXTPROC del;
    PFNGLDELETERENDERBUFFERSEXTPROC delRb;
    PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC getRb;
};
static FramebufferCalls fbCalls;

static void gldrv_lookUpFramebufferCalls() {
    FramebufferCalls &c = fbCalls;
    c.gen = (PFNGLGENFRAMEBUFFERSEXTPROC)SDL_GL_GetProcAddress("glGenFramebuffersEXT");
    c.genRb = (PFNGLGENRENDERBUFFERSEXTPROC)SDL_GL_GetProcAddress("glGenRenderbuffersEXT");
    c.bindRb = (PFNGLBINDRENDERBUFFEREXTPROC)SDL_GL_GetProcAddress("glBindRenderbufferEXT");
    c.storage = (PFNGLRENDERBUFFERSTORAGEEXTPROC)SDL_GL_GetProcAddress("glRenderbufferStorageEXT");
    c.attach = (PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC)SDL_GL_GetProcAddress("glFramebufferRenderbufferEXT");
    c.status = (PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC)SDL_GL_GetProcAddress("glCheckFramebufferStatusEXT");
    c.del = (PFNGLDELETEFRAMEBUFFERSEXTPROC)SDL_GL_GetProcAddress("glDeleteFramebuffersEXT");
    c.delRb = (PFNGLDELETERENDERBUFFERSEXTPROC)SDL_GL_GetProcAddress("glDeleteRenderbuffersEXT");
    c.getRb = (PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC)SDL_GL_GetProcAddress("glGetRenderbufferParameterivEXT");
}

static const char *const NO_FRAMEBUFFER = "frames are drawn into the back buffer, not a framebuffer object";

static void gldrv_noMultisample(const char *why) {
    if (glDriver.multisample <= 0) return;
    if (glDriver.debug)
        fprintf(stderr, "Multisample: gl_multisample %d not taken: %s\n", glDriver.multisample, why);
    glDriver.multisample = 0;
}

// Colour, depth and stencil as the render target has them, each of the samples asked for (at
// most the GL's); glDriver.multisample is left as what was granted.
static void gldrv_initMultisample(GLenum depthFormat, GLint depthBits, GLint stencilBits) {
    if (glDriver.multisample <= 0) return;
    const auto gen = fbCalls.gen;
    const auto genRb = fbCalls.genRb;
    const auto bindRb = fbCalls.bindRb;
    const auto attach = fbCalls.attach;
    const auto status = fbCalls.status;
    const auto del = fbCalls.del;
    const auto delRb = fbCalls.delRb;
    const auto getRb = fbCalls.getRb;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC storage = gldrv_multisampleStorage();
    GLint limit = 0;
    if (storage) glGetIntegerv(GL_MAX_SAMPLES_EXT, &limit);
    if (!storage || limit < 2) {
        msBlit = nullptr;
        return gldrv_noMultisample("the GL has no multisampled framebuffers");
    }
    if (glDriver.multisample > limit) {
        if (glDriver.debug)
            fprintf(stderr, "Multisample: gl_multisample %d is more than the GL's %d samples, %d taken\n",
                    glDriver.multisample, (int)limit, (int)limit);
        glDriver.multisample = limit;
    }
    const int w = glDriver.rttWidth, h = glDriver.rttHeight, n = glDriver.multisample;
    // earlier errors would be taken for this set-up's
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }
    gen(1, &msFramebuffer);
    fbBind(GL_FRAMEBUFFER_EXT, msFramebuffer);
    genRb(1, &msColour);
    bindRb(GL_RENDERBUFFER_EXT, msColour);
    // the render target texture's format: a GL may refuse to resolve into another
    storage(GL_RENDERBUFFER_EXT, n, GL_RGB8, w, h);
    attach(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, msColour);
    if (depthBits > 0 || stencilBits > 0) {
        genRb(1, &msDepth);
        bindRb(GL_RENDERBUFFER_EXT, msDepth);
        storage(GL_RENDERBUFFER_EXT, n, depthFormat, w, h);
        if (depthBits > 0) attach(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, msDepth);
        if (stencilBits > 0) attach(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, msDepth);
    }
    GLint granted = 0;
    bindRb(GL_RENDERBUFFER_EXT, msColour);
    if (getRb) getRb(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &granted);
    bindRb(GL_RENDERBUFFER_EXT, 0);
    bool complete = status(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT && granted > 0;
    if (complete) {
        // one resolve of the cleared target: a GL that refuses this blit says so now, not every frame
        glClear(GL_COLOR_BUFFER_BIT);
        fbBind(GL_DRAW_FRAMEBUFFER_EXT, rtFramebuffer);
        msBlit(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        complete = glGetError() == GL_NO_ERROR;
    }
    fbBind(GL_FRAMEBUFFER_EXT, 0);
    if (!complete) {
        gldrv_dropMultisample(del, delRb);
        return gldrv_noMultisample("the GL refuses a multisampled render target of this size");
    }
    glDriver.multisample = (int)granted;
}

// Depth and stencil as the window has them, so a frame draws the same into either.
static void gldrv_initFramebuffer() {
    gldrv_lookUpFramebufferCalls();
    const auto gen = fbCalls.gen;
    const auto genRb = fbCalls.genRb;
    const auto bindRb = fbCalls.bindRb;
    const auto storage = fbCalls.storage;
    const auto attach = fbCalls.attach;
    const auto status = fbCalls.status;
    const auto del = fbCalls.del;
    const auto delRb = fbCalls.delRb;
    fbBind = (PFNGLBINDFRAMEBUFFEREXTPROC)SDL_GL_GetProcAddress("glBindFramebufferEXT");
    fbTexture = (PFNGLFRAMEBUFFERTEXTURE2DEXTPROC)SDL_GL_GetProcAddress("glFramebufferTexture2DEXT");
    const bool have = gldrv_checkEXT("GL_EXT_framebuffer_object") && gen && genRb && bindRb && storage &&
                      attach && status && del && delRb && fbBind && fbTexture;
    // opened again (another window size): the old ones go; names a new context never gave out
    // are passed over
    if (have && rtFramebuffer) del(1, &rtFramebuffer);
    if (have && rtDepth) delRb(1, &rtDepth);
    gldrv_dropMultisample(have ? del : nullptr, have ? delRb : nullptr);
    rtFramebuffer = rtDepth = 0;
    fbBlit = nullptr;
    if (!framebufferWanted || !have) {
        gldrv_noMultisample(NO_FRAMEBUFFER);
        return;
    }
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (stencilBits > 0 && !gldrv_checkEXT("GL_EXT_packed_depth_stencil")) {
        gldrv_noMultisample(NO_FRAMEBUFFER);
        return;
    }
    const GLenum depthFormat = stencilBits > 0  ? GL_DEPTH24_STENCIL8_EXT
                               : depthBits > 24 ? GL_DEPTH_COMPONENT32
                               : depthBits > 16 ? GL_DEPTH_COMPONENT24
                                                : GL_DEPTH_COMPONENT16;
    rtDrawTexID = tex_target(TEX_LINEAR | TEX_EDGE);
    GLuint fb = 0, depth = 0;
    gen(1, &fb);
    fbBind(GL_FRAMEBUFFER_EXT, fb);
    fbTexture(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex_array[rtDrawTexID]->glName, 0);
    if (depthBits > 0 || stencilBits > 0) {
        genRb(1, &depth);
        bindRb(GL_RENDERBUFFER_EXT, depth);
        storage(GL_RENDERBUFFER_EXT, depthFormat, glDriver.rttWidth, glDriver.rttHeight);
        bindRb(GL_RENDERBUFFER_EXT, 0);
        if (depthBits > 0) attach(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
        if (stencilBits > 0) attach(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
    }
    const bool complete = status(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    fbBind(GL_FRAMEBUFFER_EXT, 0);
    if (!complete) {
        del(1, &fb);
        if (depth) delRb(1, &depth);
        gldrv_noMultisample(NO_FRAMEBUFFER);
        return;
    }
    rtFramebuffer = fb;
    rtDepth = depth;
    if (blitWanted && gldrv_checkEXT("GL_EXT_framebuffer_blit"))
        fbBlit = (PFNGLBLITFRAMEBUFFEREXTPROC)SDL_GL_GetProcAddress("glBlitFramebufferEXT");
    gldrv_initMultisample(depthFormat, depthBits, stencilBits);
}

// Clamped to its edge: the picture's outer pixels, and mirrors of the last frame, never blend
// with the black border colour.
void gldrv_initRTT() {
    rtTexID = tex_target(TEX_LINEAR | TEX_EDGE);
    gldrv_initFramebuffer();
    gldrv_layoutPicture();
}

// In whole pixels from the exact ratio, so 1920x1080 holds a 16:9 picture without a bar.
void gldrv_layoutPicture() {
    GlDriver &g = glDriver;
    const int across = g.panoramic ? 16 : 4, down = g.panoramic ? 9 : 3;
    g.aspect = g.panoramic ? 16.0f / 9.0f : 4.0f / 3.0f;
    if ((long long)g.width * down <= (long long)g.height * across) {
        // as wide as the window, bars above and below
        g.pictureWidth = g.width;
        g.pictureHeight = (int)((long long)g.width * down / across);
    } else {
        // as tall as the window, bars left and right
        g.pictureWidth = (int)((long long)g.height * across / down);
        g.pictureHeight = g.height;
    }
    g.pictureX = (g.width - g.pictureWidth) / 2;
    g.pictureY = (g.height - g.pictureHeight) / 2;
    viewPortHeight = g.pictureHeight;
}

void gldrv_initRender() {
    if (rtFramebuffer) {
        fbBind(GL_FRAMEBUFFER_EXT, rtFramebuffer);
        fbTexture(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex_array[rtDrawTexID]->glName, 0);
    }
    if (msFramebuffer) {
        fbBind(GL_FRAMEBUFFER_EXT, msFramebuffer);
        msDrawn = 1;
    }
    glViewport(0, 0, glDriver.rttWidth, glDriver.rttHeight);
    // Every frame starts from the same current values, whatever the frame before left: showing a
    // frame draws the picture into the window, and its last texture coordinate reached the next
    // frame's first vertices that give none of their own.
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTexCoord4f(0.0f, 0.0f, 0.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (glDriver.stencil > 0) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    // what the overlays and the picture's presenting set behind the state cache
    gl_stateReset();
}

void gldrv_endRender() {
    gldrv_keepTarget();
    gldrv_showTarget();
}

// Sections read the last frame from the render target's texture, shown or not.
// The matrices and viewport of the picture in the window: a frame not shown leaves them as a
// shown one does, so the next frame draws the same whichever frames a recording shows.
static void gldrv_windowView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(glDriver.pictureX, glDriver.pictureY, glDriver.pictureWidth, glDriver.pictureHeight);
}

void gldrv_resolve() {
    if (!msDrawn) return;
    const int w = glDriver.rttWidth, h = glDriver.rttHeight;
    fbBind(GL_READ_FRAMEBUFFER_EXT, msFramebuffer);
    fbBind(GL_DRAW_FRAMEBUFFER_EXT, rtFramebuffer);
    // a blit is clipped by the scissor box: a section mid-frame may have left one set
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    msBlit(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // reads see the resolved picture, draws go on into the multisampled one
    fbBind(GL_DRAW_FRAMEBUFFER_EXT, msFramebuffer);
    fbBind(GL_READ_FRAMEBUFFER_EXT, rtFramebuffer);
    msDrawn = 0;
}

void gldrv_targetDrawn() {
    if (msFramebuffer) msDrawn = 1;
}

void gldrv_keepTarget() {
    if (rtFramebuffer) {
        gldrv_resolve();
        // the frame just drawn becomes the last frame, and the one before it is drawn over next
        fbBind(GL_FRAMEBUFFER_EXT, 0);
        std::swap(tex_array[rtTexID]->glName, tex_array[rtDrawTexID]->glName);
        tex_bind(rtTexID);
    } else {
        tex_bind(rtTexID);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glDriver.rttWidth, glDriver.rttHeight);
    }
    gldrv_windowView();
}

void gldrv_showTarget() {
    const GlDriver &g = glDriver;
    if (fbBlit) {
        // the last frame is still the framebuffer's colour: one scaled copy into the window, a
        // fraction of what drawing it as a textured quad costs a software GL
        tex_bind(rtTexID);
        glClear(GL_COLOR_BUFFER_BIT);
        fbBind(GL_READ_FRAMEBUFFER_EXT, rtFramebuffer);
        fbBlit(0, 0, g.rttWidth, g.rttHeight, g.pictureX, g.pictureY, g.pictureX + g.pictureWidth,
               g.pictureY + g.pictureHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        fbBind(GL_READ_FRAMEBUFFER_EXT, 0);
        gldrv_windowView();
        return;
    }
    tex_bind(rtTexID);
    // the picture covers whatever depth the sections left behind
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    gldrv_windowView();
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
    glEnable(GL_DEPTH_TEST);
}

void gldrv_swap() {
    capture_takeScreenshots();
    glFinish();
    SDL_GL_SwapBuffers();
}

void gldrv_close() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int gldrv_checkEXT(const char *name) {
    return strstr(gldrv_string(GL_EXTENSIONS), name) != nullptr;
}
