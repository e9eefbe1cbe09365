/*
 * Gives callers SEMVORA_VERSION through a single function that cannot throw.
 */
#include "quarvel/frame/version.hpp"

namespace quarvel {

const char* programmversion() noexcept { return SEMVORA_VERSION; }

}  // namespace quarvel
