// Hands the operating-system layer the frame's services it reports to: the diagnostic log for
// the failures it swallows and the private work folders (see quarvel/plattform/rahmen.hpp).
#pragma once

namespace quarvel {

// Called once at start-up, before anything else runs; calling it again changes nothing.
void plattform_anbinden();

}  // namespace quarvel
