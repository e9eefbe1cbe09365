// Cancelling and bundling of change-list entries. For now the list passes unchanged.
#pragma once
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Entries that cancel each other are removed.
void _gegenstuecke_tilgen(std::vector<ChangeRecord>& changes);
// Identical changes at several places become one entry with repetitions.
void _gleichlautende_buendeln(std::vector<ChangeRecord>& changes);
// Unreadable findings are gathered.
void _unlesbare_buendeln(std::vector<ChangeRecord>& changes);
// Format findings of one kind are gathered.
void _formatbefunde_buendeln(std::vector<ChangeRecord>& changes);

}  // namespace quarvel::engine
