// Section type `efxRadialBlur`: a zoom blur of the frame, keyframed at the section's syncs.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_efxRadialBlur() {}
void load_efxRadialBlur() {}
void init_efxRadialBlur() {}
void render_efxRadialBlur() {}
void end_efxRadialBlur() {}
