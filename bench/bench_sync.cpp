// Sync tracks in the frame: 1,000 tracks evaluated at one frame's row (a binary search each), with
// 64 and 4,096 keys a track, the row moving as it does at 60 frames a second; and the editor link's
// poll when nothing comes: live with an editor that is quiet (one recv), and waiting between tries.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "benchutil.h"
#include "kernel/syncedit.h"
#include "kernel/synctrack.h"

static const int TRACKS = 1000;

static SyncTracks bench_tracks(int keys) {
    SyncTracks set = {};
    unsigned state = 2463534242u;
    for (int i = 0; i < TRACKS; i++) {
        SyncTrack *track = synctrack_get(&set, ("bench:track" + std::to_string(i)).c_str());
        int row = 0;
        for (int k = 0; k < keys; k++) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row += 1 + (int)(state % 32);
            synctrack_setKey(track, row, (float)(state % 1000) / 100.0f, (int)(state >> 8) % SYNC_INTERPOLATIONS);
        }
    }
    return set;
}

static void BM_syncTracksPerFrame(benchmark::State &state) {
    SyncTracks set = bench_tracks((int)state.range(0));
    int lastRow = set.tracks[0]->keys[set.tracks[0]->keyCount - 1].row;
    double seconds = 0.0;
    for (auto _ : state) {
        double row = synctrack_row(seconds, 120.0f, SYNC_ROWS_PER_BEAT);
        float sum = 0.0f;
        for (int i = 0; i < set.count; i++) sum += synctrack_value(set.tracks[i], row);
        benchmark::DoNotOptimize(sum);
        seconds += 1.0 / 60.0;
        if (row > lastRow) seconds = 0.0;
    }
    state.counters["tracks"] = TRACKS;
    state.counters["per track"] =
        benchmark::Counter((double)state.iterations() * TRACKS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A quiet editor on the loopback: the link greets it, asks for one track and then hears nothing.
static void BM_syncEditPollIdleLive(benchmark::State &state) {
    int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listening, (sockaddr *)&address, sizeof address) != 0 || listen(listening, 1) != 0) {
        close(listening);
        return state.SkipWithError("cannot listen on the loopback");
    }
    getsockname(listening, (sockaddr *)&address, &size);
    SyncTracks set = {};
    synctrack_get(&set, "bench");
    syncedit_open("127.0.0.1", ntohs(address.sin_port), &set);
    SyncEditEvents events;
    unsigned ticks = 0;
    syncedit_poll(ticks, &events);
    int editor = accept(listening, nullptr, nullptr);
    char greeting[19];
    for (size_t got = 0; editor >= 0 && got < sizeof greeting;) {
        syncedit_poll(ticks, &events);
        ssize_t n = recv(editor, greeting + got, sizeof greeting - got, 0);
        if (n <= 0) break;
        got += (size_t)n;
    }
    if (editor >= 0) send(editor, "hello, demo!", 12, 0);
    for (int i = 0; i < 1000 && syncedit_state() != SYNCEDIT_LIVE; i++) syncedit_poll(ticks, &events);
    if (syncedit_state() != SYNCEDIT_LIVE) {
        state.SkipWithError("the link did not go live");
    } else {
        for (auto _ : state) {
            syncedit_poll(ticks, &events);
            benchmark::DoNotOptimize(events.keys);
        }
    }
    syncedit_close();
    if (editor >= 0) close(editor);
    close(listening);
}

// Between tries the poll only looks at the clock.
static void BM_syncEditPollWaiting(benchmark::State &state) {
    SyncTracks set = {};
    syncedit_open("127.0.0.1", 9, &set);     // discard: nobody there
    SyncEditEvents events;
    unsigned ticks = 0;
    syncedit_poll(ticks, &events);
    for (auto _ : state) {
        syncedit_poll(ticks, &events);
        benchmark::DoNotOptimize(events.linkChanged);
    }
    syncedit_close();
}

BENCHMARK(BM_syncTracksPerFrame)->ArgName("keys")->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond)
    ->MinTime(bench_minTime(1.0));
BENCHMARK(BM_syncEditPollIdleLive)->Unit(benchmark::kNanosecond)->MinTime(bench_minTime(0.5));
BENCHMARK(BM_syncEditPollWaiting)->Unit(benchmark::kNanosecond)->MinTime(bench_minTime(0.5));

BENCHMARK_MAIN();
