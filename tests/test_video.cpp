// The video command end to end: the party's three files from one run of the player piped into
// ffmpeg, read back with ffmpeg's own probe and decoder; picture and sound in step.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

// Cuts ZELBAR_BIN at its last slash and leaves the slash off: /a/build/zelbar gives /a/build. A
// path with no slash comes back whole, since rfind then gives npos.
std::string buildDir() {
    std::string bin = ZELBAR_BIN;
    return bin.substr(0, bin.rfind('/'));
}

// The script is started from the source folder, so a folder named in args has to be absolute, as
// those from test_tempDir are. The script's standard error is folded into the log, which the
// callers print when the exit status is not 0.
int runVideo(const std::string &args, std::string *log) {
    return test_shell("cd '" ZELBAR_SOURCE_DIR "' && SDL_AUDIODRIVER=dummy ZELBAR_BUILD='" + buildDir() +
                          "' scripts/video " + args + " 2>&1",
                      log);
}

// Returns one line of comma-separated values with its newline, which the expected strings must
// include. -count_frames makes ffprobe decode the stream, so nb_read_frames counts frames that
// really decode instead of trusting the header. When the probe fails the text is empty and atoi or
// atol turns it into 0, which the lower bounds in the tests reject.
std::string probe(const std::string &file, const std::string &stream, const std::string &entries) {
    std::string text;
    test_shell("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" + entries +
                   " -of csv=p=0 '" + file + "'",
               &text);
    return text;
}

// The true peak of a file's sound in dBTP, as ffmpeg's loudness meter reads it.
double truePeak(const std::string &file) {
    std::string text;
    test_shell("ffmpeg -nostats -hide_banner -i '" + file + "' -vn -af ebur128=peak=true -f null - 2>&1", &text);
    size_t at = text.rfind("True peak:");
    EXPECT_NE(at, std::string::npos) << text;
    at = text.find("Peak:", at + 10);
    return at == std::string::npos ? 99.0 : atof(text.c_str() + at + 5);
}

// The middle pixel of the first frame as the file stores it: Y, Cb, Cr, no conversion.
std::vector<int> storedYCbCr(const std::string &file, int width, int height) {
    std::string dir = test_tempDir(false);
    test_shell("ffmpeg -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + dir + "/yuv'");
    std::string data = test_readFile(dir + "/yuv");
    if (data.size() < (size_t)width * height * 3 / 2) return {};
    const int x = width / 2, y = height / 2;
    const size_t luma = (size_t)width * height, chroma = luma / 4;
    const size_t c = (size_t)(y / 2) * (width / 2) + x / 2;
    return {(unsigned char)data[(size_t)y * width + x], (unsigned char)data[luma + c], (unsigned char)data[luma + chroma + c]};
}

// Luma of every frame, scaled down to 16 x 9.
std::vector<std::vector<unsigned char>> decodeFrames(const std::string &file) {
    std::string dir = test_tempDir(false);
    test_shell("ffmpeg -v error -i '" + file + "' -vf scale=16:9 -f rawvideo -pix_fmt gray '" + dir + "/luma'");
    std::string data = test_readFile(dir + "/luma");
    std::vector<std::vector<unsigned char>> frames;
    // One gray frame is 16 * 9 = 144 bytes. An incomplete frame at the end is dropped, and a
    // failed decode gives an empty list, which the callers' size checks catch.
    for (size_t at = 0; at + 144 <= data.size(); at += 144) frames.emplace_back(data.begin() + at, data.begin() + at + 144);
    return frames;
}

// Mono 16-bit samples at 44.1 kHz of a file's sound.
std::vector<short> decodeSound(const std::string &file) {
    std::string dir = test_tempDir(false);
    test_shell("ffmpeg -v error -i '" + file + "' -vn -ac 1 -ar 44100 -f s16le '" + dir + "/pcm'");
    std::string data = test_readFile(dir + "/pcm");
    std::vector<short> samples(data.size() / 2);
    // Low byte first: 0x20 0x4E becomes 0x4E20 = 20000. Without the unsigned casts a low byte of
    // 0x80 or more would be sign-extended over the high byte.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (short)((unsigned char)data[2 * i] | ((unsigned char)data[2 * i + 1] << 8));
    return samples;
}

// First sample of each click: loud after a stretch of silence.
std::vector<long> clickSamples(const std::vector<short> &pcm) {
    std::vector<long> at;
    // Index of the last loud sample so far. It starts at 0, so a click within the first 2000
    // samples of the file would not be reported.
    long quietSince = 0;
    for (long i = 0; i < (long)pcm.size(); i++) {
        if (abs(pcm[i]) < 2000) continue;
        // 2000 samples are about 45 ms. The zero crossings inside a 1 kHz tone come about 22
        // samples apart, so they never split a click in two, while clicks half a second apart stay
        // separate.
        if (i - quietSince > 2000) at.push_back(i);
        quietSince = i;
    }
    return at;
}

std::vector<int> whiteFrames(const std::vector<std::vector<unsigned char>> &frames) {
    std::vector<int> white;
    for (size_t n = 0; n < frames.size(); n++) {
        long sum = 0;
        for (unsigned char y : frames[n]) sum += y;
        // The mean luma must be above 200, that is a sum above 28800 over the 144 pixels; this
        // leaves room for what scaling and lossy coding take off pure white.
        if (sum > 200 * 144) white.push_back((int)n);
    }
    return white;
}

TEST(Video, ThePartysThreeFilesFromOneRun) {
    std::string out = test_tempDir(false), log;
    ASSERT_EQ(runVideo("--size 320x180 --seconds 2 --out '" + out + "'", &log), 0) << log;
    EXPECT_EQ(probe(out + "/zelbar.mp4", "v:0", "codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_read_frames"),
              "h264,High,320,180,yuv420p,60/1,120\n");
    EXPECT_EQ(probe(out + "/zelbar-party.mp4", "v:0", "codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_read_frames"),
              "h264,Main,320,180,yuv420p,30/1,60\n");
    int level = atoi(probe(out + "/zelbar-party.mp4", "v:0", "level").c_str());
    EXPECT_GT(level, 0);
    EXPECT_LE(level, 41);
    long bitRate = atol(probe(out + "/zelbar-party.mp4", "v:0", "bit_rate").c_str());
    EXPECT_GE(bitRate, 6000000);
    for (const char *file : {"/zelbar.mp4", "/zelbar-party.mp4"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(probe(out + file, "v:0", "color_range,color_space,color_transfer,color_primaries"),
                  "tv,bt709,bt709,bt709\n");
        EXPECT_LE(truePeak(out + file), -1.0);
        EXPECT_EQ(probe(out + file, "a:0", "codec_name,sample_rate,channels"), "aac,44100,2\n");
        EXPECT_GE(atol(probe(out + file, "a:0", "bit_rate").c_str()), 180000);
        std::string flags;
        // +faststart: the index comes before the media data
        test_shell("head -c 4096 '" + out + file + "' | grep -c moov", &flags);
        EXPECT_EQ(flags, "1\n");
    }
    int w = 0, h = 0;
    std::vector<unsigned char> still = test_decodePicture(out + "/zelbar-160x90.png", &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    EXPECT_GT(test_litPixels(still), 0);
    // the party file is every other frame of the master
    auto master = decodeFrames(out + "/zelbar.mp4"), party = decodeFrames(out + "/zelbar-party.mp4");
    ASSERT_EQ(master.size(), 2 * party.size());
    for (size_t k = 0; k < party.size(); k++) {
        long diff = 0;
        for (size_t i = 0; i < 144; i++) diff += abs(master[2 * k][i] - party[k][i]);
        EXPECT_LT(diff / 144.0, 4.0) << "party frame " << k;
    }
    EXPECT_FALSE(test_fileExists(out + "/video-run")) << "the run's folder is left behind";
}

// A demo of clicks with a white flash on each: the flash is in the click's frame, and the sound
// in both files starts with the music's first sample.
TEST(Video, FlashOnAClickLandsOnTheClicksFrame) {
    const double clicks[] = {0.5, 1.0, 1.5};
    std::string demo = test_tempDir(false);
    // two seconds of silence with a 10 ms tone at each click, as a WAV file for oggenc
    const int rate = 44100, length = 2 * rate;
    std::vector<short> pcm(2 * length, 0);
    for (double t : clicks)
        for (int i = 0; i < rate / 100; i++) {
            short v = (short)(20000 * sin(2 * M_PI * 1000 * i / rate + 0.5));
            pcm[2 * ((long)(t * rate) + i)] = pcm[2 * ((long)(t * rate) + i) + 1] = v;
        }
    std::string wav = "RIFF" + test_le(36 + 4 * length, 4) + "WAVEfmt " + test_le(16, 4) + test_le(1, 2) + test_le(2, 2) +
                      test_le(rate, 4) + test_le(4 * rate, 4) + test_le(4, 2) + test_le(16, 2) + "data" +
                      test_le(4 * length, 4) + std::string((const char *)pcm.data(), pcm.size() * 2);
    test_writeFile(demo + "/clicks.wav", wav);
    test_shell("mkdir -p '" + demo + "/data'");
    ASSERT_EQ(test_shell("oggenc -Q -q 6 -o '" + demo + "/data/music.ogg' '" + demo + "/clicks.wav'"), 0);
    // a clear section to the music's end: the last frame, held while the music plays on, is
    // not a flash
    std::string flashes = "[efxFader]\n" + test_window(0, 2, 1) + test_params({0, 0, 0, 0, 0, 0, 0, 0});
    for (double t : clicks)
        flashes += "[efxFader]\n" + test_window((float)t, (float)t + 0.01f, 5) + test_params({1, 1, 1, 1, 1, 1, 1, 1});
    test_minimalScript(demo, "snd_enable 1\nsnd_mp3file data/music.ogg\n", "start 0\nend 0.01\n", flashes + "[EOF]\n");

    std::vector<long> want = clickSamples(decodeSound(demo + "/data/music.ogg"));
    ASSERT_EQ(want.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(want[i], clicks[i] * 44100, 2) << "the clicks as made";

    std::string out = test_tempDir(false), log;
    ASSERT_EQ(runVideo("--demo '" + demo + "' --size 64x36 --out '" + out + "'", &log), 0) << log;
    struct File {
        const char *name;
        int fps;
    } files[] = {{"/zelbar.mp4", 60}, {"/zelbar-party.mp4", 30}};
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        std::vector<long> heard = clickSamples(decodeSound(out + f.name));
        ASSERT_EQ(heard.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(heard[i], want[i], 32) << "click " << i;
        std::vector<int> seen = whiteFrames(decodeFrames(out + f.name));
        ASSERT_EQ(seen.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_EQ(seen[i], (int)(heard[i] * f.fps / 44100.0 + 0.5)) << "flash " << i;
    }
}

// Music at full scale, whose encoding would peak above 0 dBTP, under a red picture: both files
// peak at -1 dBTP or below, are tagged BT.709 in limited range and hold the red that matrix makes
// (BT.601's would be Y 81, Cb 90).
TEST(Video, LoudMusicStaysBelowTheTruePeakAndColoursAreBT709) {
    std::string demo = test_tempDir(false);
    test_shell("mkdir -p '" + demo + "/data'");
    // a tone and noise clipped at full scale
    ASSERT_EQ(test_shell("cd '" + demo + "' && ffmpeg -v error -f lavfi -i sine=frequency=997:sample_rate=44100:duration=2 "
                         "-f lavfi -i anoisesrc=a=1:d=2:r=44100 -filter_complex "
                         "'[0][1]amix=inputs=2:normalize=0,alimiter=limit=1:level=false,aformat=channel_layouts=stereo' "
                         "loud.wav && oggenc -Q -q 6 -o data/music.ogg loud.wav"),
              0);
    test_minimalScript(demo, "snd_enable 1\nsnd_mp3file data/music.ogg\n", "start 0\nend 0.01\n",
                       "[efxFader]\n" + test_window(0, 2, 1) + test_params({1, 0, 0, 1, 1, 0, 0, 1}) + "[EOF]\n");
    std::string encoded = test_tempDir(false) + "/loud.m4a";
    test_shell("ffmpeg -v error -i '" + demo + "/loud.wav' -c:a aac -b:a 192k '" + encoded + "'");
    ASSERT_GT(truePeak(encoded), 0.0) << "the music as encoded unlowered";

    std::string out = test_tempDir(false), log;
    ASSERT_EQ(runVideo("--demo '" + demo + "' --size 64x36 --out '" + out + "'", &log), 0) << log;
    for (const char *file : {"/zelbar.mp4", "/zelbar-party.mp4"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(probe(out + file, "v:0", "color_range,color_space,color_transfer,color_primaries"),
                  "tv,bt709,bt709,bt709\n");
        double peak = truePeak(out + file);
        EXPECT_LE(peak, -1.0);
        EXPECT_GT(peak, -3.0) << "lowered by far more than it needed";
        std::vector<int> ycbcr = storedYCbCr(out + file, 64, 36);
        ASSERT_EQ(ycbcr.size(), 3u);
        // pure red: Y 16 + 219 x 0.2126, Cb 128 - 224 x 0.2126 / 1.8556, Cr 128 + 224 / 2
        EXPECT_NEAR(ycbcr[0], 63, 2);
        EXPECT_NEAR(ycbcr[1], 102, 3);
        EXPECT_NEAR(ycbcr[2], 240, 3);
    }
}

// Without music the videos run to the demo's end as the player reads it (demo_end before its last
// section's end, both in bars), and a 4:3 demo is drawn between bars at the sides.
TEST(Video, WithoutMusicToTheDemosEndInItsAspect) {
    std::string demo = test_tempDir(false);
    test_minimalScript(demo, "gl_panoramic 0\nbpm 120\ndemo_end bar:1\n", "start 0\nend bar:2\n", "[EOF]\n");
    std::string out = test_tempDir(false), log;
    ASSERT_EQ(runVideo("--demo '" + demo + "' --size 64x36 --fps 30 --out '" + out + "'", &log), 0) << log;
    EXPECT_EQ(probe(out + "/zelbar.mp4", "v:0", "width,height,nb_read_frames"), "64,36,60\n");
    int w = 0, h = 0;
    std::vector<unsigned char> still = test_decodePicture(out + "/zelbar-160x90.png", &w, &h);
    ASSERT_EQ(w * h * 3, (int)still.size());
    ASSERT_EQ(w, 160);
    // a 48x36 picture in the 64x36 frame: 20 of the 160 columns dark at each side
    auto lit = [&](int x, int y) {
        const unsigned char *p = &still[((size_t)y * w + x) * 3];
        return p[0] + p[1] + p[2] > 60;
    };
    for (int y : {10, 45, 80}) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_FALSE(lit(8, y));
        EXPECT_FALSE(lit(151, y));
        EXPECT_TRUE(lit(30, y));
        EXPECT_TRUE(lit(129, y));
    }
}

}  // namespace
