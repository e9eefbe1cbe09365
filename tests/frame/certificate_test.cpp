#include "quarvel/frame/certificate.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/engine/records.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"
#include "tests/frame/nachweis_testbasis.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::Nachweis;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

class Zertifikat : public quarvel::testing::NachweisTest {};

TEST(Kanonisch, SortsKeysByCodePointWritesUtf8RawAndEscapesOnlyQuotesBackslashesAndControls) {
    const Nachweis claim = Nachweis::parse(
        R"({"zeta":1,"Alpha":"ä ö ü ß € 😀","beta":{"y":[1,-2,true,false,null,0.5,"x"],"b":{}},)"
        R"("esc":"q\"b\\s/\b\f\n\r\t\u0001\u001f\u007f","id":"abc","ä":"umlaut key","Z":[]})");
    const std::string erwartet =
        std::string(R"({"Alpha":"ä ö ü ß € 😀","Z":[],"beta":{"b":{},"y":[1,-2,true,false,null,0.5,"x"]},)") +
        R"("esc":"q\"b\\s/\b\f\n\r\t\u0001\u001f)" + "\x7f" + R"(","id":"abc","zeta":1,"ä":"umlaut key"})";
    EXPECT_EQ(quarvel::canonical_bytes(claim), erwartet);
}

TEST(Kanonisch, TheOutputAnEmbeddedCertificateBindsIsPartOfTheSignedBytes) {
    quarvel::Ausstellung a;
    a.counts = Nachweis::object();
    a.timestamp = "2026-12-13T19:24:28+00:00";
    a.cert_id = "abc";
    a.ausgabe = quarvel::ausgabe_json("/ordner/Ergebnis ä.pdf", {"pdf-prefix", std::string(64, 'e'), 4711});
    Nachweis claim = Nachweis::parse(R"({"x":1})");
    claim["output"] = a.ausgabe;
    EXPECT_EQ(quarvel::canonical_bytes(claim),
              R"({"output":{"length":4711,"method":"pdf-prefix","name":"Ergebnis ä.pdf","sha256":")" + std::string(64, 'e') +
                  R"("},"x":1})");
    EXPECT_EQ(quarvel::ausgabe_json("Ergebnis.docx", {"opc-parts", "00", std::nullopt}).dump(),
              R"({"name":"Ergebnis.docx","method":"opc-parts","sha256":"00"})");
}

TEST(Kanonisch, CertificateFileTextIsSortedIndentedByTwoWithoutFinalLineBreak) {
    const Nachweis cert = Nachweis::parse(R"({"id":"abc","claim":{"b":1,"a":"é"},"signature":"s","signer":"installation"})");
    EXPECT_EQ(quarvel::certificate_to_json(cert),
              "{\n  \"claim\": {\n    \"a\": \"é\",\n    \"b\": 1\n  },\n  \"id\": \"abc\",\n  \"signature\": \"s\",\n"
              "  \"signer\": \"installation\"\n}");
}

TEST(Kennzahlen, SimilarityRoundedToOneDecimalAndWrittenAsText) {
    const std::vector<std::pair<double, std::string>> faelle{
        {87.5, "87.5"}, {100.0, "100"}, {0.0, "0"}, {66.66, "66.7"}, {33.333333, "33.3"}, {99.96, "100"}};
    for (const auto& [wert, text] : faelle) {
        const Nachweis k = quarvel::kennzahlen_json({0, 0, 0, 0, 0, wert});
        EXPECT_EQ(k["similarity_percent"], text) << wert;
    }
    const Nachweis k = quarvel::kennzahlen_json({4, 10, 7, 2, 1, 50.0});
    EXPECT_EQ(k.dump(), R"({"changes_total":4,"format_changes":1,"similarity_percent":"50","words_deleted":7,"words_inserted":10,"words_moved":2})");
    EXPECT_EQ(quarvel::zahl_als_text(2.5), "2.5");
    EXPECT_EQ(quarvel::zahl_als_text(1.23456), "1.2346");
}

TEST(Laufkennung, ShortFormAndPerThreadRun) {
    EXPECT_EQ(quarvel::kennung_kurz("0123456789abcdef0123456789abcdef"), "0123 4567 89ab cdef");
    EXPECT_EQ(quarvel::kennung_kurz("abcdef"), "abcd ef");
    EXPECT_EQ(quarvel::kennung_kurz(""), "");
    const std::string k = quarvel::neue_kennung();
    ASSERT_EQ(k.size(), 32u);
    EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(k[12], '4');
    EXPECT_NE(k, quarvel::neue_kennung());

    EXPECT_EQ(quarvel::lauf_beginnen("feed"), "feed");
    std::string anderer = "x";
    std::thread([&] { anderer = quarvel::laufkennung(); }).join();
    EXPECT_EQ(anderer, "");
    EXPECT_EQ(quarvel::laufkennung(), "feed");
    quarvel::lauf_beenden();
    EXPECT_EQ(quarvel::laufkennung(), "");
}

struct Tabellenaenderung {
    std::string sheet, cell, kind, old, new_;
};
struct Tabellenergebnis {
    std::vector<Tabellenaenderung> changes;
    double similarity = 12.25;
};

TEST(Digest, EntriesOfEngineMappingAndWorkbookShapes) {
    EXPECT_EQ(quarvel::changes_digest(std::vector<quarvel::Digesteintrag>{}),
              "03a9b09b35d993ff9a6f031da89b66b46158eae60751c9fe1c424101d2f1cc3c");
    quarvel::engine::CompareResult r;
    quarvel::engine::ChangeRecord a;
    a.kind = "ins";
    a.new_text = U"neu Wort";
    quarvel::engine::ChangeRecord b;
    b.kind = "d";
    b.old_text = U"ä";
    r.changes = {a, b};
    EXPECT_EQ(quarvel::changes_digest(r), "a2e374aff8a51bd3fc50500f79fc4953e9063c31e427f7cad313b0466f2182fd");
    Tabellenergebnis t;
    t.changes.push_back({"Blatt 1", "B2", "cell", "alt", "neu"});
    EXPECT_EQ(quarvel::changes_digest(t), "74c6580e356690b68d470dd105e653ff9a6eec4659b782c87f95e51f59d8fe87");
    const quarvel::Kennzahlen k = quarvel::kennzahlen_aus(t);
    EXPECT_EQ(k.changes_total, 1);
    EXPECT_EQ(k.words_inserted, 0);
    EXPECT_DOUBLE_EQ(k.similarity_percent, 12.25);
}

TEST(Digest, UnencodableCharactersBecomeQuestionMarks) {
    quarvel::engine::CompareResult r;
    quarvel::engine::ChangeRecord a;
    a.kind = "ins";
    a.old_text = std::u32string(1, char32_t(0xD800));
    a.new_text = U"x";
    r.changes = {a};
    EXPECT_EQ(quarvel::changes_digest(r), "4629d9697d2f3ccc1353c4c9e60df8fd8446a4524532497b2d7dace4e9487658");
}

TEST(Einstellungen, NineOptionsRecordedWithLanguageNeverStrictCharactersOrOcrLanguage) {
    quarvel::engine::CompareOptions o;
    o.xl_ausschluss = {"Preis", "Menge"};
    o.zeichen_streng = true;
    o.ocr_lang = "de";
    const Nachweis s = quarvel::einstellungen_aus(o, "en");
    EXPECT_EQ(quarvel::canonical_bytes(s),
              R"({"case_sensitive":false,"ignore_case":false,"ignore_formatting":false,"ignore_multiple_spaces":true,)"
              R"("ignore_punctuation":false,"ocr_tolerant":false,"xl_ausschluss":["Preis","Menge"],"xl_rundung":-1,)"
              R"("xl_schluessel":"","xl_sprache":"en"})");
    struct Teilweise {
        bool ignore_case = true;
    };
    EXPECT_EQ(quarvel::einstellungen_aus(Teilweise{}).dump(), R"({"ignore_case":true})");
}

TEST(Vergleichsweg, NamesFollowTheFileKindsOnly) {
    const std::vector<std::tuple<std::string, std::string, std::string>> faelle{
        {"a.DOCX", "b.docx", "native_docx"}, {"a.xlsx", "b.XLSM", "spreadsheet"}, {"a.csv", "b.xlsx", "csv+xlsx"},
        {"a.pdf", "b.docx", "pdf+docx"},     {"a", "b.docx", "+docx"},            {"a.doc", "b.docx", "doc+docx"}};
    for (const auto& [a, b, weg] : faelle) EXPECT_EQ(quarvel::vergleichsweg(a, b), weg) << a << " " << b;
}

TEST_F(Zertifikat, SignedCertificateVerifiesAndSurvivesReindentingAndKeyReordering) {
    const auto schluessel = quarvel::neues_schluesselpaar();
    const Nachweis cert = ausstellen(schluessel);
    EXPECT_EQ(cert["id"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(cert["signature_alg"], "ed25519");
    EXPECT_EQ(cert["signer"], "installation");
    EXPECT_EQ(cert["signer_public_key"], schluessel.public_b64);
    const Nachweis& c = cert["claim"];
    EXPECT_EQ(c["format"], "semvora-comparison-certificate/1");
    EXPECT_EQ(c["processing"], "local-only");
    EXPECT_EQ(c["original"]["name"], "Vertrag alt.docx");
    EXPECT_EQ(c["original"]["sha256"], quarvel::sha256_datei(alt_));
    EXPECT_FALSE(c.contains("outputs"));
    EXPECT_FALSE(c.contains("changes_digest"));
    EXPECT_FALSE(c.contains("pipeline"));

    EXPECT_EQ(quarvel::verify_certificate(cert, std::nullopt, alt_, neu_), std::make_pair(true, std::string("gueltig")));
    // Stored with another layout and key order, it still verifies.
    Nachweis umgestellt = Nachweis::object();
    umgestellt["signer_public_key"] = cert["signer_public_key"];
    umgestellt["signature"] = cert["signature"];
    umgestellt["claim"] = Nachweis::parse(quarvel::certificate_to_json(cert["claim"]));
    for (const char* key : {"signer", "signature_alg", "id"}) umgestellt[key] = cert[key];
    EXPECT_TRUE(quarvel::verify_certificate(Nachweis::parse(umgestellt.dump(7))).first);
}

TEST_F(Zertifikat, VerificationReasonCodes) {
    const auto schluessel = quarvel::neues_schluesselpaar();
    const auto fremd = quarvel::neues_schluesselpaar();
    const Nachweis cert = ausstellen(schluessel);
    auto grund = [](const Nachweis& n, std::optional<fs::path> a = std::nullopt, std::optional<fs::path> b = std::nullopt,
                    std::vector<std::string> vertraut = {}) {
        return quarvel::verify_certificate(n, std::nullopt, a, b, vertraut).second;
    };
    Nachweis geaendert = cert;
    geaendert["claim"]["changes"]["changes_total"] = 4;
    EXPECT_EQ(grund(geaendert), "signatur_ungueltig");
    Nachweis anderer_schluessel = cert;
    anderer_schluessel["signer_public_key"] = fremd.public_b64;
    EXPECT_EQ(grund(anderer_schluessel), "signatur_ungueltig");
    Nachweis ohne_schluessel = cert;
    ohne_schluessel.erase("signer_public_key");
    EXPECT_EQ(grund(ohne_schluessel), "kein_pruefschluessel");
    Nachweis ohne_signatur = cert;
    ohne_signatur["signature"] = "";
    EXPECT_EQ(grund(ohne_signatur), "unvollstaendig");
    EXPECT_EQ(grund(Nachweis::array()), "unvollstaendig");
    Nachweis kaputter_schluessel = cert;
    kaputter_schluessel["signer_public_key"] = "AAAA";
    EXPECT_EQ(grund(kaputter_schluessel), "fehler:SchluesselFehler");
    // Beside the signed claim nothing may differ from what signing wrote, nor be added; the
    // signature and the key are read only in the one Base64 form signing writes.
    const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto andere_bits = [&](std::string b64) {
        const std::size_t an = b64.find('=') - 1;
        b64[an] = ALPHABET[ALPHABET.find(b64[an]) ^ 1];
        return b64;
    };
    const std::vector<std::pair<std::string, Nachweis>> aenderungen{
        {"id", "1123456789abcdef0123456789abcdef"}, {"signer", "Kanzlei Muster"}, {"signature_alg", "Ed25519"},
        {"freigabe", "approved by legal"},          {"id", nullptr},             {"signer_public_key", andere_bits(schluessel.public_b64)}};
    for (const auto& [key, wert] : aenderungen) {
        Nachweis n = cert;
        if (wert.is_null()) n.erase(key);
        else n[key] = wert;
        EXPECT_EQ(grund(n), "nicht_signierte_angaben") << key << " " << wert.dump();
    }
    Nachweis andere_signatur = cert;
    andere_signatur["signature"] = andere_bits(cert["signature"].get<std::string>());
    EXPECT_EQ(grund(andere_signatur), "signatur_ungueltig");

    EXPECT_EQ(grund(cert, neu_, alt_), "ausgangsfassung_abweichend");
    EXPECT_EQ(grund(cert, alt_, alt_), "vergleichsfassung_abweichend");
    EXPECT_EQ(grund(cert, alt_), "gueltig");
    EXPECT_EQ(grund(cert, scratch_ / "fehlt.docx"), "fehler:DateiNichtLesbar");

    // With trusted keys, a valid signature by any other key is refused.
    EXPECT_EQ(grund(cert, std::nullopt, std::nullopt, {fremd.public_b64}), "schluessel_nicht_vertraut");
    EXPECT_EQ(grund(cert, std::nullopt, std::nullopt, {fremd.public_b64, schluessel.public_b64}), "gueltig");
    EXPECT_EQ(grund(cert, std::nullopt, std::nullopt, {quarvel::gruppiert(quarvel::schluessel_fingerabdruck(schluessel.public_b64))}),
              "gueltig");
    // An outside key replaces the carried one.
    EXPECT_EQ(quarvel::verify_certificate(cert, fremd.public_b64).second, "signatur_ungueltig");
}

// A certificate as an older version wrote it (no "output"), signed with a fixed key: its
// canonical bytes and signature stay exactly what they were, and it verifies.
TEST_F(Zertifikat, OlderCertificatesKeepTheirBytesAndVerify) {
    write_file(scratch_ / "schluessel" / "cert_signing_key.bin",
               "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIMi/4XrGznZAjr3UYM4LfyUj/asRwub4iF8BJGjfx45m\n-----END PRIVATE KEY-----\n");
    const auto fest = quarvel::installation_keypair(scratch_ / "schluessel");
    ASSERT_FALSE(fest.einmalig);
    const Nachweis cert = ausstellen(fest);
    EXPECT_FALSE(cert["claim"].contains("output"));
    // (The signature was checked with "openssl pkeyutl -sign -rawin" over these bytes.)
    EXPECT_EQ(quarvel::canonical_bytes(cert["claim"]),
              R"({"author":"","changes":{"changes_total":3,"format_changes":1,"similarity_percent":"87.5","words_deleted":2,)"
              R"("words_inserted":5,"words_moved":0},"engine_version":"4.3.39","format":"semvora-comparison-certificate/1",)"
              R"("id":"0123456789abcdef0123456789abcdef","issued_at":"2026-12-13T19:24:28+00:00","original":{"name":"Vertrag alt.docx",)"
              R"("sha256":"33260fafd724c4f1fecd9bd4956cdbad941e9785115c7710d5741dd4ea0c8e59"},"processing":"local-only",)"
              R"("revised":{"name":"Vertrag neu.docx","sha256":"668ed274190544f329cc0ddb9f64b4ed4d70decb62fa7c234b138409bfaccbdc"},)"
              R"("settings":{}})");
    EXPECT_EQ(cert["signature"], "95UsaF7EBhSdHEBSHtpOntbKxXBHjkOVmpqkpVt1p8fMXGxGZTHdZzBVH1j5ZRa+iGFZIcAeI0Peo2lItz95CQ==");
    EXPECT_EQ(cert["signer_public_key"], "WNckHHXupQk6HxgqSUUO9fgbfCnCukCtCeF8p+0iV98=");
    EXPECT_EQ(quarvel::verify_certificate(cert, std::nullopt, alt_, neu_), std::make_pair(true, std::string("gueltig")));
}

TEST_F(Zertifikat, FileNamesThatAreNotUtf8AreRepairedBeforeTheyEnterTheClaim) {
    const fs::path kaputt = scratch_ / std::string("Vertrag \xff\xfe.docx");
    write_file(kaputt, "x");
    quarvel::Ausstellung a;
    a.old_path = kaputt;
    a.new_path = neu_;
    const Nachweis cert = quarvel::issue_local_certificate(a, quarvel::neues_schluesselpaar());
    EXPECT_EQ(cert["claim"]["original"]["name"], "Vertrag \xEF\xBF\xBD\xEF\xBF\xBD.docx");
    EXPECT_TRUE(quarvel::verify_certificate(Nachweis::parse(quarvel::certificate_to_json(cert))).first);
}

TEST_F(Zertifikat, InstallationKeyIsCreatedOwnerOnlyAndThenOnlyRead) {
    const fs::path ordner = scratch_ / "schluessel";
    const auto erster = quarvel::installation_keypair(ordner);
    EXPECT_FALSE(erster.einmalig);
    struct stat s {};
    ASSERT_EQ(::stat((ordner / "cert_signing_key.bin").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    EXPECT_NE(read_file(ordner / "cert_signing_key.bin").find("BEGIN PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(quarvel::installation_keypair(ordner).public_b64, erster.public_b64);
    EXPECT_EQ(quarvel::installation_keypair().public_b64, erster.public_b64);
    std::vector<std::string> rest;
    for (const auto& e : fs::directory_iterator(ordner)) rest.push_back(e.path().filename().string());
    EXPECT_EQ(rest, std::vector<std::string>{"cert_signing_key.bin"});
}

TEST_F(Zertifikat, UnreadableKeyFileIsNeverReplaced) {
    const fs::path datei = scratch_ / "schluessel" / "cert_signing_key.bin";
    write_file(datei, "kein Schluessel");
    const auto paar = quarvel::installation_keypair(scratch_ / "schluessel");
    EXPECT_TRUE(paar.einmalig);
    EXPECT_EQ(read_file(datei), "kein Schluessel");
    EXPECT_NE(log_.text().find("einmaligem Schluessel"), std::string::npos);
    // The one-time key still signs a certificate that verifies.
    EXPECT_TRUE(quarvel::verify_certificate(ausstellen(paar)).first);
    EXPECT_NE(quarvel::installation_keypair(scratch_ / "schluessel").public_b64, paar.public_b64);
    EXPECT_EQ(read_file(datei), "kein Schluessel");
}

TEST_F(Zertifikat, OldPlainKeyIsMigratedOnceAndKeepsItsPublicKey) {
    const fs::path ordner = scratch_ / "schluessel";
    const auto alt = quarvel::installation_keypair(scratch_ / "vorlage");
    fs::rename(scratch_ / "vorlage" / "cert_signing_key.bin", ordner / "cert_signing_key.pem");
    const auto paar = quarvel::installation_keypair(ordner);
    EXPECT_EQ(paar.public_b64, alt.public_b64);
    EXPECT_FALSE(fs::exists(ordner / "cert_signing_key.pem"));
    EXPECT_TRUE(fs::exists(ordner / "cert_signing_key.bin"));
    EXPECT_NE(log_.text().find("Signierschluessel in die gesicherte Ablage uebernommen."), std::string::npos);
    EXPECT_EQ(quarvel::installation_keypair(ordner).public_b64, alt.public_b64);
}

TEST_F(Zertifikat, ConcurrentFirstKeysEndWithOneKey) {
    const fs::path ordner = scratch_ / "gleichzeitig";
    fs::create_directories(ordner);
    std::vector<std::string> schluessel(8);
    std::vector<std::thread> faeden;
    for (std::size_t i = 0; i < schluessel.size(); ++i)
        faeden.emplace_back([&, i] { schluessel[i] = quarvel::installation_keypair(ordner).public_b64; });
    for (auto& f : faeden) f.join();
    EXPECT_EQ(std::set<std::string>(schluessel.begin(), schluessel.end()).size(), 1u);
    EXPECT_EQ(quarvel::installation_keypair(ordner).public_b64, schluessel[0]);
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);
}

TEST_F(Zertifikat, NachweisSchreibenTakesRunIdFiguresRoadAndOutputs) {
    quarvel::engine::CompareResult r;
    quarvel::engine::ChangeRecord a;
    a.kind = "ins";
    a.new_text = U"neu";
    r.changes = {a};
    r.words_inserted = 1;
    quarvel::engine::CompareOptions o;
    quarvel::lauf_beginnen("00112233445566778899aabbccddeeff");
    const fs::path datei = scratch_ / "x.nachweis.json";
    write_file(datei, "alt");
    const Nachweis cert = quarvel::nachweis_schreiben(datei, alt_, neu_, r, std::nullopt, "", std::nullopt,
                                                      {"/tmp/ordner/Ergebnis.pdf", "", "Ergebnis.docx"}, &o, "de");
    quarvel::lauf_beenden();
    EXPECT_EQ(cert["id"], "00112233445566778899aabbccddeeff");
    const Nachweis& c = cert["claim"];
    EXPECT_EQ(c["pipeline"], "native_docx");
    EXPECT_EQ(c["outputs"], Nachweis::parse(R"(["Ergebnis.pdf","Ergebnis.docx"])"));
    EXPECT_EQ(c["changes"]["changes_total"], 1);
    EXPECT_EQ(c["changes_digest"], quarvel::changes_digest(r));
    EXPECT_EQ(c["settings"]["xl_sprache"], "de");
    EXPECT_EQ(c["author"], "");
    EXPECT_EQ(c["engine_version"], "4.3.39");
    EXPECT_EQ(read_file(datei), quarvel::certificate_to_json(cert));
    const std::string issued = c["issued_at"];
    EXPECT_EQ(issued.size(), 25u);
    EXPECT_EQ(issued.substr(19), "+00:00");
    // Without a run, a fresh id.
    const Nachweis zweiter = quarvel::nachweis_schreiben(std::nullopt, alt_, neu_, r);
    EXPECT_EQ(zweiter["id"].get<std::string>().size(), 32u);
    EXPECT_NE(zweiter["id"], cert["id"]);
    EXPECT_EQ(zweiter["claim"]["settings"], Nachweis::object());
}

TEST_F(Zertifikat, SeparateFileWantedByTheSetting) {
    quarvel::JsonSettings s(scratch_ / "settings.json");
    EXPECT_FALSE(quarvel::nachweisdatei_gewuenscht(&s));
    const std::vector<std::pair<quarvel::Einstellungswert, bool>> faelle{
        {" Yes ", true}, {"on", true}, {"ja", true}, {"nein", false}, {"", false}, {true, true}, {0, false}, {1, true}};
    for (const auto& [wert, erwartet] : faelle) {
        s.setValue("nachweis_datei", wert);
        EXPECT_EQ(quarvel::nachweisdatei_gewuenscht(&s), erwartet) << wert.dump();
    }
}

}  // namespace

TEST_F(Zertifikat, CertificateFileIsNotWrittenThroughAPlantedLink) {
    quarvel::engine::CompareResult r;
    const fs::path datei = scratch_ / "y.nachweis.json";
    const fs::path opfer = scratch_ / "opfer.txt";
    write_file(opfer, "unberuehrt");
    // A link planted where a predictable side file would be, and one at the target itself.
    fs::create_symlink(opfer, fs::path(datei.string() + ".neu"));
    const fs::path ziel_link = scratch_ / "z.nachweis.json";
    fs::create_symlink(opfer, ziel_link);
    const Nachweis cert = quarvel::nachweis_schreiben(datei, alt_, neu_, r);
    quarvel::nachweis_schreiben(ziel_link, alt_, neu_, r);
    EXPECT_EQ(read_file(opfer), "unberuehrt");
    EXPECT_EQ(read_file(datei), quarvel::certificate_to_json(cert));
    EXPECT_FALSE(fs::is_symlink(ziel_link));
}

TEST_F(Zertifikat, CertificateFileIntoAMissingFolderNamesTheFolder) {
    quarvel::engine::CompareResult r;
    const fs::path ordner = scratch_ / "gibt es nicht";
    try {
        quarvel::nachweis_schreiben(ordner / "x.nachweis.json", alt_, neu_, r);
        ADD_FAILURE() << "no failure";
    } catch (const quarvel::AusgabedateiFehler& e) {
        EXPECT_EQ(std::string(e.what()), "Der Ordner " + ordner.string() + " existiert nicht.");
    }
}
