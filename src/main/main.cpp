/*
 * Passes the program's arguments to torvane::run and exits with its result.
 */
#include "main/startup.h"

int main(int argc, char** argv) { return torvane::run(argc, argv); }
