// Embedding the signed comparison certificate into the outputs it describes, and reading it
// back. A Word or Excel package (DOCX, XLSX, XLSM) carries it as a custom XML part, a PDF as an
// attached file. Every other part of a package and every existing byte of a PDF stay as they were.
//
// Writes never leave a half-written output: packages and rewritten PDFs are built in a side file
// ("semvora_nachweis_" + random + the output's extension, in the output's folder) that takes
// the output's permission bits and is then moved over it; the incremental PDF update appends to
// the file itself and cuts it back to its old length when the appended file does not read back.
//
// The certificate binds the output it is embedded into (Ausgabebindung), byte for byte:
//
// A PDF: the SHA-256 and length of the bytes its incremental update appends to ("pdf-prefix");
// after them the file must hold exactly the update this certificate makes. A PDF that cannot
// take an incremental update is first rewritten into one that can (classic cross-reference
// table, no object streams); only an encrypted PDF is rewritten in full with its attachment and
// then carries no binding.
//
// A Word or Excel package ("opc-bytes"): the certificate sits inside the file it binds, as the
// custom XML item C. C is written last among the package's entries (its local header and data
// directly before the central directory), stored without compression, with neither a data
// descriptor nor 64-bit fields. The digest is the SHA-256 of the file's bytes in their order,
// with these bytes taken out:
//   - C's stored data (all of it: the digest does not depend on its length);
//   - in C's local header, the 12 bytes of CRC-32, compressed and uncompressed size (offset 14);
//   - in C's central record, the same 12 bytes (offset 16);
//   - in the end-of-central-directory record, the 4 bytes of the directory's offset (offset 16),
//     the one field elsewhere that moves with C's length.
// The 12-byte and 4-byte fields are replaced by as many zero bytes; C's data is left out
// entirely. Every other byte counts, the other parts' local headers, the whole central
// directory but those 12 bytes, the end record and its comment included.
//
// Verification takes the taken-out bytes back from the certificate itself: C must hold exactly
// the item this program writes for the certificate found in it (declaration, element, escaped
// certificate text, nothing more), both its CRC-32 fields must be the CRC-32 of those bytes and
// its four size fields their length, and the end record must close the file. So any byte of the
// file that changes, and any byte added after the end record, makes the check fail; the only
// bytes not under the digest are those the certificate's own signature covers or that follow
// from them. Writing: the package is written once with C empty, the digest taken, the
// certificate issued with it, and C then filled in by libzip (every other entry copied as
// stored); the file takes the output's name only after the check above has passed on it.
//
// Packages of earlier versions are bound "opc-parts": the SHA-256 over every part but C, in a
// canonical order (parts sorted by the bytes of their names; each as the 8-byte big-endian length
// of its name, the name, the 8-byte big-endian length of its content and the content). Their
// parts are still checked, but the headers and directory around them are not bound.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/frame/certificate.hpp"

namespace quarvel {

inline constexpr std::string_view NACHWEIS_NS = "urn:semvora:nachweis";
inline constexpr std::string_view NACHWEIS_DATEINAME = "Semvora-Vergleichsnachweis.json";

// Makes the certificate to embed, given what it is to record about the output as the embedding
// leaves it; no value when the road taken cannot bind the output (an encrypted PDF). Its
// failures pass through the embedding, which then leaves the output as it was.
using Aussteller = std::function<Nachweis(const std::optional<Ausgabebindung>& bindung)>;

// By the lower-case extension: ".docx", ".xlsx", ".xlsm" into the package, ".pdf" into the PDF;
// any other file is left alone (false). Failures pass to the caller. With a certificate instead
// of an Aussteller, that certificate is embedded as it is (it binds no output).
bool nachweis_einbetten(const std::filesystem::path& path, const Aussteller& aussteller);
bool nachweis_einbetten(const std::filesystem::path& path, const Nachweis& cert);

// Adds the certificate as custom XML item n, with n the smallest number for which neither the
// item, its properties part nor its relationships part exists in the package (names compared
// without regard to case), and relates it to the main part with the first free id
// "rIdNachweis<k>". False, without change, for a package with neither "word/document.xml" nor
// "xl/workbook.xml"; a package without "[Content_Types].xml" or with a relationships part that
// has no closing "</Relationships>" tag is a failure.
bool nachweis_einbetten_opc(const std::filesystem::path& path, const Aussteller& aussteller);

// The incremental update first; when the file does not qualify (a cross-reference stream, a
// name tree with intermediate nodes, a damaged end) or the update does not read back, the file
// is rewritten through qpdf into one that qualifies and updated then; an encrypted PDF is
// rewritten in full with the attachment. True after a successful embedding.
bool nachweis_einbetten_pdf(const std::filesystem::path& path, const Aussteller& aussteller);

// Appends the attachment as an incremental update (four objects, one cross-reference section,
// a new trailer with /Prev). True when it was appended and reads back (without a warning of the
// PDF reader); false when the file does not qualify or the proof failed, the file then being
// exactly as before.
bool _pdf_inkrementell_anhaengen(const std::filesystem::path& path, const std::string& name, const std::string& data);

// The certificate in the file, or an empty object when none is found:
// ".json": the file's JSON object (anything else gives an empty object; a missing file, a
// byte-order mark or text that is no UTF-8 JSON throws); packages: the first custom XML item in
// package order whose root is `nachweis` in NACHWEIS_NS and whose text is a JSON object (a
// package that cannot be opened throws); PDFs: the first content of the attachment
// NACHWEIS_DATEINAME that is a UTF-8 JSON object (a PDF that cannot be read gives an empty
// object); any other extension: an empty object.
Nachweis nachweis_auslesen(const std::filesystem::path& path);

// The certificate found in the bytes of a file of the given lower-case extension, as
// nachweis_auslesen finds it (".json" text that is no object gives an empty object).
Nachweis nachweis_aus_bytes(std::string_view bytes, std::string_view endung);

// Whether an output is still what the certificate embedded into it binds: the certificate
// nachweis_auslesen finds there (which must be cert, as read before) is checked against the
// rest of the file as the claim's "output" describes it. ungebunden: the claim binds no output,
// or the file kind carries no embedded certificate; teile_unveraendert: a package of an earlier
// version whose parts are unchanged (its bytes around them are not bound). A file that cannot
// be read throws.
enum class Ausgabestand { unveraendert, veraendert, ungebunden, teile_unveraendert };
Ausgabestand ausgabe_pruefen(const std::filesystem::path& path, const Nachweis& cert);
Ausgabestand ausgabe_pruefen_bytes(std::string_view bytes, std::string_view endung, const Nachweis& cert);

// The file parsed as strict UTF-8 JSON, whatever value it holds. A missing file, a byte-order
// mark or text that is no UTF-8 JSON throws.
Nachweis nachweisdatei_lesen(const std::filesystem::path& path);
Nachweis nachweisdatei_aus_bytes(std::string_view bytes);

}  // namespace quarvel
