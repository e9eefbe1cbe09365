#include "quarvel/engine/buendelung.hpp"

namespace quarvel::engine {

void _gegenstuecke_tilgen(std::vector<ChangeRecord>& changes) { (void)changes; }

void _gleichlautende_buendeln(std::vector<ChangeRecord>& changes) { (void)changes; }

void _unlesbare_buendeln(std::vector<ChangeRecord>& changes) { (void)changes; }

void _formatbefunde_buendeln(std::vector<ChangeRecord>& changes) { (void)changes; }

}  // namespace quarvel::engine
