// Room left in the process's address space.
#include "quarvel/base/speichervorrat.hpp"

#include <sys/mman.h>

#include <new>

// The allocator of the program's executables, where they are linked with it: memory it keeps
// for later is room that the layout libraries can have too.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace quarvel::speicher {

namespace {

bool abbildbar(std::size_t bytes) {
    // A private writable mapping counts against both limits; without a reserve of swap it costs
    // nothing until touched, and it is not touched.
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    ::munmap(p, bytes);
    return true;
}

}  // namespace

void vorrat_pruefen(std::size_t bytes) {
    if (abbildbar(bytes)) return;
    // What the allocator keeps goes back first.
    if (mi_collect) {
        mi_collect(true);
        if (abbildbar(bytes)) return;
    }
    throw std::bad_alloc();
}

void ab_und_zu_pruefen(unsigned alle) {
    thread_local unsigned zaehler = 0;
    if (++zaehler % alle == 0) vorrat_pruefen(VORRAT_LAUFEND);
}

}  // namespace quarvel::speicher
