// The program version, held in this one place.
#pragma once

namespace quarvel {

// "4.3.39": read by the window title, the about box, the certificate, report footers and the
// update check.
const char* programmversion() noexcept;

}  // namespace quarvel
