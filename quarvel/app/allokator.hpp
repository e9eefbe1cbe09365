// The allocator of the program's executables; included by their main files only. Where the build
// links them against mimalloc (SEMVORA_MIMALLOC), it serves every allocation of the process, the
// libraries' included. A comparison builds and frees large document trees of small nodes: with
// 2 MiB pages, committed as soon as a segment is taken, the kernel is asked for memory a few
// thousand times instead of tens of thousands of times, page by page.
#pragma once

#ifdef SEMVORA_MIMALLOC
#include <mimalloc.h>

namespace quarvel::allokator {

// The settings go in before anything is allocated: the functions of an executable's pre-init
// array run before the initialisers of its libraries, and mimalloc takes a setting made before
// it starts instead of reading its environment variable. Nothing here allocates.
inline void einstellen(int, char**, char**) {
    mi_option_set(mi_option_large_os_pages, 1);
    mi_option_set(mi_option_eager_commit_delay, 0);
}

[[gnu::section(".preinit_array"), gnu::used]] inline void (*const vorlauf)(int, char**, char**) = einstellen;

}  // namespace quarvel::allokator
#endif
