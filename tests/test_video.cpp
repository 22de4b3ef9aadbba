// The video command end to end: a two-second preview of the bundled production recorded by the
// player and muxed by ffmpeg, checked with ffmpeg's own probe.
#include <math.h>
#include <stdio.h>

#include <string>

#include "testutil.h"

// Checksum and change time of the full video and its stills; "" entries for what is missing.
static std::string video_fingerprint(const std::string &build) {
    std::string print;
    test_shell("cd '" + build + "' && md5sum zelbar.mp4 stills/* 2>/dev/null; "
               "stat -c '%n %s %Y' zelbar.mp4 stills stills/* 2>/dev/null",
               &print);
    return print;
}

static double probe_duration(const std::string &file, const char *stream) {
    std::string text;
    test_shell(std::string("ffprobe -v error -select_streams ") + stream +
                   " -show_entries stream=duration -of csv=p=0 '" + file + "'",
               &text);
    double seconds = -1;
    sscanf(text.c_str(), "%lf", &seconds);
    return seconds;
}

TEST(Video, PreviewHasItsFramesAndTheMusicAndLeavesTheFullVideoAlone) {
    const int seconds = 2, fps = 30;
    std::string bin = ZELBAR_BIN;
    std::string build = bin.substr(0, bin.rfind('/'));
    std::string full = build + "/zelbar.mp4", preview = build + "/zelbar-preview.mp4";

    // a full video (or a stand-in for one) that the preview must not touch, and a still left by
    // an earlier, longer preview that must not survive this one
    bool marker = !test_fileExists(full);
    if (marker) test_writeFile(full, "stands for the full video\n");
    std::string before = video_fingerprint(build);
    test_writeFile(build + "/stills-preview/zelbar-42.png", "an earlier preview's still\n");
    remove(preview.c_str());    // what is probed below is this run's

    std::string log;
    int status = test_shell("cd '" ZELBAR_SOURCE_DIR "' && ZELBAR_BUILD='" + build +
                                "' ZELBAR_VIDEO_SECONDS=" + std::to_string(seconds) +
                                " scripts/video 2>&1",
                            &log);
    std::string after = video_fingerprint(build);
    if (marker) remove(full.c_str());
    ASSERT_EQ(status, 0) << log;

    // the player stops right at the last frame wanted: nothing to trim
    const int frames = seconds * fps;
    const std::string recorded = "video: " + std::to_string(frames) + " of " + std::to_string(frames);
    EXPECT_NE(log.find(recorded + " frames written"), std::string::npos) << log;
    EXPECT_NE(log.find(preview + " ("), std::string::npos) << "the preview's file is not named\n" << log;

    std::string video;
    test_shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
               "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                   preview + "'",
               &video);
    EXPECT_EQ(video, "h264,1024,576," + std::to_string(fps) + "/1," + std::to_string(frames) + "\n");
    std::string audio;
    test_shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
               "-of csv=p=0 '" + preview + "'",
               &audio);
    EXPECT_EQ(audio, "aac,44100,2\n");
    double videoSeconds = probe_duration(preview, "v:0"), audioSeconds = probe_duration(preview, "a:0");
    EXPECT_NEAR(videoSeconds, seconds, 0.5 / fps);
    EXPECT_LT(fabs(videoSeconds - audioSeconds), 1.0 / fps)
        << "video " << videoSeconds << " s, audio " << audioSeconds << " s";

    EXPECT_EQ(after, before) << "the preview changed the full video or its stills";
    // the stills are at seconds 10 and 42: a two-second preview has none, and keeps no old ones
    std::string stills;
    test_shell("ls -A '" + build + "/stills-preview'", &stills);
    EXPECT_EQ(stills, "");
}
