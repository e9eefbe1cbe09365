#include "quarvel/base/jpeg.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace quarvel::jpeg {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back.
struct Fehler {
    jpeg_error_mgr standard;
    std::jmp_buf sprung;
    bool schaden = false;  // a warning of data missing or corrupt
};

void fehler_einrichten(jpeg_common_struct& info, Fehler& fehler) {
    info.err = jpeg_std_error(&fehler.standard);
    fehler.standard.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Fehler*>(c->err)->sprung, 1); };
    fehler.standard.output_message = [](j_common_ptr) {};
    // Bytes between two segments are skipped without loss; every other warning means pixels made up.
    fehler.standard.emit_message = [](j_common_ptr c, int stufe) {
        if (stufe >= 0) return;
        ++c->err->num_warnings;
        if (c->err->msg_code != JWRN_EXTRANEOUS_DATA) reinterpret_cast<Fehler*>(c->err)->schaden = true;
    };
}

}  // namespace

std::optional<std::pair<int, int>> groesse(std::string_view daten) {
    jpeg_decompress_struct info;
    Fehler fehler;
    fehler_einrichten(*reinterpret_cast<jpeg_common_struct*>(&info), fehler);
    jpeg_create_decompress(&info);
    if (setjmp(fehler.sprung)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(daten.data()), static_cast<unsigned long>(daten.size()));
    jpeg_read_header(&info, TRUE);
    const std::pair<int, int> g(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    jpeg_destroy_decompress(&info);
    return g;
}

bool lesbar(std::string_view daten) {
    jpeg_decompress_struct info;
    Fehler fehler;
    // Kept outside the frame that setjmp returns to.
    const auto zeile = std::make_unique<std::vector<JSAMPLE>>();
    fehler_einrichten(*reinterpret_cast<jpeg_common_struct*>(&info), fehler);
    jpeg_create_decompress(&info);
    if (setjmp(fehler.sprung)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(daten.data()), static_cast<unsigned long>(daten.size()));
    jpeg_read_header(&info, TRUE);
    // Every coefficient is read, but only an eighth of the size is put together.
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    zeile->resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(info.output_components));
    JSAMPROW z = zeile->data();
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, &z, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !fehler.schaden;
}

std::optional<std::string> kodieren(const std::uint8_t* rgb, int breite, int hoehe, int qualitaet) {
    if (!rgb || breite <= 0 || hoehe <= 0 || breite > JPEG_MAX_DIMENSION || hoehe > JPEG_MAX_DIMENSION) return std::nullopt;
    jpeg_compress_struct info;
    Fehler fehler;
    // Kept outside the frame that setjmp returns to: libjpeg changes them after it.
    struct Ziel {
        unsigned char* puffer = nullptr;
        unsigned long laenge = 0;
        ~Ziel() { std::free(puffer); }
    };
    const auto ziel = std::make_unique<Ziel>();
    fehler_einrichten(*reinterpret_cast<jpeg_common_struct*>(&info), fehler);
    jpeg_create_compress(&info);
    if (setjmp(fehler.sprung)) {
        jpeg_destroy_compress(&info);
        return std::nullopt;
    }
    jpeg_mem_dest(&info, &ziel->puffer, &ziel->laenge);
    info.image_width = static_cast<JDIMENSION>(breite);
    info.image_height = static_cast<JDIMENSION>(hoehe);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(qualitaet, 1, 100), TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    const std::size_t zeile = static_cast<std::size_t>(breite) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW z = const_cast<JSAMPROW>(rgb + zeile * info.next_scanline);
        jpeg_write_scanlines(&info, &z, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::string(reinterpret_cast<const char*>(ziel->puffer), ziel->laenge);
}

}  // namespace quarvel::jpeg

#ifndef _WIN32
// Every error manager libjpeg sets up in this process, ours and those of the libraries that decode
// JPEG images for us (the PDF renderer's image streams, the image codecs), prints nothing: libjpeg
// would write its warnings ("Corrupt JPEG data: ...") in English to standard error, where they
// stand between the program's own lines. The libraries still learn of every error and warning as
// before; damaged images of an input are found and named by the input check (lesbar above).
extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* fehler) {
    using Einrichtung = jpeg_error_mgr* (*)(jpeg_error_mgr*);
    static const auto libjpeg = reinterpret_cast<Einrichtung>(::dlsym(RTLD_NEXT, "jpeg_std_error"));
    if (!libjpeg) std::abort();
    jpeg_error_mgr* eingerichtet = libjpeg(fehler);
    eingerichtet->output_message = [](j_common_ptr) {};
    return eingerichtet;
}
#endif
