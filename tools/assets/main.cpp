// zelbar_assets <outdir>: writes the bundled production into <outdir>/data. The script comes
// last, so a run that stops half-way leaves no script and the next play generates again.
#include "assets.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

// Cuts the path at each slash after its first character, so a leading "/" is not taken for a
// folder and the part after the last slash is left to the caller. "out/data/fonts/font.tga" makes
// out, out/data and out/data/fonts; EEXIST is no error, since the paths share parents.
void files_makeDirs(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            fprintf(stderr, "zelbar_assets: cannot make %s\n", dir.c_str());
            exit(1);
        }
    }
}

void files_write(const std::string &path, const std::string &text) {
    files_makeDirs(path);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) {
        fprintf(stderr, "zelbar_assets: cannot write %s\n", path.c_str());
        exit(1);
    }
    fclose(f);
}

int main(int argc, char *argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: zelbar_assets <outdir>\n");
        return 2;
    }
    std::string data = std::string(argv[1]) + "/data/";
    // A script left by an earlier run would outlive a failure in the steps below, so it goes
    // first. The result is ignored because a first run has nothing to remove.
    remove((data + "script.txt").c_str());
    pictures_write(data);
    text_writeFont(data + "fonts/font.tga");
    models_write(data);
    splines_write(data);
    music_write(data + "music.ogg", musicTempo);
    files_write(data + "sync/production.rocket", sync_document(musicTempo, music_hits(musicTempo)));
    files_write(data + "script.txt", script_withTempo(productionTemplate, musicTempo));
    return 0;
}
