// The allocator of the program's executables; included by their main files only. Where the build
// links them against mimalloc (SEMVORA_MIMALLOC), it serves every allocation of the process, the
// libraries' included. A comparison builds and frees large document trees of small nodes: with
// 2 MiB pages, committed as soon as a segment is taken, the kernel is asked for memory a few
// thousand times instead of tens of thousands of times, page by page.
#pragma once

#ifdef SEMVORA_MIMALLOC
#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace quarvel::allokator {

// The settings go in before anything is allocated: the functions of an executable's pre-init
// array run before the initialisers of its libraries, and mimalloc takes a setting made before
// it starts instead of reading its environment variable. Nothing here allocates.
inline void einstellen(int, char**, char**) {
    mi_option_set(mi_option_large_os_pages, 1);
    mi_option_set(mi_option_eager_commit_delay, 0);
}

[[gnu::section(".preinit_array"), gnu::used]] static void (*const vorlauf)(int, char**, char**) = einstellen;

// Memory for operator new: when none is left, the new-handler runs, and without one
// std::bad_alloc is thrown, so that a run unwinds and ends with its sentence. mimalloc's own
// operator new, compiled as C, never sees the handler and aborts the process without a word.
inline void* holen(std::size_t groesse, std::size_t ausrichtung) {
    for (;;) {
        if (void* p = ausrichtung ? mi_malloc_aligned(groesse, ausrichtung) : mi_malloc(groesse)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace quarvel::allokator

// The throwing forms of operator new, for the whole process (the libraries' calls included); the
// non-throwing forms and every operator delete stay mimalloc's.
void* operator new(std::size_t n) { return quarvel::allokator::holen(n, 0); }
void* operator new[](std::size_t n) { return quarvel::allokator::holen(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return quarvel::allokator::holen(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return quarvel::allokator::holen(n, static_cast<std::size_t>(a)); }
#endif
