// System calls that a test makes fail once, to see that the program checks what they return.
// The test program's own chmod() and pthread_attr_init() stand in front of the C library's
// (the program's code is linked into the test program); every other call goes through.
#pragma once

#include <string>

namespace brenvale::testing_support {

// The calling thread's next chmod() of a path under `folder` fails with `error`.
void fail_next_chmod_under(std::string folder, int error);

// The calling thread's next pthread_attr_init() fails with `error`.
void fail_next_pthread_attr_init(int error);

}  // namespace brenvale::testing_support
