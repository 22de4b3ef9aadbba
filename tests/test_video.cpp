// The video command end to end: a two-second preview of the bundled production recorded by the
// player and muxed by ffmpeg, checked with ffmpeg's own probe.
#include <string>

#include "testutil.h"

TEST(Video, PreviewHasTheRecordedFramesAndTheMusic) {
    std::string bin = ZELBAR_BIN;
    std::string build = bin.substr(0, bin.rfind('/'));
    std::string log;
    int status = test_shell("cd '" ZELBAR_SOURCE_DIR "' && ZELBAR_BUILD='" + build +
                                "' ZELBAR_VIDEO_SECONDS=2 scripts/video 2>&1",
                            &log);
    ASSERT_EQ(status, 0) << log;
    // frames at 0, 1/30, ..., 2 seconds and the one after: 62
    EXPECT_NE(log.find("video: 62 of 62 frames written"), std::string::npos) << log;

    std::string video;
    test_shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
               "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
                   build + "/zelbar.mp4'",
               &video);
    EXPECT_EQ(video, "h264,1024,576,30/1,62\n");
    std::string audio;
    test_shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
               "-of csv=p=0 '" + build + "/zelbar.mp4'",
               &audio);
    EXPECT_EQ(audio, "aac,44100,2\n");
}
