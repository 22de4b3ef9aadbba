// A new user's first demo, written from the docs alone: its own folder with PNG pictures, a model
// folder named without a trailing slash, music, no font of its own and no sound card. It plays
// on the first start.
#include <string>
#include <vector>

#include "testutil.h"

TEST(NewDemo, AFreshFolderPlaysOnTheFirstStart) {
    std::string dir = test_tempDir(false);
    test_writePicture(dir + "/data/pictures/back.png", 16, 16, 255, 0, 0);
    test_writePicture(dir + "/data/pictures/front.png", 16, 16, 0, 255, 0);
    test_writeFile(dir + "/data/models/tri.3ds", test_model3ds("tri", {-1, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
    std::string out;
    ASSERT_EQ(test_shell("cd '" + dir + "' && sox -R -n -r 44100 -c 2 -b 16 tone.wav synth 2 sine 440 && "
                         "oggenc -Q -o data/music.ogg tone.wav", &out), 0) << out;
    test_writeFile(dir + "/data/script.txt",
                   "demo_name first\ngl_fullscreen 0\ngl_width 320\ngl_height 180\ngl_rttWidth 256\ngl_rttHeight 128\n"
                   "debug 1\ntiming 1\nrecord_fps 10\nsnd_enable 1\nsnd_mp3file data/music.ogg\n"
                   "[loading]\nstart 0\nend 2\nparam 1\nparam 1\nparam 1\nparam 1\n"
                   "string data/pictures/back.png\nstring data/pictures/front.png\n"
                   "[gen3DS]\nstart 0\nend 1\nlayer 2\nstring data/models\n"
                   "string tri.3ds\nstring tri.3ds\nstring tri.3ds\nstring tri.3ds\n");
    ASSERT_FALSE(test_fileExists(dir + "/data/fonts"));

    RunResult r = test_runPlayer(dir, {"SDL_AUDIODRIVER=dsp"}, 60.0, {"--record", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (!test_fileExists("/dev/dsp")) {
        EXPECT_EQ(r.err, "\nIniting 2 channel/44100Hz File\n"
                         "Sound: no audio device with SDL_AUDIODRIVER=dsp, the demo plays without sound "
                         "(unset it, or set it to a driver that has a device here, such as pulse or alsa)\n");
    }
    const size_t frame = (size_t)256 * 128 * 3;
    ASSERT_EQ(r.out.size(), 20 * frame) << "two seconds at 10 fps";
    // the model gone, the loading screen alone: its two PNG pictures, red and green, mixed by the
    // progress its bar shows
    const std::string last = r.out.substr(19 * frame, frame);
    const size_t centre = (64 * 256 + 128) * 3;
    const Pixel p = {(unsigned char)last[centre], (unsigned char)last[centre + 1], (unsigned char)last[centre + 2]};
    EXPECT_GT(p.r, 60) << p;
    EXPECT_GT(p.g, 60) << p;
    EXPECT_EQ(p.b, 0) << p;
}
