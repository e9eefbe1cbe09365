// Hands the redline-PDF router of the reports the format-faithful roads this library builds (at
// start-up, before any comparison runs).
#pragma once

namespace quarvel::faithful {

// Fills the faithful road of the router's interface, keeping the roads others filled.
void beim_router_anmelden();

// Hands the reading the table finder, so that it reads ruled tables by their cells.
void beim_leser_anmelden();

}  // namespace quarvel::faithful
