// Room left in the process's address space. The text layout libraries (GLib, pango,
// fontconfig) end the process when an allocation fails, instead of reporting it; so before
// their work, and now and then during it, the room they may need is checked, and a run without
// it ends as any other run short of memory: with std::bad_alloc, unwound and cleaned up.
#pragma once

#include <cstddef>

namespace quarvel::speicher {

// Throws std::bad_alloc unless `bytes` more can be mapped into the address space now (under a
// limit of the address space or of the data segment, as set with setrlimit), after the
// allocator gave back what it keeps. Nothing stays mapped; no memory is touched.
void vorrat_pruefen(std::size_t bytes);

// The room the layout libraries want before they start (their fonts, caches and threads) and
// between two checks while they work.
inline constexpr std::size_t VORRAT_START = std::size_t{160} << 20;
inline constexpr std::size_t VORRAT_LAUFEND = std::size_t{96} << 20;

// vorrat_pruefen(VORRAT_LAUFEND) on every `alle`-th call of the calling thread.
void ab_und_zu_pruefen(unsigned alle = 32);

}  // namespace quarvel::speicher
