// Shared test helpers: scratch folders, running the real player, a real GL window, an independent
// picture reader (ImageMagick), finding sections, reading pixels and drawing one section checked.
#include "testutil.h"

#include <gtest/gtest.h>
#include <ctype.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"

// Once a GL window is open, death tests re-run the test program instead of forking it: a forked
// copy shares the X connection and hangs when it shuts the demo down. The re-run child repeats
// the test up to the death statement, so scratch folders are named after the run and the test
// (not randomly), and the child sees the same paths as its parent.
static bool windowOpened;

// googletest puts its flags back when a test ends, so the style set while opening a window lasts
// for that one test. This listener runs before the next test saves the flags and sets the style
// again.
struct ThreadsafeAfterWindow : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        if (windowOpened) GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// Null until main sets the variable; main relies on that to tell the first process from a re-run
// child.
static const char *test_runId() {
    return getenv("ZELBAR_TEST_RUN");
}

int main(int argc, char **argv) {
    // The process that finds no run id uses its own pid as the id and removes the folders at the
    // end. A re-run child inherits the id, so it builds the same paths and must not delete them
    // under its parent.
    bool parent = test_runId() == nullptr;
    if (parent) setenv("ZELBAR_TEST_RUN", std::to_string(getpid()).c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    // a re-run child must run its statement in place, which only the threadsafe style does
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadsafeAfterWindow);
    int status = RUN_ALL_TESTS();
    // The dash before the star keeps run 123 from deleting the folders of run 1234.
    if (parent && !getenv("ZELBAR_KEEP_TEST_DIRS"))
        test_shell(std::string("rm -rf /tmp/zelbar-test-") + test_runId() + "-*");
    return status;
}

// Numbers the folders within a test from 0, so a test's second call gives a path ending in "-1".
// The numbering depends on the order of the calls alone, which is how a re-run child arrives at
// its parent's paths.
std::string test_tempDir(bool enter) {
    static std::string lastTest;
    static int counter;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    if (test != lastTest) counter = 0;
    lastTest = test;
    // Parameterized test names contain slashes, which would otherwise make nested folders; the
    // replacement also keeps quotes out of the shell commands below.
    for (char &c : test)
        if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
    std::string dir = std::string("/tmp/zelbar-test-") + test_runId() + "-" + test + "-" +
                      std::to_string(counter++);
    // a death-test child reuses its parent's folder (the parent may be standing in it)
    bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    test_shell((child ? "" : "rm -rf '" + dir + "' && ") + "mkdir -p '" + dir + "'");
    // The working directory belongs to the whole process, so it stays changed after this call.
    if (enter) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    return dir;
}

// The parent folder is made first because ofstream doesn't create folders; "name" and "/name" have
// none to make. The path is put in single quotes for the shell, so it must not contain one.
void test_writeFile(const std::string &path, const std::string &content) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        test_shell("mkdir -p '" + path.substr(0, slash) + "'");
    std::ofstream f(path, std::ios::binary);
    f << content;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string test_readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool test_fileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns as soon as the process is forked; test_waitPlayer must follow to reap it and collect its
// output. The output paths are built from dir after the child has entered it, so dir must be
// absolute.
int test_startPlayer(const std::string &dir, const std::vector<std::string> &env,
                     const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open("/dev/null", O_RDONLY);
        int out = open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Makes the player the leader of its own process group, so that the timeout in
        // test_waitPlayer can kill its children with it.
        setpgid(0, 0);
        // The caller's env entries are applied after this, so they can still choose another audio
        // driver.
        if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
        // putenv keeps the pointer it is given instead of copying the text, hence the strdup.
        for (const std::string &e : env) putenv(strdup(e.c_str()));
        std::vector<char *> argv = {strdup(ZELBAR_BIN)};
        for (const std::string &a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(ZELBAR_BIN, argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
        // fork copied from the test program; test_killServers would otherwise stop the parent's X
        // servers.
        _exit(127);
    }
    return pid;
}

// Polls every 10 ms. The status is the exit code for a normal end, the negated signal number for a
// killed player (-11 for SIGSEGV on Linux) and -1000 after a timeout, so the three can't be
// confused.
RunResult test_waitPlayer(int pid, const std::string &dir, double timeoutSeconds) {
    RunResult r{-1000, "", ""};
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) r.status = -WTERMSIG(status);
            break;
        }
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeoutSeconds) {
            // The negative pid addresses the whole process group. The waitpid after it reaps the
            // player, so no zombie is left.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.status = -1000;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.out = test_readFile(dir + "/.stdout");
    r.err = test_readFile(dir + "/.stderr");
    return r;
}

RunResult test_runPlayer(const std::string &dir, const std::vector<std::string> &env,
                         double timeoutSeconds, const std::vector<std::string> &args) {
    return test_waitPlayer(test_startPlayer(dir, env, args), dir, timeoutSeconds);
}

// Captures standard output alone; a command must add 2>&1 to have its errors in the text. Returns
// the exit code, or -1 if the command couldn't be started or was ended by a signal.
int test_shell(const std::string &command, std::string *out) {
    FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The output has been read to its end by now, so the command can't be stuck on a full pipe
    // while pclose waits for it.
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string test_findWindow(const std::string &name, double seconds, const std::string &display) {
    // not "search --sync": xdotool dies of BadWindow when another test's window closes while it
    // walks the tree, so each attempt is a fresh search until the time is up
    char loop[64];
    // Five tries a second, 0.2 s apart: 30 seconds gives 30 * 5 + 1 = 151 tries. The extra one
    // guarantees a search even for 0 seconds. The time the searches take comes on top.
    snprintf(loop, sizeof loop, "for i in $(seq 1 %d); do ", (int)(seconds * 5) + 1);
    // With no display given, xdotool uses the DISPLAY of the test program.
    std::string env = display.empty() ? "" : "DISPLAY=" + display + " ";
    std::string id;
    test_shell(std::string(loop) + "id=$(" + env + "xdotool search --name '^" + name +
                   "$' 2>/dev/null | head -1); [ -n \"$id\" ] && { echo \"$id\"; exit 0; }; sleep 0.2; done",
               &id);
    while (!id.empty() && (id.back() == '\n')) id.pop_back();
    return id;
}

// Returns an empty id, and focuses nothing, if the window doesn't appear in about 30 seconds.
std::string test_focusWindow(const std::string &name) {
    std::string id = test_findWindow(name, 30);
    if (!id.empty()) test_shell("xdotool windowfocus --sync " + id + " 2>/dev/null");
    return id;
}

void test_typeKeys(const std::string &keys) {
    test_shell("xdotool key " + keys);
}

// The listener covers the tests that start later; the flag is also set here for death tests in the
// rest of the current one.
void test_openWindow(int width, int height, int rttWidth, int rttHeight) {
    windowOpened = true;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gldrv_create();
    glDriver.caption = "zelbar test";
    glDriver.fullscreen = 0;
    glDriver.width = width;
    glDriver.height = height;
    glDriver.rttWidth = rttWidth;
    glDriver.rttHeight = rttHeight;
    gldrv_init();
}

// Returns three bytes a pixel, row by row from the top, with no header. A picture that identify
// can't read gives an empty vector and a size of 0 x 0.
std::vector<unsigned char> test_decodePicture(const std::string &path, int *width, int *height) {
    std::string size;
    *width = *height = 0;
    if (test_shell("identify -format '%w %h' '" + path + "' 2>/dev/null", &size) != 0) return {};
    sscanf(size.c_str(), "%d %d", width, height);
    std::string rgb;
    test_shell("convert '" + path + "' -auto-orient -depth 8 rgb:- 2>/dev/null", &rgb);
    return std::vector<unsigned char>(rgb.begin(), rgb.end());
}

// Returns interleaved samples as raw bytes: the arguments 0, 2, 1 to ov_read ask for
// little-endian, 16-bit, signed. If the file can't be opened the result is empty and channels and
// rate are left as they were.
std::string test_decodeVorbis(const std::string &path, int *channels, long *rate) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) < 0) return "";
    if (channels) *channels = ov_info(&file, -1)->channels;
    if (rate) *rate = ov_info(&file, -1)->rate;
    std::string samples;
    char buffer[4096];
    int stream = 0;
    long n;
    while ((n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &stream)) > 0) samples.append(buffer, n);
    ov_clear(&file);
    return samples;
}

// TrueColor stops ImageMagick from storing the single-colour picture with a palette or as grey,
// which it would otherwise choose by content.
void test_writePicture(const std::string &path, int w, int h, int r, int g, int b) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        test_shell("mkdir -p '" + path.substr(0, slash) + "'");
    char cmd[512];
    snprintf(cmd, sizeof cmd, "convert -size %dx%d 'xc:rgb(%d,%d,%d)' -type TrueColor '%s'", w, h, r,
             g, b, path.c_str());
    EXPECT_EQ(test_shell(cmd), 0) << cmd;
}

// The pieces are joined as they are, so each must end with a newline. globals goes before the
// [loading] line, loadingWindow inside that section and extra after it; the closing [EOF] is left
// to the caller.
std::string test_minimalScript(const std::string &dir, const std::string &globals,
                               const std::string &loadingWindow, const std::string &extra) {
    test_writePicture(dir + "/data/back.bmp", 8, 8, 0, 0, 255);
    test_writePicture(dir + "/data/front.bmp", 8, 8, 0, 255, 0);
    test_writePicture(dir + "/data/fonts/font.tga", 256, 256, 255, 255, 255);
    std::string script = "gl_fullscreen 0\ngl_width 320\ngl_height 240\ngl_rttWidth 256\n"
                         "gl_rttHeight 128\n" +
                         globals + "[loading]\n" + loadingWindow +
                         "param 1\nparam 0.5\nparam 0\nparam 1\nstring data/back.bmp\n"
                         "string data/front.bmp\n" +
                         extra;
    test_writeFile(dir + "/data/script.txt", script);
    return script;
}

// A folder of the generator's output beside the player, shared by the runs of one scene; the lock
// keeps test programs running at the same time from writing it together.
std::string test_generatedDemo(const std::string &scene) {
    std::string player = ZELBAR_BIN;
    std::string gen = player.substr(0, player.rfind('/')) + "/zelbar_assets";
    std::string dir = player.substr(0, player.rfind('/')) + "/test-" + scene + "-demo";
    std::string script = dir + "/data/script.txt", out;
    EXPECT_TRUE(test_fileExists(gen)) << "build the zelbar_assets target first";
    // -nt is false when the script is missing, so this one test covers both a first run and a
    // generator rebuilt since. The old folder goes first, so no file of an earlier output
    // survives.
    std::string fresh = "[ '" + script + "' -nt '" + gen + "' ] || { rm -rf '" + dir + "' && '" + gen +
                        "' '" + dir + "'; }";
    // The lock file lies beside the folder because the command deletes the folder itself. The age
    // check runs under the lock, so a program that had to wait finds the new script and doesn't
    // generate again.
    EXPECT_EQ(test_shell("flock '" + dir + ".lock' sh -c \"" + fresh + "\" 2>&1", &out), 0) << out;
    return dir;
}

// Records a few chosen sections at 10 frames a second with the generated scene's data. The scene's
// folder is linked rather than copied, and dir must be a new folder, since ln given an existing
// link to a folder would put the new link inside it.
RunResult test_recordGenerated(const std::string &dir, const std::string &scene, const std::string &sections) {
    std::string demo = test_generatedDemo(scene);
    std::string spline = "data/splines/" + scene + "_camera.spl";
    test_shell("mkdir -p '" + dir + "/data/splines' && ln -s '" + demo + "/data/" + scene + "' '" + dir +
               "/data/" + scene + "' && cp '" + demo + "/" + spline + "' '" + dir + "/data/splines/'");
    test_minimalScript(dir, "record 1\nrecord_fps 10\n", "start 0\nend 0.01\n", sections + "[EOF]\n");
    return test_runPlayer(dir);
}

static std::vector<pid_t> xServers;

// Runs at exit; test_privateDisplay registers it once, when it starts its first server.
static void test_killServers() {
    for (pid_t pid : xServers) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// A display number far from the usual ones; Xvfb writes it to the pipe once it accepts clients.
// Without -noreset the server resets when its last client leaves, refusing the next one meanwhile.
std::string test_privateDisplay() {
    // Mixing the pid in gives test programs started in the same second different display numbers.
    srand(getpid() ^ (unsigned)time(nullptr));
    for (int attempt = 0; attempt < 5; attempt++) {
        int fds[2];
        if (pipe(fds) != 0) break;
        // Gives 1000 to 30999. A clash is still possible, so there are up to five attempts.
        const std::string display = ":" + std::to_string(1000 + rand() % 30000);
        const std::string fd = std::to_string(fds[1]);
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);     // no server left behind by a killed test
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   "1280x1024x24", "-nolisten", "tcp", "-noreset", (char *)nullptr);
            _exit(127);
        }
        // The parent's copy of the write end must go, or read would not see the end of the pipe
        // when Xvfb dies before writing, and each such attempt would last the full 20 seconds.
        close(fds[1]);
        std::string number;
        char c;
        struct pollfd ready = {fds[0], POLLIN, 0};
        while (poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        // An Xvfb that failed or timed out leaves number empty, so ":" doesn't match and the next
        // attempt follows.
        if (":" + number == display) {
            if (xServers.empty()) atexit(test_killServers);
            xServers.push_back(pid);
            return display;
        }
        kill(pid, SIGTERM);     // the number was taken
        waitpid(pid, nullptr, 0);
    }
    ADD_FAILURE() << "no private X server";
    return "";
}

void fixture_prepare(const std::string &globals, const std::string &sections) {
    fixture_prepareIn(test_tempDir(), globals, sections);
}

// Writes the files before dkernel_loadScript, and loads the script before gldrv_init because it
// holds the window and render target sizes. No [loading] section is added here;
// fixture_loadingSection makes one for the caller to pass in sections. The working directory isn't
// changed.
void fixture_prepareIn(const std::string &dir, const std::string &globals, const std::string &sections) {
    test_writePicture(dir + "/data/back.bmp", 8, 8, 0, 0, 255);
    test_writePicture(dir + "/data/front.bmp", 8, 8, 0, 255, 0);
    test_writeFile(dir + "/data/script.txt", "gl_fullscreen 0\ngl_width 320\ngl_height 240\n"
                                             "gl_rttWidth 256\ngl_rttHeight 128\n" +
                                                 globals + sections);
    windowOpened = true;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sectionStateCheck = 1;
    dkernel_loadScript();
    gldrv_init();
    init_control_vars();
    init_sectionQueues();
}

// Keeps the order of the values. %g writes six significant digits at most, so 0.5 becomes "param
// 0.5" and 0.1234567 becomes "param 0.123457".
std::string test_params(const std::vector<float> &values) {
    std::string text;
    char line[64];
    for (float v : values) {
        snprintf(line, sizeof line, "param %g\n", v);
        text += line;
    }
    return text;
}

std::string test_window(float start, float end, int layer) {
    char text[96];
    snprintf(text, sizeof text, "start %g\nend %g\nlayer %d\n", start, end, layer);
    return text;
}

// keys are whole lines, each with its newline, placed ahead of the parameters.
std::string fixture_loadingSection(const std::string &keys) {
    return "[loading]\n" + keys +
           "param 1\nparam 0.5\nparam 0\nparam 1\nstring data/back.bmp\nstring data/front.bmp\n";
}

// Sets the clock by hand, so the frame depends on the given time and step and not on how fast the
// test runs. The section queues must have been set up by fixture_prepare or fixture_prepareIn.
std::vector<unsigned char> fixture_frameAt(float time, float step) {
    demoSystem.demoTime = time;
    demoSystem.frameTime = step;
    demoSystem.cameraStep = step;   // running, not paused: the free camera moves by the frame step
    process_sectionQueues();
    // the frame end left the render target's picture in its texture
    return test_readTexture(rtTexID);
}

// Rows come in OpenGL's order, starting from texture coordinate 0.
std::vector<unsigned char> test_readTexture(int id) {
    const Texture *t = tex_array[id];
    std::vector<unsigned char> rgb((size_t)t->width * t->height * 3);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    // The default alignment pads rows to four bytes: a 5 pixel row of 15 bytes would take 16,
    // skewing the picture and writing past the end of rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glBindTexture(GL_TEXTURE_2D, tex_current >= 0 ? tex_current : 0);   // the manager's cache stays true
    return rgb;
}

// The first row returned is the bottom one, as glReadPixels counts from the lower left corner.
std::vector<unsigned char> test_readRenderTarget() {
    std::vector<unsigned char> rgb((size_t)glDriver.rttWidth * glDriver.rttHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // a framebuffer object reads its one colour buffer; naming the back buffer there is an error
    if (!gldrv_framebuffer()) glReadBuffer(GL_BACK);
    gldrv_resolve();
    glReadPixels(0, 0, glDriver.rttWidth, glDriver.rttHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// A pixel counts once if at least one of its channels isn't 0, so even (0, 0, 1) is lit.
int test_litPixels(const std::vector<unsigned char> &rgb) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] || rgb[i + 1] || rgb[i + 2];
    return n;
}

// A pixel differs when one channel is off by more than the tolerance: with 2, 10 against 12 passes
// and 10 against 13 counts. The comparison stops at the shorter picture, so the caller must check
// that the sizes match.
int test_differingPixels(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                         int tolerance) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += abs(a[i] - b[i]) > tolerance || abs(a[i + 1] - b[i + 1]) > tolerance ||
             abs(a[i + 2] - b[i + 2]) > tolerance;
    return n;
}

bool operator==(const Pixel &a, const Pixel &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// googletest prints a Pixel with this operator when an EXPECT_EQ fails.
std::ostream &operator<<(std::ostream &out, const Pixel &p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// A width of 0 or less means the render target's. At width 256, pixel (2, 1) starts at byte (256 +
// 2) * 3 = 774. y counts in the order the rows are stored: from the bottom for pixels read by
// OpenGL, from the top for test_decodePicture.
Pixel test_pixel(const std::vector<unsigned char> &rgb, int x, int y, int width) {
    if (width <= 0) width = glDriver.rttWidth;
    size_t at = ((size_t)y * width + x) * 3;
    // x needs its own check: x equal to width would still lie inside the data, as the first pixel
    // of the next row.
    if (x < 0 || x >= width || y < 0 || at + 2 >= rgb.size()) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the picture";
        return {0, 0, 0};
    }
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// Reads the window's back buffer, not the render target, so no framebuffer object may be bound for
// reading. y counts from the bottom.
Pixel test_readPixel(int x, int y) {
    unsigned char p[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

std::vector<Section *> test_sectionsOfType(int type) {
    std::vector<Section *> found;
    for (Section *s = demoSystem.sectionList; s; s = s->next)
        if (s->type == type) found.push_back(s);
    return found;
}

// nth counts from 0 in the order of the section list. A miss fails the test but returns, so the
// caller must be ready for null.
Section *test_sectionOfType(int type, int nth) {
    std::vector<Section *> found = test_sectionsOfType(type);
    if (nth >= 0 && nth < (int)found.size()) return found[nth];
    ADD_FAILURE() << "no section " << nth << " of type " << sectionFunction[type].name;
    return nullptr;
}

Section *test_sectionStarting(int type, float start) {
    // Compares the floats exactly, so start must be the very value the section holds. The first
    // match in the list wins.
    for (Section *s : test_sectionsOfType(type))
        if (s->startTime == start) return s;
    ADD_FAILURE() << "no section of type " << sectionFunction[type].name << " starting at " << start;
    return nullptr;
}

// The check ends the program on a leak; here its message comes back through the error trap and
// fails the test instead, so the tests after it still run.
void test_render(Section *s) {
    // render takes no argument and finds its section through this global.
    mySection = s;
    sectionFunction[s->type].render();
    gldrv_targetDrawn();
    jmp_buf trap;
    testing::internal::CaptureStderr();
    // setjmp returns 0 at first, and not 0 when the error trap jumps back here. The trap must be
    // cleared before returning, because the jump buffer dies with this function.
    if (setjmp(trap)) {
        errorTrap = nullptr;
        ADD_FAILURE() << testing::internal::GetCapturedStderr();
        return;
    }
    // Set after the drawing, so an error inside render itself isn't caught here.
    errorTrap = &trap;
    section_checkState(s);
    errorTrap = nullptr;
    // Ends the capture and drops the text. googletest allows one stderr capture at a time, so both
    // ways out must end it.
    testing::internal::GetCapturedStderr();
}

// Lowest byte first: 300 in two bytes is 0x2c, 0x01.
std::string test_le(unsigned value, int bytes) {
    std::string s;
    // bytes past the fourth are 0 (a Targa header's five-byte colour map field)
    for (int i = 0; i < bytes; i++) s += (char)(i < 4 ? (value >> (8 * i)) & 0xff : 0);
    return s;
}

// Copies the float's bits unchanged: 1.0 is 0x3f800000, written as 00 00 80 3f.
std::string test_f32(float value) {
    unsigned bits;
    memcpy(&bits, &value, 4);
    return test_le(bits, 4);
}

// The length counts the chunk's own header, 2 bytes of id and 4 of length: a 10 byte body is
// written with length 16.
std::string test_chunk(unsigned id, const std::string &body) {
    return test_le(id, 2) + test_le((unsigned)body.size() + 6, 4) + body;
}

// Takes points with y up and stores them with z up, as (x, -z, y): (1, 2, 3) becomes (1, -3, 2).
// The vertex and face counts are 16-bit, so neither may exceed 65535. Each face's three indices
// are followed by a flags word of 0.
std::string test_model3ds(const std::string &object, const std::vector<float> &xyz,
                          const std::vector<unsigned> &faces) {
    std::string vertices = test_le((unsigned)xyz.size() / 3, 2);
    for (size_t i = 0; i + 2 < xyz.size(); i += 3)
        vertices += test_f32(xyz[i]) + test_f32(-xyz[i + 2]) + test_f32(xyz[i + 1]);
    std::string list = test_le((unsigned)faces.size() / 3, 2);
    for (size_t i = 0; i + 2 < faces.size(); i += 3)
        list += test_le(faces[i], 2) + test_le(faces[i + 1], 2) + test_le(faces[i + 2], 2) + test_le(0, 2);
    std::string mesh = test_chunk(0x4100, test_chunk(0x4110, vertices) + test_chunk(0x4120, list));
    // The '\0' ends the object's name. It must be a char, since the string "\0" would append
    // nothing.
    return test_chunk(0x4D4D, test_chunk(0x3D3D, test_chunk(0x4000, object + '\0' + mesh)));
}
