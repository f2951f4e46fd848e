/*
 * Passes the arguments to the platform layer and returns its exit status.
 */
#include "platform/entry.h"

int main(int argc, char** argv) { return brenvale::platform::run(argc, argv); }
