// Section type `efxFader`: a flat colour over the frame, fading between two colours.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_efxFader() {}
void load_efxFader() {}
void init_efxFader() {}
void render_efxFader() {}
void end_efxFader() {}
