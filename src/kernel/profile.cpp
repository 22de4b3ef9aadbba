// Frame-time report: the file is opened before the demo loads and written through a buffer of
// its own, so a frame costs one formatted row; the table is made from the file at the end.
#include "kernel/profile.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kernel/dkernel.h"
#include "kernel/sections.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

int profileOn;
static FILE *profileFile;
static char profileBuffer[1 << 16];
static double lastMark;         // monotonic seconds at the end of the previous frame

// ---------------------------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------------------------

static double profile_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void profile_open(const char *path) {
    if (!path) return;
    // read back at the end for the table: the demo folder entered since may be elsewhere
    profileFile = fopen(path, "w+");
    if (!profileFile) dkernel_error("Profile: cannot write '%s': %s", path, strerror(errno));
    setvbuf(profileFile, profileBuffer, _IOFBF, sizeof profileBuffer);
    fputs("time,frame_ms,sections\n", profileFile);
    profileOn = 1;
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
    fprintf(profileFile, "%.4f,%.3f,", demoSystem.demoTime, ms);
    // the running sections after a frame are the ones it drew
    const char *gap = "";
    for (const Section *s = demoSystem.activeQueue; s; s = s->layerNext) {
        fprintf(profileFile, "%s%s@%g-%g", gap, sectionFunction[s->type].name, s->startTime, s->endTime);
        gap = " ";
    }
    fputc('\n', profileFile);
}

void profile_finish() {
    if (!profileFile) return;
    profileOn = 0;
    std::string text;
    char block[4096];
    size_t n;
    fflush(profileFile);
    rewind(profileFile);
    while ((n = fread(block, 1, sizeof block, profileFile)) > 0) text.append(block, n);
    fclose(profileFile);
    profileFile = nullptr;
    profile_table(text.c_str(), stdout);
    fflush(stdout);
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
