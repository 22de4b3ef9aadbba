// `zelbar --describe`: the facts of the loaded script that tools ask for, one `KEY VALUE` line
// each on standard output, read by the same loader that plays the demo.
#pragma once

int describe_print();   // every fact on standard output; returns the exit status (0)
