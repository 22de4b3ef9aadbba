// The section-type table: one row per section type, its name and five operations, generated
// from SECTION_TYPE_LIST in the enum's order. A type not built yet runs the empty operation.
#include "kernel/sections.h"

[[maybe_unused]] static void section_none() {}

#define SECTION_ROW_READY(name) {#name, preload_##name, load_##name, init_##name, render_##name, end_##name},
#define SECTION_ROW_PENDING(name) {#name, section_none, section_none, section_none, section_none, section_none},
#define SECTION_ROW(name, id, state) SECTION_ROW_##state(name)

const SectionType sectionFunction[SECTION_TYPES] = {SECTION_TYPE_LIST(SECTION_ROW)};
