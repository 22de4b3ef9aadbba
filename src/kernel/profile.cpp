// Frame-time report: the rows go to a temporary file of the player's own through a buffer, so a
// frame costs one formatted row; at the end the table is made from them and FILE written once.
#include "kernel/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "sound/sound.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

int profileOn;
static const char *profilePath;     // FILE as given
static int profileFrom = -1;        // the folder the player was started in: FILE is relative to it
static int profileFd = -1;          // FILE, checked and kept open, written at the end
static FILE *profileRows;           // the rows so far, unlinked: nobody else reads or writes them
static char profileBuffer[1 << 16];
static double lastMark;             // monotonic seconds at the end of the previous frame

// ---------------------------------------------------------------------------------------------
// The report's file
// ---------------------------------------------------------------------------------------------

void profile_name(const char *path) {
    if (!path) return;
    profilePath = path;
    profileFrom = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (profileFrom < 0) dkernel_error("Profile: cannot find the current folder: %s", strerror(errno));
}

static bool profile_same(const struct stat *a, const char *path) {
    struct stat b;
    return path && stat(path, &b) == 0 && a->st_dev == b.st_dev && a->st_ino == b.st_ino;
}

// What FILE is when it cannot take the report, or none: a device, a standard stream, not a
// regular file, or a file of the demo (the script, the music, any file a section names; the
// files read from inside a folder a section names are refused when they are opened).
static const char *profile_misfit(const struct stat *info) {
    static char what[160];
    static const char *const streams[3] = {"the player's standard input", "the player's standard output",
                                           "the player's standard error"};
    // a device is named as one, whichever stream it is too
    if (S_ISCHR(info->st_mode)) return "a character device";
    if (S_ISBLK(info->st_mode)) return "a block device";
    for (int fd : {1, 2, 0}) {
        struct stat stream;
        if (fstat(fd, &stream) == 0 && stream.st_dev == info->st_dev && stream.st_ino == info->st_ino)
            return streams[fd];
    }
    if (S_ISFIFO(info->st_mode)) return "a FIFO";
    if (S_ISDIR(info->st_mode)) return "a folder";
    if (S_ISSOCK(info->st_mode)) return "a socket";
    if (!S_ISREG(info->st_mode)) return "not a regular file";
    if (profile_same(info, SCRIPT_FILE)) return "the demo's script";
    if (profile_same(info, soundDriver.musicFile)) return "the demo's music";
    for (const Section *s = demoSystem.sectionList; s; s = s->next) {
        bool named = false;
        for (int i = 0; i < s->stringCount && !named; i++) named = profile_same(info, s->strings[i]);
        for (int i = 0; i < s->splineCount && !named; i++) named = profile_same(info, s->splineFiles[i]);
        if (named) {
            snprintf(what, sizeof what, "a file the [%s] section at line %d reads", sectionFunction[s->type].name,
                     s->line);
            return what;
        }
    }
    return nullptr;
}

[[noreturn]] static void profile_refuse(const char *what) {
    dkernel_error("Profile: '%s' is %s, not a file for the report: name a new file or an earlier report",
                  profilePath, what);
}

void profile_open() {
    if (!profilePath) return;
    // looked at before it is opened: opening a FIFO or a terminal has effects of its own
    struct stat info;
    if (fstatat(profileFrom, profilePath, &info, 0) == 0)
        if (const char *what = profile_misfit(&info)) profile_refuse(what);
    bool created = true;
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    profileFd = openat(profileFrom, profilePath, flags | O_CREAT | O_EXCL, 0666);
    if (profileFd < 0 && errno == EEXIST) {
        created = false;
        profileFd = openat(profileFrom, profilePath, flags);
    }
    if (profileFd < 0) dkernel_error("Profile: cannot write '%s': %s", profilePath, strerror(errno));
    // what was opened, looked at again: a new file may be one a section names and has not got yet
    if (fstat(profileFd, &info) != 0) dkernel_error("Profile: cannot write '%s': %s", profilePath, strerror(errno));
    if (const char *what = profile_misfit(&info)) {
        if (created) unlinkat(profileFrom, profilePath, 0);
        profile_refuse(what);
    }
    close(profileFrom);
    profileFrom = -1;
    file_refuse(&info, "the frame-time report's file (--profile)");

    profileRows = tmpfile();
    if (!profileRows) dkernel_error("Profile: cannot make a temporary file for the frame times: %s", strerror(errno));
    setvbuf(profileRows, profileBuffer, _IOFBF, sizeof profileBuffer);
    fputs("time,frame_ms,sections\n", profileRows);
    profileOn = 1;
}

// ---------------------------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------------------------

static double profile_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void profile_mark() {
    lastMark = profile_now();
}

void profile_frame() {
    double now = profile_now();
    double ms = (now - lastMark) * 1000.0;
    lastMark = now;
    // a held picture is not a frame of the demo
    if (demoSystem.paused) return;
    fprintf(profileRows, "%.4f,%.3f,", demoSystem.demoTime, ms);
    // the running sections after a frame are the ones it drew
    const char *gap = "";
    for (const Section *s = demoSystem.activeQueue; s; s = s->layerNext) {
        fprintf(profileRows, "%s%s@%g-%g", gap, sectionFunction[s->type].name, s->startTime, s->endTime);
        gap = " ";
    }
    fputc('\n', profileRows);
}

[[noreturn]] static void profile_cannotWrite(int error) {
    dkernel_error("Profile: cannot write '%s': %s", profilePath, strerror(error));
}

void profile_finish() {
    if (!profileRows) return;
    profileOn = 0;
    std::string text;
    char block[4096];
    size_t n;
    errno = 0;
    int error = fflush(profileRows) != 0 || ferror(profileRows) ? (errno ? errno : EIO) : 0;
    if (!error) {
        rewind(profileRows);
        while ((n = fread(block, 1, sizeof block, profileRows)) > 0) text.append(block, n);
        if (ferror(profileRows)) error = errno ? errno : EIO;
    }
    fclose(profileRows);
    profileRows = nullptr;
    if (error) dkernel_error("Profile: cannot keep the frame times in a temporary file: %s", strerror(error));
    profile_table(text.c_str(), stdout);
    fflush(stdout);

    // FILE replaced only now: it may be an earlier report
    if (ftruncate(profileFd, 0) != 0) profile_cannotWrite(errno);
    for (size_t at = 0; at < text.size();) {
        ssize_t wrote = write(profileFd, text.data() + at, text.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) profile_cannotWrite(errno);
        if (wrote == 0) profile_cannotWrite(ENOSPC);
        at += (size_t)wrote;
    }
    int closed = close(profileFd);
    profileFd = -1;
    if (closed != 0) profile_cannotWrite(errno);
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

struct ProfileRow {
    std::string type;
    float start, end;
    size_t frames;
    double median, p99, worst;
    size_t over;
};

// The value at or below which the given share of the sorted times lies (nearest rank).
static double profile_rank(const std::vector<double> &sorted, double share) {
    size_t rank = (size_t)ceil(share * sorted.size());
    if (rank < 1) rank = 1;
    return sorted[rank - 1];
}

void profile_table(const char *csvText, FILE *out) {
    std::map<std::string, std::vector<double>> times;
    size_t frames = 0, over = 0;
    const char *line = strchr(csvText, '\n');   // past the header
    while (line && *++line) {
        const char *end = strchr(line, '\n');
        std::string row(line, end ? (size_t)(end - line) : strlen(line));
        line = end;
        size_t first = row.find(','), second = row.find(',', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        double ms = atof(row.c_str() + first + 1);
        frames++;
        over += ms > PROFILE_BUDGET_MS;
        std::string sections = row.substr(second + 1);
        size_t at = 0;
        while (at < sections.size()) {
            size_t gap = sections.find(' ', at);
            if (gap == std::string::npos) gap = sections.size();
            if (gap > at) times[sections.substr(at, gap - at)].push_back(ms);
            at = gap + 1;
        }
    }

    std::vector<ProfileRow> rows;
    for (auto &entry : times) {
        std::vector<double> &v = entry.second;
        std::sort(v.begin(), v.end());
        ProfileRow r;
        size_t at = entry.first.find('@');
        r.type = entry.first.substr(0, at);
        r.start = r.end = 0.0f;
        sscanf(entry.first.c_str() + at + 1, "%f-%f", &r.start, &r.end);
        r.frames = v.size();
        r.median = profile_rank(v, 0.5);
        r.p99 = profile_rank(v, 0.99);
        r.worst = v.back();
        r.over = std::count_if(v.begin(), v.end(), [](double ms) { return ms > PROFILE_BUDGET_MS; });
        rows.push_back(r);
    }
    // the section that drops frames at the party first: its bad frames, then its single worst
    std::sort(rows.begin(), rows.end(), [](const ProfileRow &a, const ProfileRow &b) {
        if (a.p99 != b.p99) return a.p99 > b.p99;
        if (a.worst != b.worst) return a.worst > b.worst;
        return a.start < b.start;
    });

    fprintf(out, "%zu frames, %zu over %.1f ms\n", frames, over, PROFILE_BUDGET_MS);
    fprintf(out, "%-16s %17s %7s %9s %9s %9s %7s\n", "section", "start-end (s)", "frames", "median", "p99",
            "worst", ">16.7");
    for (const ProfileRow &r : rows) {
        char window[40];
        snprintf(window, sizeof window, "%.2f-%.2f", r.start, r.end);
        fprintf(out, "%-16s %17s %7zu %9.2f %9.2f %9.2f %7zu\n", r.type.c_str(), window, r.frames, r.median,
                r.p99, r.worst, r.over);
    }
}
