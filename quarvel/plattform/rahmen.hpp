// What the operating-system layer asks of the frame above it. The layer sits below the frame and
// never calls it; the frame hands these two services down once at start-up
// (quarvel/frame/anbindung.hpp):
//   - the diagnostic log, which records the failures the layer swallows;
//   - the private work folders (a fresh LibreOffice profile for a conversion).
// Until they are handed down, a swallowed failure goes unrecorded and an operation that needs a
// work folder gives its neutral answer.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace quarvel {

struct Rahmendienste {
    // Called inside the catch block that swallows a failure, with the place's label.
    std::function<void(std::string_view ort)> still;
    // The same for a failure that is the normal case (not counted as a silent failure).
    std::function<void(std::string_view ort)> erwartet;
    // A new private work folder whose name starts with the prefix; throws when none can be made.
    std::function<std::filesystem::path(std::string_view praefix)> arbeitsordner;
};

// Replaces the services; called at start-up, before the layer is used from several threads.
void rahmendienste_setzen(Rahmendienste dienste);

// For the layer's own files: report a swallowed failure (inside its catch block) ...
void still_melden(std::string_view ort) noexcept;
void erwartet_melden(std::string_view ort) noexcept;
// ... and make a work folder (throws NichtUmgesetzt while the frame has not handed one down).
std::filesystem::path rahmen_arbeitsordner(std::string_view praefix);

}  // namespace quarvel
