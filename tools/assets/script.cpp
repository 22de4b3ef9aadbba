// The production's script: the committed template, written in bars and beats of the music, with
// the music's tempo set in front of its first key so the player reads the times as they are.
#include "assets.h"

#include <stdio.h>

std::string script_withTempo(const std::string &templateText, const Tempo &tempo) {
    // after the leading comments, so the script still opens with what it is
    size_t at = 0;
    while (at < templateText.size() && (templateText[at] == ';' || templateText[at] == '\n')) {
        size_t eol = templateText.find('\n', at);
        at = eol == std::string::npos ? templateText.size() : eol + 1;
    }
    char keys[96];
    snprintf(keys, sizeof keys, "bpm %g\nbeats_per_bar %d\n", tempo.bpm, tempo.beatsPerBar);
    return templateText.substr(0, at) + keys + templateText.substr(at);
}
