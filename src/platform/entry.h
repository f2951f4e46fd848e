// The process entry of the desktop program.
#pragma once

namespace brenvale::platform {

// Runs the shell; returns the process's exit status.
int run(int argc, char** argv);

}  // namespace brenvale::platform
