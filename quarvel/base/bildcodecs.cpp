// OpenCV's image file codecs, loaded when a picture is first read or written. The codec library
// brings about 120 further libraries with it (GDAL and the formats it reads), whose loading cost
// every start of the program a tenth of a second; most runs never touch a picture. The program is
// therefore not linked against it: the two codec functions it calls are defined here and hand over
// to the library's own, found by their symbol names once the library is loaded. Any other codec
// function the program starts to use fails the link, and belongs here too.
#include <dlfcn.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

namespace {

using Lesen = cv::Mat (*)(const cv::String&, int);
using Schreiben = bool (*)(const cv::String&, cv::InputArray, const std::vector<int>&);

struct Codecs {
    Lesen lesen = nullptr;
    Schreiben schreiben = nullptr;
    std::string fehler;
};

// Loaded once; the library stays loaded for the life of the process.
const Codecs& codecs() {
    static const Codecs c = [] {
        Codecs geladen;
        void* bibliothek = dlopen(SEMVORA_BILDCODECS, RTLD_NOW | RTLD_LOCAL);
        if (!bibliothek) {
            const char* grund = dlerror();
            geladen.fehler = std::string("Bildbibliothek nicht ladbar: ") + (grund ? grund : SEMVORA_BILDCODECS);
            return geladen;
        }
        geladen.lesen = reinterpret_cast<Lesen>(dlsym(bibliothek, "_ZN2cv6imreadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi"));
        geladen.schreiben = reinterpret_cast<Schreiben>(dlsym(
            bibliothek,
            "_ZN2cv7imwriteERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERKSt6vectorIiSaIiEE"));
        if (!geladen.lesen || !geladen.schreiben) geladen.fehler = "Bildbibliothek unvollstaendig: " SEMVORA_BILDCODECS;
        return geladen;
    }();
    return c;
}

// A library that cannot be loaded fails the call as OpenCV's own failures do.
const Codecs& geladen(const char* funktion) {
    const Codecs& c = codecs();
    if (!c.fehler.empty()) throw cv::Exception(cv::Error::StsError, c.fehler, funktion, __FILE__, __LINE__);
    return c;
}

}  // namespace

namespace cv {

Mat imread(const String& filename, int flags) { return geladen("imread").lesen(filename, flags); }

bool imwrite(const String& filename, InputArray img, const std::vector<int>& params) {
    return geladen("imwrite").schreiben(filename, img, params);
}

}  // namespace cv
