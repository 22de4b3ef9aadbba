// Record mode: every frame's render target is read back and handed to a writer thread, which
// writes it as video/%08d.tga or as raw RGB (rows top to bottom) on standard output while the
// next frame draws. Where the GL has pixel buffer objects the read-back itself is asynchronous:
// frame n is fetched from its buffer while frame n + 1 is drawn.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/tga.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

#define RECORD_SLOTS 3          // frames read back and waiting for the writer

struct RecordSlot {
    unsigned char *pixels;      // bottom row first, as the GL reads them
    int frame;                  // frameCount when it was drawn
    int full;                   // waiting for the writer
};

// On the heap and never freed: the writer may still wait on it while the process exits.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    RecordSlot slots[RECORD_SLOTS];
    size_t frameBytes;
    int width, height;
    int fill;                   // the slot the main thread fills next
    int pipeFd;                 // raw frames go here; -1 for TGA files
    int error;                  // errno of the first write that failed, 0 while all is well
    int failedFrame;
    int written;                // frames written whole
    // asynchronous read-back
    int pbo;                    // pixel buffer objects are used
    GLuint buffers[2];
    int pending;                // a frame is waiting in buffers[pendingBuffer]
    int pendingBuffer, pendingFrame;
};

static Recorder *recorder;
static int recordUsePbo = 1;    // benchmarks compare both ways (2: even on a software GL)

static PFNGLGENBUFFERSPROC recordGenBuffers;
static PFNGLBINDBUFFERPROC recordBindBuffer;
static PFNGLBUFFERDATAPROC recordBufferData;
static PFNGLMAPBUFFERPROC recordMapBuffer;
static PFNGLUNMAPBUFFERPROC recordUnmapBuffer;

// ---------------------------------------------------------------------------------------------
// The writer thread
// ---------------------------------------------------------------------------------------------

static int record_writeTga(RecordSlot *slot) {
    Recorder &r = *recorder;
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", slot->frame);
    int error = tga_save(name, slot->pixels, r.width, r.height, glDriver.compressTga);
    if (error == ENOENT) {
        // no video folder yet: make it (a file that cannot be opened leaves the pixels alone);
        // a name that is there but leads nowhere (a dangling link) keeps the first reason
        if (mkdir("video", 0777) == 0) error = tga_save(name, slot->pixels, r.width, r.height, glDriver.compressTga);
        else if (errno != EEXIST) error = errno;
    }
    return error;
}

// Rows go out top to bottom: the buffer's rows in reverse, a batch of them per system call.
static int record_writeRaw(RecordSlot *slot) {
    Recorder &r = *recorder;
    const size_t row = (size_t)r.width * 3;
    struct iovec parts[IOV_MAX < 1024 ? IOV_MAX : 1024];
    const int batch = (int)(sizeof parts / sizeof parts[0]);
    for (int top = r.height - 1; top >= 0; top -= batch) {
        int count = 0;
        for (int y = top; y >= 0 && count < batch; y--, count++) {
            parts[count].iov_base = slot->pixels + row * y;
            parts[count].iov_len = row;
        }
        int error = tga_writeAll(r.pipeFd, parts, count);
        if (error) return error;
    }
    return 0;
}

static void record_writer() {
    Recorder &r = *recorder;
    // a stop signal is the main thread's to take: it waits for this thread to finish the frames
    sigset_t stops;
    sigemptyset(&stops);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, number);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    for (int at = 0;; at = (at + 1) % RECORD_SLOTS) {
        RecordSlot *slot = &r.slots[at];
        {
            std::unique_lock<std::mutex> hold(r.lock);
            r.changed.wait(hold, [slot] { return slot->full; });
        }
        int error = 0;
        {
            std::lock_guard<std::mutex> hold(r.lock);
            error = r.error;
        }
        // after a failure nothing more is written: the main thread ends the player
        if (!error) error = r.pipeFd >= 0 ? record_writeRaw(slot) : record_writeTga(slot);
        std::lock_guard<std::mutex> hold(r.lock);
        if (error && !r.error) {
            r.error = error;
            r.failedFrame = slot->frame;
        }
        if (!error) r.written++;
        slot->full = 0;
        r.changed.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------
// The main thread's side
// ---------------------------------------------------------------------------------------------

static void record_fail() {
    Recorder &r = *recorder;
    if (r.pipeFd >= 0)
        dkernel_error("Capture: cannot write frame %d to standard output: %s\n", r.failedFrame,
                      strerror(r.error));
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", r.failedFrame);
    dkernel_error("Capture: cannot write '%s': %s", name, strerror(r.error));
}

void capture_usePbo(int use) {
    if (recorder) {
        capture_finish();
        recorder->frameBytes = 0;   // prepared again with the new way
    }
    recordUsePbo = use;
}

void capture_start() {
    if (recorder) return;
    recorder = new Recorder();
    Recorder &r = *recorder;
    r.pipeFd = -1;
    if (glDriver.recordPipe) {
        if (isatty(STDOUT_FILENO))
            dkernel_error("Capture: standard output is a terminal; --record - writes frames for a pipe "
                          "(zelbar --record - | ffmpeg ...)\n");
        // frames keep standard output to themselves: anything else printed there goes to
        // standard error
        fflush(stdout);
        r.pipeFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (r.pipeFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
            dkernel_error("Capture: cannot take standard output: %s\n", strerror(errno));
        // a closed pipe is an error to report, not a signal that ends the player unseen
        signal(SIGPIPE, SIG_IGN);
    }
    std::thread(record_writer).detach();
}

// Buffers for the render target's size, made once (a window of another size in a test makes
// them again).
static void record_prepare() {
    Recorder &r = *recorder;
    const int width = glDriver.rttWidth, height = glDriver.rttHeight;
    if (r.frameBytes && width == r.width && height == r.height) return;
    capture_finish();
    r.width = width;
    r.height = height;
    r.frameBytes = (size_t)width * height * 3;
    for (RecordSlot &slot : r.slots) {
        free(slot.pixels);
        slot.pixels = (unsigned char *)malloc(r.frameBytes);
    }
    r.pbo = 0;
    // a software GL reads back at once anyway: a pixel buffer would only add a copy
    const char *renderer = (const char *)glGetString(GL_RENDERER);
    const bool software = renderer && (strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") ||
                                       strstr(renderer, "swrast") || strstr(renderer, "Software"));
    if (recordUsePbo && (!software || recordUsePbo == 2) && gldrv_checkEXT("GL_ARB_pixel_buffer_object")) {
        recordGenBuffers = (PFNGLGENBUFFERSPROC)SDL_GL_GetProcAddress("glGenBuffersARB");
        recordBindBuffer = (PFNGLBINDBUFFERPROC)SDL_GL_GetProcAddress("glBindBufferARB");
        recordBufferData = (PFNGLBUFFERDATAPROC)SDL_GL_GetProcAddress("glBufferDataARB");
        recordMapBuffer = (PFNGLMAPBUFFERPROC)SDL_GL_GetProcAddress("glMapBufferARB");
        recordUnmapBuffer = (PFNGLUNMAPBUFFERPROC)SDL_GL_GetProcAddress("glUnmapBufferARB");
        r.pbo = recordGenBuffers && recordBindBuffer && recordBufferData && recordMapBuffer && recordUnmapBuffer;
    }
    if (r.pbo) {
        if (!r.buffers[0]) recordGenBuffers(2, r.buffers);
        for (GLuint buffer : r.buffers) {
            recordBindBuffer(GL_PIXEL_PACK_BUFFER_ARB, buffer);
            recordBufferData(GL_PIXEL_PACK_BUFFER_ARB, (GLsizeiptr)r.frameBytes, nullptr, GL_STREAM_READ_ARB);
        }
        recordBindBuffer(GL_PIXEL_PACK_BUFFER_ARB, 0);
    }
}

// The next free slot, waiting for the writer while all are full.
static RecordSlot *record_freeSlot() {
    Recorder &r = *recorder;
    RecordSlot *slot = &r.slots[r.fill];
    std::unique_lock<std::mutex> hold(r.lock);
    r.changed.wait(hold, [slot] { return !slot->full; });
    if (r.error) {
        hold.unlock();
        record_fail();
    }
    return slot;
}

static void record_submit(RecordSlot *slot, int frame) {
    Recorder &r = *recorder;
    std::lock_guard<std::mutex> hold(r.lock);
    slot->frame = frame;
    slot->full = 1;
    r.fill = (r.fill + 1) % RECORD_SLOTS;
    r.changed.notify_all();
}

// The frame waiting in its pixel buffer, to the writer.
static void record_fetchPending() {
    Recorder &r = *recorder;
    if (!r.pending) return;
    RecordSlot *slot = record_freeSlot();
    recordBindBuffer(GL_PIXEL_PACK_BUFFER_ARB, r.buffers[r.pendingBuffer]);
    const void *mapped = recordMapBuffer(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
    if (mapped) memcpy(slot->pixels, mapped, r.frameBytes);
    else memset(slot->pixels, 0, r.frameBytes);
    recordUnmapBuffer(GL_PIXEL_PACK_BUFFER_ARB);
    recordBindBuffer(GL_PIXEL_PACK_BUFFER_ARB, 0);
    r.pending = 0;
    record_submit(slot, r.pendingFrame);
}

void gldrv_capture(int frame) {
    if (!recorder) capture_start();
    record_prepare();
    gldrv_resolve();
    Recorder &r = *recorder;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);    // rows exactly width*3 bytes, as the writers expect
    if (r.pbo) {
        // start this frame's read into the free buffer, then hand over the previous one
        const int buffer = r.pending ? 1 - r.pendingBuffer : 0;
        recordBindBuffer(GL_PIXEL_PACK_BUFFER_ARB, r.buffers[buffer]);
        glReadPixels(0, 0, r.width, r.height, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        recordBindBuffer(GL_PIXEL_PACK_BUFFER_ARB, 0);
        record_fetchPending();
        r.pending = 1;
        r.pendingBuffer = buffer;
        r.pendingFrame = frame;
        return;
    }
    RecordSlot *slot = record_freeSlot();
    glReadPixels(0, 0, r.width, r.height, GL_RGB, GL_UNSIGNED_BYTE, slot->pixels);
    record_submit(slot, frame);
}

void capture_finish() {
    if (!recorder) return;
    Recorder &r = *recorder;
    if (r.pbo) record_fetchPending();
    {
        std::unique_lock<std::mutex> hold(r.lock);
        r.changed.wait(hold, [&r] {
            for (const RecordSlot &slot : r.slots)
                if (slot.full) return false;
            return true;
        });
    }
    if (r.error) record_fail();
}

int capture_written() {
    if (!recorder) return 0;
    std::lock_guard<std::mutex> hold(recorder->lock);
    return recorder->written;
}
