// The browser build's GL 1.x layer over Emscripten's legacy GL emulation, included ahead of every
// engine file: the calls the emulation lacks or gets wrong go through webgl.cpp instead.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>
#include <SDL_image.h>
#include <malloc.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Puts its own functions in place of GL, GLU, SDL and SDL_image calls by macro, so engine code
// keeps the desktop names and is rerouted as it compiles. The prototypes have C linkage, and the
// macros come after the system headers so that those headers' own declarations are not rewritten.
// The shorter vertex, colour and texture coordinate forms are widened to one four-component
// function per attribute. A source that needs the library's own function must undo the macro after
// including this, as webmain.cpp and webimage.cpp do.
void webgl_begin(GLenum mode);
void webgl_end(void);
void webgl_vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void webgl_color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
// The unit is the GL_TEXTUREn enum, not an index: the glTexCoord macros pass GL_TEXTURE0 and
// glMultiTexCoord4f passes on the caller's own.
void webgl_texCoord4f(GLenum unit, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
void webgl_normal3f(GLfloat x, GLfloat y, GLfloat z);
void webgl_materialfv(GLenum face, GLenum name, const GLfloat *value);
void webgl_materialf(GLenum face, GLenum name, GLfloat value);

GLuint webgl_genLists(GLsizei range);
void webgl_newList(GLuint list, GLenum mode);
void webgl_endList(void);
void webgl_callList(GLuint list);
void webgl_deleteLists(GLuint list, GLsizei range);

void webgl_enable(GLenum cap);
void webgl_disable(GLenum cap);
GLboolean webgl_isEnabled(GLenum cap);
void webgl_texGenf(GLenum coord, GLenum name, GLfloat value);
void webgl_activeTexture(GLenum unit);
void webgl_bindTexture(GLenum target, GLuint name);
void webgl_texEnvi(GLenum target, GLenum name, GLint value);
void webgl_getTexEnviv(GLenum target, GLenum name, GLint *value);
void webgl_texImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                      GLint border, GLenum format, GLenum type, const void *pixels);
GLint webgl_build2DMipmaps(GLenum target, GLint internal, GLsizei width, GLsizei height,
                           GLenum format, GLenum type, const void *pixels);
void webgl_texParameteri(GLenum target, GLenum name, GLint value);
void webgl_getTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint *value);
void webgl_readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      void *pixels);
void webgl_lookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
                  GLdouble ux, GLdouble uy, GLdouble uz);
void webgl_lineWidth(GLfloat width);
void webgl_polygonMode(GLenum face, GLenum mode);
void webgl_pointSize(GLfloat size);
void webgl_matrixMode(GLenum mode);
void webgl_viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void webgl_drawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                             const void *indices);
void webgl_enableClientState(GLenum array);
void webgl_disableClientState(GLenum array);
void webgl_clientActiveTexture(GLenum unit);
void webgl_vertexPointer(GLint size, GLenum type, GLsizei stride, const void *data);
void webgl_texCoordPointer(GLint size, GLenum type, GLsizei stride, const void *data);
void webgl_pushAttrib(GLbitfield mask);
void webgl_popAttrib(void);
void webgl_blendFunc(GLenum source, GLenum destination);
void webgl_cullFace(GLenum face);
void webgl_depthMask(GLboolean write);
void webgl_pixelStorei(GLenum name, GLint value);
void webgl_finish(void);
void webgl_getIntegerv(GLenum name, GLint *value);

// Presents the frame, then blocks until the browser's next animation frame. Frames are counted
// only once the demo clock's timerBase is above zero.
void web_swap(void);
int web_setAttribute(SDL_GLattr attribute, int value);
// With autoclose zero the FILE stays the caller's to close; closing the stream then frees only the
// stream.
SDL_RWops *web_rwFromFP(FILE *file, int autoclose);
// The type is ignored, since the picture's first bytes choose the decoder.
SDL_Surface *web_loadTyped(SDL_RWops *rw, int freesrc, const char *type);
SDL_Surface *web_load(SDL_RWops *rw, int freesrc);
// Takes null, surfaces made by web_load and surfaces made by the emulation, and frees each in its
// own way.
void web_freeSurface(SDL_Surface *surface);
// Written in JavaScript through EM_JS in webmain.cpp, so the parameter types here must agree with
// the ones there.
void web_warpMouse(Uint16 x, Uint16 y);

#ifdef __cplusplus
}
#endif

#define glBegin webgl_begin
#define glEnd webgl_end
// Missing components get GL's defaults, z = 0 and w = 1, so a 2D vertex (3, 4) arrives as (3, 4,
// 0, 1).
#define glVertex2f(x, y) webgl_vertex4f((x), (y), 0.0f, 1.0f)
#define glVertex3f(x, y, z) webgl_vertex4f((x), (y), (z), 1.0f)
// The vector forms name their argument once per component, so it must have no side effects: an
// argument such as p++ would be advanced more than once.
#define glVertex2fv(v) webgl_vertex4f((v)[0], (v)[1], 0.0f, 1.0f)
#define glVertex3fv(v) webgl_vertex4f((v)[0], (v)[1], (v)[2], 1.0f)
// Alpha must be given as 1 here, because a three-component colour also resets the alpha left by an
// earlier glColor4f.
#define glColor3f(r, g, b) webgl_color4f((r), (g), (b), 1.0f)
#define glColor4f webgl_color4f
#define glColor4fv(v) webgl_color4f((v)[0], (v)[1], (v)[2], (v)[3])
// Bytes are scaled to 0..1 by a float division, so 255 gives 1.0 and 51 gives 0.2; an integer
// divisor would turn every value below 255 into 0.
#define glColor4ubv(v) webgl_color4f((v)[0] / 255.0f, (v)[1] / 255.0f, (v)[2] / 255.0f, (v)[3] / 255.0f)
#define glTexCoord2f(s, t) webgl_texCoord4f(GL_TEXTURE0, (s), (t), 0.0f, 1.0f)
#define glTexCoord2fv(v) webgl_texCoord4f(GL_TEXTURE0, (v)[0], (v)[1], 0.0f, 1.0f)
#define glTexCoord2dv(v) webgl_texCoord4f(GL_TEXTURE0, (GLfloat)(v)[0], (GLfloat)(v)[1], 0.0f, 1.0f)
#define glTexCoord4f(s, t, r, q) webgl_texCoord4f(GL_TEXTURE0, (s), (t), (r), (q))
#define glMultiTexCoord4f webgl_texCoord4f
#define glNormal3f webgl_normal3f
#define glNormal3fv(v) webgl_normal3f((v)[0], (v)[1], (v)[2])
#define glMaterialfv webgl_materialfv
#define glMaterialf webgl_materialf
#define glGenLists webgl_genLists
#define glNewList webgl_newList
#define glEndList webgl_endList
#define glCallList webgl_callList
#define glDeleteLists webgl_deleteLists
#define glEnable webgl_enable
#define glDisable webgl_disable
#define glIsEnabled webgl_isEnabled
#define glTexGenf webgl_texGenf
#define glActiveTexture webgl_activeTexture
#define glBindTexture webgl_bindTexture
#define glTexEnvi webgl_texEnvi
#define glGetTexEnviv webgl_getTexEnviv
#define glTexImage2D webgl_texImage2D
#define gluBuild2DMipmaps webgl_build2DMipmaps
#define glTexParameteri webgl_texParameteri
#define glGetTexLevelParameteriv webgl_getTexLevelParameteriv
#define glReadPixels webgl_readPixels
#define gluLookAt webgl_lookAt
#define glLineWidth webgl_lineWidth
#define glPolygonMode webgl_polygonMode
#define glPointSize webgl_pointSize
#define glMatrixMode webgl_matrixMode
#define glViewport webgl_viewport
#define glDrawRangeElements webgl_drawRangeElements
#define glEnableClientState webgl_enableClientState
#define glDisableClientState webgl_disableClientState
#define glClientActiveTexture webgl_clientActiveTexture
#define glVertexPointer webgl_vertexPointer
#define glTexCoordPointer webgl_texCoordPointer
#define glPushAttrib webgl_pushAttrib
#define glPopAttrib webgl_popAttrib
#define glBlendFunc webgl_blendFunc
#define glCullFace webgl_cullFace
#define glDepthMask webgl_depthMask
#define glPixelStorei webgl_pixelStorei
#define glFinish webgl_finish
#define glGetIntegerv webgl_getIntegerv

// The window's swap hands the frame to the browser; the emulation has no swap control, and its
// pictures come from memory, not through a FILE.
#define SDL_GL_SwapBuffers web_swap
// webmain.cpp undoes this macro and the swap's before defining the replacements; otherwise their
// inner calls would come back to themselves.
#define SDL_GL_SetAttribute web_setAttribute
// web_setAttribute compares against this value and returns 0 without passing it on; other
// attributes go through to SDL.
#define SDL_GL_SWAP_CONTROL ((SDL_GLattr)0x7fff)
#define SDL_RWFromFP web_rwFromFP
#define IMG_LoadTyped_RW web_loadTyped
#define IMG_Load_RW web_load
// Surfaces from the loaders above are built by hand, so they have to be released through the
// matching function.
#define SDL_FreeSurface web_freeSurface
// the browser cannot move the pointer: the free camera reads it where it was put
#define SDL_WarpMouse web_warpMouse
#ifndef M_TOP_PAD
// Defined only where malloc.h leaves it out, so that code naming this mallopt parameter still
// compiles.
#define M_TOP_PAD (-2)
#endif
