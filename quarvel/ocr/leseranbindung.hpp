// Text recognition's part in reading PDF documents: the reading subsystem below owns the interface
// (quarvel/reading/texterkennung.hpp) and the start-up installs these entries into it.
#pragma once

namespace quarvel::ocr {

// Installs page, region and line recognition and the notices' queries for PDF reading.
void beim_leser_anmelden();

}  // namespace quarvel::ocr
