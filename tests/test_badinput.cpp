// Bad input met as a new user meets it, through the real player: files that are not regular files
// named as data, and the messages a person acts on (their bytes, their line feed, their reason).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

const char *const SHORT_LOADING = "start 0\nend 0.5\n";

// A 3DS model with one material whose map is `map` and no mesh.
std::string modelWithMap(const std::string &map) {
    std::string name("m\0", 2), mapName = map + '\0';
    std::string material = test_chunk(0xAFFF, test_chunk(0xA000, name) + test_chunk(0xA200, test_chunk(0xA300, mapName)));
    return test_chunk(0x4D4D, test_chunk(0x3D3D, material));
}

// A display that checks clients (xvfb-run's cookie) lets nobody in only with its cookie: a copy
// of it in dir that nobody may read, or "" when there is none to hand over.
std::string cookieForNobody(const std::string &dir) {
    const char *display = getenv("DISPLAY");
    if (!display || !*display) return "";
    std::string file = dir + "/.Xauthority";
    if (test_shell("xauth extract '" + file + "' '" + display + "' >/dev/null 2>&1") != 0 || !test_fileExists(file))
        return "";
    if (chown(file.c_str(), 65534, 65534) != 0 || chmod(file.c_str(), 0600) != 0) return "";
    return file;
}

// Starts the player in dir as the unprivileged user nobody when the test runs as root (root reads
// files whatever their permissions), its output kept in dir as test_startPlayer keeps it.
int startAsNobody(const std::string &dir) {
    const std::string cookie = getuid() == 0 ? cookieForNobody(dir) : "";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open("/dev/null", O_RDONLY);
        int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setpgid(0, 0);
        if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!cookie.empty()) setenv("XAUTHORITY", cookie.c_str(), 1);
        if (getuid() != 0) execl(ZELBAR_BIN, ZELBAR_BIN, (char *)nullptr);
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", ZELBAR_BIN,
               (char *)nullptr);
        _exit(127);
    }
    return pid;
}

// ---------------------------------------------------------------------------------------------
// Special files: a pipe, a device or a folder where a file is expected is refused at once with
// the loader's message (a pipe without a writer used to hold the load for ever)
// ---------------------------------------------------------------------------------------------

TEST(BadInputFiles, OnlyRegularFilesAreRead) {
    const std::string camera = "[genCamera]\nstart 0\nend 1\nparam 45\nparam 0.1\nparam 100\nspline data/cam.spl\n";
    const std::string model = "[genEnvironment]\nstart 0\nend 1\nstring data/\nstring m.3ds\nstring data/back.bmp\n";
    struct Row {
        const char *name;
        std::string globals;
        std::string sections;
        const char *setup;      // shell commands in the demo folder
        std::string err;
    } rows[] = {
        {"a pipe as a picture", "", "", "rm data/front.bmp && mkfifo data/front.bmp",
         "Error loading texture data/front.bmp: not a regular file\n"},
        {"a device as a picture", "", "", "rm data/front.bmp && ln -s /dev/zero data/front.bmp",
         "Error loading texture data/front.bmp: not a regular file\n"},
        {"a folder as a picture", "", "", "rm data/front.bmp && mkdir data/front.bmp",
         "Error loading texture data/front.bmp: Is a directory\n"},
        {"a pipe as a spline", "", camera, "mkfifo data/cam.spl", "Spline: error loading 'data/cam.spl'\n"},
        {"a pipe as a model", "", model, "mkfifo data/m.3ds", "3DS: file 'm.3ds' not found\n"},
        {"a pipe as the music", "snd_enable 1\nsnd_mp3file data/music.ogg\n", "", "mkfifo data/music.ogg",
         "Cannot find file data/music.ogg\n"},
        {"a pipe as the font", "", "", "rm data/fonts/font.tga && mkfifo data/fonts/font.tga",
         "Error loading texture data/fonts/font.tga: not a regular file\n"},
        {"a folder as the script", "", "", "rm data/script.txt && mkdir data/script.txt",
         "Script not readable: Is a directory\n"},
        {"a device as the script", "", "", "rm data/script.txt && ln -s /dev/zero data/script.txt",
         "Script not readable: not a regular file\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, row.globals, SHORT_LOADING, row.sections);
        ASSERT_EQ(test_shell("cd '" + dir + "' && " + row.setup), 0);
        RunResult r = test_runPlayer(dir, {}, 20);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "");
    }
}

// ---------------------------------------------------------------------------------------------
// Messages: one line feed at the end, no raw bytes for the terminal, and the reason
// ---------------------------------------------------------------------------------------------

TEST(BadInputMessages, SayWhatIsWrongOnALineOfItsOwn) {
    struct Row {
        const char *name;
        std::string script;             // replaces the minimal script when not empty
        const char *setup;              // shell commands in the demo folder
        std::vector<std::string> env;
        bool asNobody;
        int status;
        std::string err;
    } rows[] = {
        {"a script the player may not read", "", "chmod 000 data/script.txt", {}, true, 255,
         "Script not readable: Permission denied\n"},
        {"a byte-order mark before the first key", "\xEF\xBB\xBFgl_fullscreen 0\ngl_width 320\ngl_height 240\n"
                                                   "gl_rttWidth 256\ngl_rttHeight 128\n" + fixture_loadingSection(SHORT_LOADING),
         "", {}, false, 0, ""},
        {"bytes that are not printable", "gl_fullscreen 0\n\x01gl\xFF\tx 1\n", "", {}, false, 255,
         "Script: unknown variable '\\x01gl\\xFF', line 2\n"},
        {"no display", "", "", {"DISPLAY"}, false, 255,
         "Video initialization failed: cannot open the display (DISPLAY is not set)\n"},
        {"a display that is not there", "", "", {"DISPLAY=:31999"}, false, 255,
         "Video initialization failed: cannot open the display ':31999'\n"},
        {"a map in a format the player does not read", "",
         "convert -size 4x4 xc:red data/IMAGE1.GIF", {}, false, 255,
         "Texture: error loading 'data/IMAGE1.GIF': not a .bmp, .jpg, .png or .tga picture\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        // the default script plays a model whose map is a GIF picture: the rows above it end sooner
        test_minimalScript(dir, "", SHORT_LOADING,
                           "[genEnvironment]\nstart 0\nend 1\nstring data/\nstring m.3ds\nstring data/back.bmp\n");
        test_writeFile(dir + "/data/m.3ds", modelWithMap("IMAGE1.GIF"));
        if (!row.script.empty()) test_writeFile(dir + "/data/script.txt", row.script);
        if (*row.setup) {
            ASSERT_EQ(test_shell("cd '" + dir + "' && " + row.setup), 0);
        }
        RunResult r = row.asNobody ? test_waitPlayer(startAsNobody(dir), dir, 20) : test_runPlayer(dir, row.env, 20);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(BadInputMessages, ReloadNoticesAScriptMadeUnreadableAndReadableAgain) {
    std::string dir = test_tempDir(false);
    std::string title = "zelbarperm" + std::to_string(getpid());
    test_minimalScript(dir, "debug 1\ndemo_name " + title + "\n", "start 0\nend 8\n");
    int pid = startAsNobody(dir);
    auto saidTimes = [&](const std::string &what) {
        std::string err = test_readFile(dir + "/.stderr");
        int n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) n++;
        return n;
    };
    // playing, its files watched
    if (test_focusWindow(title).empty()) {
        RunResult r = test_waitPlayer(pid, dir, 30);
        // a display that still refuses the user nobody is the machine's, not the player's
        if (r.err.find("Video initialization failed: cannot open the display") != std::string::npos)
            GTEST_SKIP() << "the display " << getenv("DISPLAY") << " refuses the user nobody: " << r.err;
        FAIL() << "no window (status " << r.status << "): " << r.err;
    }
    usleep(1000000);
    // the permission is all that changes: no new content, no new modification time
    ASSERT_EQ(chmod((dir + "/data/script.txt").c_str(), 0), 0);
    EXPECT_TRUE(test_waitUntil([&] { return saidTimes("Script not readable: Permission denied\n") == 1; }, 5.0));
    ASSERT_EQ(chmod((dir + "/data/script.txt").c_str(), 0644), 0);
    EXPECT_TRUE(test_waitUntil([&] { return saidTimes("Reloaded at second") == 1; }, 5.0));
    RunResult r = test_waitPlayer(pid, dir, 30);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
