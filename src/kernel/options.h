// Command line: `zelbar [OPTIONS] [FOLDER]`, each option overriding the script keys it stands for.
#pragma once

const char *options_parse(int argc, char *argv[]);  // the folder or nullptr; --help, --version exit 0;
                                                    // a bad argument ends with the usage (status 255)
void options_apply();                               // over the keys of a script just parsed
const char *options_usage();                        // the usage text
const char *options_profile();                      // --profile's file, or nullptr
int options_recordPipe();                           // --record -: frames to standard output
int options_describe();                             // --describe: print the script's facts, play nothing
