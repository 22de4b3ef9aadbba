// The production's script: the committed template with its musical times (bar:N, beat:N)
// turned into seconds of the music; comment lines are copied as they are.
#include "assets.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

static std::string seconds_text(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.4f", seconds);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string script_expand(const std::string &templateText, const Tempo &tempo) {
    std::string out;
    double beat = 60.0 / tempo.bpm, bar = beat * tempo.beatsPerBar;
    size_t i = 0;
    while (i < templateText.size()) {
        bool lineStart = i == 0 || templateText[i - 1] == '\n';
        if (lineStart && templateText[i] == ';') {
            size_t eol = templateText.find('\n', i);
            eol = eol == std::string::npos ? templateText.size() : eol + 1;
            out.append(templateText, i, eol - i);
            i = eol;
            continue;
        }
        bool atWord = lineStart || isspace((unsigned char)templateText[i - 1]);
        double unit = 0.0;
        size_t number = 0;
        if (atWord && templateText.compare(i, 4, "bar:") == 0) unit = bar, number = i + 4;
        else if (atWord && templateText.compare(i, 5, "beat:") == 0) unit = beat, number = i + 5;
        if (unit > 0.0) {
            const char *start = templateText.c_str() + number;
            char *end;
            double count = strtod(start, &end);
            if (end == start) {
                fprintf(stderr, "zelbar_assets: no number after '%s' in the script template\n",
                        templateText.substr(i, number - i).c_str());
                exit(1);
            }
            out += seconds_text(count * unit);
            i = end - templateText.c_str();
            continue;
        }
        out += templateText[i++];
    }
    return out;
}
