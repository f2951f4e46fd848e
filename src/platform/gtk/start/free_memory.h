// Giving freed heap memory back to the system after a burst of work.
#pragma once

namespace brenvale::platform::gtk {

// glibc keeps freed memory for reuse, in an arena per thread that allocated it, so after a
// burst (a thousand notification workers, a request body of many megabytes) the shell would
// stay that much larger for the rest of the day. Trims the heap a moment later; callable from
// any thread, and many calls before the trim make one trim.
void release_free_memory_soon();

}  // namespace brenvale::platform::gtk
