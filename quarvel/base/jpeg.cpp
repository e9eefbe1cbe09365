#include "quarvel/base/jpeg.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace quarvel::jpeg {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back.
struct Fehler {
    jpeg_error_mgr standard;
    std::jmp_buf sprung;
};

void fehler_einrichten(jpeg_common_struct& info, Fehler& fehler) {
    info.err = jpeg_std_error(&fehler.standard);
    fehler.standard.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Fehler*>(c->err)->sprung, 1); };
    fehler.standard.output_message = [](j_common_ptr) {};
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
