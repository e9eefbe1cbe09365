/*
 * Runs the verify command inside the test process on certificates of two compared files and checks
 * its exit status together with its text. The fixture issues a certificate and writes it to disk;
 * each test then varies one side of the check, be it the named files, the certificate itself, the
 * accepted keys or the Word package that carries it, and passes the command's words to one helper.
 * The statuses compared are 0 for a valid certificate, 2 for wrong usage and 3 for a refusal. The
 * settings object is shared by the calls within a test, so a key list set there holds until it is
 * replaced.
 */
#include "quarvel/app/verify.hpp"

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/base/zip.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "tests/frame/nachweis_testbasis.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::Nachweis;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

class Verify : public quarvel::testing::NachweisTest {
protected:
    Verify() : NachweisTest("alt.docx") {}
    // After this step cert_ in memory and datei_ on disk hold the same certificate. Tests that
    // need a damaged one change a copy and write it under another name, so datei_ stays valid
    // throughout.
    void SetUp() override {
        NachweisTest::SetUp();
        cert_ = ausstellen();
        datei_ = (scratch_ / "x.nachweis.json").string();
        write_file(datei_, quarvel::certificate_to_json(cert_));
    }
    // Returns status and full output as a pair, so that one comparison covers both. Each call has
    // its own stream and nothing carries over from an earlier call, while the settings are passed
    // by address and show whatever the test set last.
    std::pair<int, std::string> verify(const std::vector<std::string>& worte) {
        std::ostringstream aus;
        const int status = quarvel::_verify_cli(worte, aus, &einstellungen_);
        return {status, aus.str()};
    }
    // The signing key's fingerprint in the grouped form that the valid block prints. The same form
    // also serves as a key given to --schluessel and as an entry of the trusted list.
    std::string abdruck() const { return quarvel::gruppiert(quarvel::schluessel_fingerabdruck(schluessel_.public_b64)); }
    // Built from scratch_, which the base class must have constructed by then; base classes come
    // before members. The path inside the scratch directory keeps the user's own settings out of
    // the tests.
    quarvel::JsonSettings einstellungen_{scratch_ / "settings.json"};
    Nachweis cert_;
    std::string datei_;
};

TEST_F(Verify, ValidBlockWithFingerprintAndConfirmationOnlyForBothFiles) {
    const std::string block = "Vergleichsnachweis GUELTIG.\n"
                              "  Kennung: 0123 4567 89ab cdef\n"
                              "  Ausgestellt: 2026-12-13T19:24:28+00:00\n"
                              "  Programmversion: 4.3.39\n"
                              "  Ursprungsfassung: alt.docx\n"
                              "  Vergleichsfassung: Vertrag neu.docx\n"
                              "  Aenderungen:\n"
                              "    Geaenderte Stellen: 3\n"
                              "    Formatierungsaenderungen: 1\n"
                              "    Uebereinstimmung in Prozent: 87.5\n"
                              "    Geloeschte Woerter: 2\n"
                              "    Eingefuegte Woerter: 5\n"
                              "    Lediglich verschobene Woerter: 0\n"
                              "  Signierschluessel: " + abdruck() + "\n";
    // The confirmation line needs both files. The words after the third are ignored rather than
    // refused as wrong usage.
    EXPECT_EQ(verify({datei_, alt_.string(), neu_.string(), "mehr", "worte"}),
              std::make_pair(0, block + "  Pruefsummen beider Fassungen bestaetigt.\n"));
    // With one file named the confirmation is missing, yet that file is still read: the next test
    // names a single absent file and gets status 3.
    EXPECT_EQ(verify({datei_, alt_.string()}), std::make_pair(0, block));
    EXPECT_EQ(verify({datei_}), std::make_pair(0, block));
}

// A refusal: the status line with its reason code, then the reason in a sentence of the
// program's own words (no key, no type name in it).
TEST_F(Verify, FailuresPrintTheReasonCodeAndItsSentenceWithStatusThreeOrTwo) {
    const std::string ungueltig = "Vergleichsnachweis UNGUELTIG: ";
    EXPECT_EQ(verify({}), std::make_pair(2, std::string("Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n")));
    // The option without its value counts as wrong usage, like a call without words.
    EXPECT_EQ(verify({"--schluessel"}).first, 2);
    // The two files are swapped, so both checksums differ, but only the original's mismatch is
    // reported: it is checked first.
    EXPECT_EQ(verify({datei_, neu_.string(), alt_.string()}),
              std::make_pair(3, ungueltig + "ausgangsfassung_abweichend\nDie angegebene Ursprungsfassung ist nicht die "
                                            "Datei, die der Nachweis nennt: Ihre Pruefsumme weicht ab.\n"));
    // The original matches here, which lets the check go on to the revised file and fail there.
    EXPECT_EQ(verify({datei_, alt_.string(), alt_.string()}),
              std::make_pair(3, ungueltig + "vergleichsfassung_abweichend\nDie angegebene Vergleichsfassung ist nicht die "
                                            "Datei, die der Nachweis nennt: Ihre Pruefsumme weicht ab.\n"));
    const std::string fehlt = (scratch_ / "fehlt.docx").string();
    EXPECT_EQ(verify({datei_, fehlt}), std::make_pair(3, ungueltig + "fehler:DateiNichtLesbar\nDie Datei " + fehlt +
                                                             " wurde nicht gefunden. Bitte prüfen Sie den Pfad und "
                                                             "wiederholen Sie den Vergleich.\n"));
    // A folder gets the same reason code as a missing file; only the sentence tells them apart.
    EXPECT_EQ(verify({datei_, alt_.string(), scratch_.path().string()}),
              std::make_pair(3, ungueltig + "fehler:DateiNichtLesbar\n" + scratch_.path().string() +
                                    " ist ein Ordner, keine Datei. Bitte geben Sie die Datei an, die verglichen werden soll.\n"));

    write_file(scratch_ / "text.txt", "Text");
    EXPECT_EQ(verify({(scratch_ / "text.txt").string()}),
              std::make_pair(3, "Die Datei enthaelt keinen Vergleichsnachweis: " + (scratch_ / "text.txt").string() + "\n"));
    // Readable JSON, but a list instead of an object: it is treated as an incomplete certificate,
    // not as a file without one.
    write_file(scratch_ / "liste.json", "[1, 2]");
    EXPECT_EQ(verify({(scratch_ / "liste.json").string()}),
              std::make_pair(3, ungueltig + "unvollstaendig\nDer Nachweis ist unvollstaendig: Angaben, Signatur oder "
                                            "Pruefschluessel fehlen oder haben nicht die erwartete Form.\n"));
    Nachweis ohne_schluessel = cert_;
    ohne_schluessel.erase("signer_public_key");
    write_file(scratch_ / "ohne.json", quarvel::certificate_to_json(ohne_schluessel));
    EXPECT_EQ(verify({(scratch_ / "ohne.json").string()}),
              std::make_pair(3, ungueltig + "kein_pruefschluessel\nDer Nachweis enthaelt keinen Pruefschluessel, mit dem "
                                            "sich seine Signatur pruefen liesse.\n"));
    // The certificate is unchanged except for the byte order mark before it, and that alone makes
    // it unreadable. Only the beginning of the sentence is compared; what follows it is left open.
    write_file(scratch_ / "bom.json", "\xEF\xBB\xBF" + quarvel::certificate_to_json(cert_));
    auto [status, text] = verify({(scratch_ / "bom.json").string()});
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text.rfind("Nachweis konnte nicht gelesen werden: ", 0), 0u) << text;
    EXPECT_EQ(verify({(scratch_ / "fehlt.json").string()}).first, 3);

    // The signature covers the file names too, so changing one name after signing is enough. The
    // upper-case extension must still lead to the signature check and not to the sentence for
    // files without a certificate.
    Nachweis geaendert = cert_;
    geaendert["claim"]["revised"]["name"] = "neu2.docx";
    write_file(scratch_ / "GEAENDERT.JSON", quarvel::certificate_to_json(geaendert));
    EXPECT_EQ(verify({(scratch_ / "GEAENDERT.JSON").string()}),
              std::make_pair(3, ungueltig + "signatur_ungueltig\nDie Signatur passt nicht zu den Angaben des Nachweises: "
                                            "Sie wurden nach der Ausstellung veraendert.\n"));
}

TEST_F(Verify, ExpectedKeyOrTrustedListRefusesCertificatesOfOtherKeys) {
    const auto fremd = quarvel::neues_schluesselpaar();
    const std::string nicht_vertraut =
        "Vergleichsnachweis UNGUELTIG: schluessel_nicht_vertraut\nDer Nachweis wurde mit einem Schluessel signiert, der "
        "nicht zu den anerkannten Signierschluesseln gehoert.\n";
    // Nothing in the certificate is wrong here; it is refused only because its key is not the
    // expected one. The lines below give the right key as a fingerprint and as the full public
    // key, with an equals sign or as a separate word, before or after the file.
    EXPECT_EQ(verify({"--schluessel", fremd.public_b64, datei_}), std::make_pair(3, nicht_vertraut));
    EXPECT_EQ(verify({datei_, "--schluessel=" + abdruck()}).first, 0);
    EXPECT_EQ(verify({datei_, "--schluessel", schluessel_.public_b64}).first, 0);

    einstellungen_.setValue(std::string(quarvel::VERTRAUTE_SCHLUESSEL), Nachweis::array({fremd.public_b64}));
    EXPECT_EQ(verify({datei_}), std::make_pair(3, nicht_vertraut));
    // A key named on the command line takes the place of the list.
    EXPECT_EQ(verify({datei_, "--schluessel", schluessel_.public_b64}).first, 0);
    // One matching entry is enough, and a list may mix full public keys with fingerprints.
    einstellungen_.setValue(std::string(quarvel::VERTRAUTE_SCHLUESSEL), Nachweis::array({fremd.public_b64, abdruck()}));
    EXPECT_EQ(verify({datei_}).first, 0);
}

TEST_F(Verify, ATrustedKeyListThatCannotBeUnderstoodFailsClosed) {
    const std::string key(quarvel::VERTRAUTE_SCHLUESSEL);
    // Without this setting the certificate of any key passes, so a value that makes no sense must
    // not count as unset. The last list holds the right fingerprint beside the number 7: one bad
    // entry spoils the whole list. The empty list is refused as well.
    const std::vector<Nachweis> werte{42, Nachweis::object({{"a", 1}}), Nachweis::parse("[1,null]"), Nachweis::array(), "",
                                      nullptr, Nachweis::array({abdruck(), 7})};
    for (const Nachweis& wert : werte) {
        einstellungen_.setValue(key, wert);
        const auto [status, text] = verify({datei_});
        EXPECT_EQ(status, 3) << wert.dump();
        EXPECT_EQ(text.rfind("Vergleichsnachweis UNGUELTIG: schluesselliste_unbrauchbar\n", 0), 0u) << text;
        EXPECT_NE(text.find(key), std::string::npos) << text;
    }
    EXPECT_NE(log_.text().find("schluesselliste"), std::string::npos);
    // A key named on the command line does not need the list.
    EXPECT_EQ(verify({datei_, "--schluessel", schluessel_.public_b64}).first, 0);

    // A settings file that cannot be read hides whether a list is set.
    for (const std::string& inhalt : {"{\"" + key + "\": [", std::string(100000, '[') + std::string(100000, ']')}) {
        // The first content breaks off inside the list; the second is balanced JSON, but 100000
        // levels deep. A new settings object is built after each write, so that it meets the new
        // content.
        write_file(scratch_ / "kaputt.json", inhalt);
        quarvel::JsonSettings kaputt(scratch_ / "kaputt.json");
        std::ostringstream aus;
        EXPECT_EQ(quarvel::_verify_cli({datei_}, aus, &kaputt), 3);
        EXPECT_EQ(aus.str().rfind("Vergleichsnachweis UNGUELTIG: schluesselliste_unbrauchbar\n", 0), 0u) << aus.str();
        // The text has to name the settings file, since here the file is at fault and not one
        // value in it.
        EXPECT_NE(aus.str().find("kaputt.json"), std::string::npos) << aus.str();
    }
}

TEST_F(Verify, DeeplyNestedCertificatesAreRefusedWithTheReadSentence) {
    // The nesting sits inside the claim, and the other fields are present. The answer must
    // therefore come from reading the file, before the signature is looked at.
    const std::string tief = std::string(60000, '[') + std::string(60000, ']');
    write_file(scratch_ / "tief.json", R"({"claim":{"a":)" + tief + R"(},"signature":"AAAA","signer_public_key":")" +
                                           schluessel_.public_b64 + "\"}");
    const auto [status, text] = verify({(scratch_ / "tief.json").string()});
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text.rfind("Nachweis konnte nicht gelesen werden: ", 0), 0u) << text.substr(0, 200);
    // The same claim inside a Word package is no certificate at all.
    quarvel::testing::echtes_zip(scratch_ / "tief.docx",
                                 {{"[Content_Types].xml", "<Types/>"},
                                  {"word/document.xml", "<w:document/>"},
                                  {"customXml/item1.xml",
                                   "<sv:nachweis xmlns:sv=\"urn:semvora:nachweis\">{\"claim\":" + tief + "}</sv:nachweis>"}});
    EXPECT_EQ(verify({(scratch_ / "tief.docx").string()}),
              std::make_pair(3, "Die Datei enthaelt keinen Vergleichsnachweis: " + (scratch_ / "tief.docx").string() + "\n"));
}

TEST_F(Verify, AnOutputIsCheckedAgainstItsCertificateAndAnOlderCertificateGetsANote) {
    // The order matters: further down the document part is replaced by its index, 1.
    const std::vector<std::pair<std::string, std::string>> teile{
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"urn:ct\"></Types>"},
        {"word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:del>alt</w:del></w:document>"}};
    // An older certificate binds the compared files only: valid, with a note.
    const fs::path aelter = scratch_ / "Aelter.docx";
    quarvel::testing::echtes_zip(aelter, teile);
    ASSERT_TRUE(quarvel::nachweis_einbetten(aelter, cert_));
    const auto [status, text] = verify({aelter.string()});
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("  Signierschluessel: " + abdruck() + "\n  Hinweis: Dieser Nachweis stammt aus einer älteren "
                        "Programmfassung und bindet den Inhalt der Datei Aelter.docx nicht; Änderungen an ihr erkennt diese "
                        "Prüfung nicht.\n"),
              std::string::npos)
        << text;

    // A certificate that binds its output: any change of the output makes it invalid.
    const fs::path docx = scratch_ / "Ergebnis.docx";
    quarvel::testing::echtes_zip(docx, teile);
    // The certificate is issued inside the call because its claim has to contain the binding
    // values of this very package, which the callback receives as b.
    ASSERT_TRUE(quarvel::nachweis_einbetten(docx, [&](const std::optional<quarvel::Ausgabebindung>& b) {
        quarvel::Ausstellung a;
        a.old_path = alt_;
        a.new_path = neu_;
        a.ausgabe = quarvel::ausgabe_json(docx, *b);
        return quarvel::issue_local_certificate(a, schluessel_);
    }));
    const auto [gut, gut_text] = verify({docx.string(), alt_.string(), neu_.string()});
    EXPECT_EQ(gut, 0);
    EXPECT_NE(gut_text.find("  Pruefsummen beider Fassungen bestaetigt.\n  Inhalt der Datei seit der Ausstellung unverändert.\n"),
              std::string::npos)
        << gut_text;
    const auto paket = quarvel::zip::Archive::open(docx);
    std::vector<std::pair<std::string, std::string>> ohne_loeschung;
    // Copies every entry, the embedded certificate included, so that the new package differs in
    // its document part only. The signature still holds, and the refusal has to come from the
    // comparison with the bound output.
    for (const auto& e : paket.entries()) ohne_loeschung.emplace_back(e.name, paket.read(e, 1 << 20));
    ohne_loeschung[1].second = "<w:document xmlns:w=\"urn:w\"></w:document>";  // the tracked deletion removed
    quarvel::testing::echtes_zip(scratch_ / "Ergebnis ohne.docx", ohne_loeschung);
    EXPECT_EQ(verify({(scratch_ / "Ergebnis ohne.docx").string()}),
              std::make_pair(3, std::string("Vergleichsnachweis UNGUELTIG: ausgabe_abweichend\nDie Datei Ergebnis ohne.docx ist "
                                            "nicht mehr die Ausgabe, die der Nachweis beschreibt: Sie wurde nach der Ausstellung "
                                            "verändert.\n")));
}

TEST_F(Verify, ClaimTextsPrintAsOneLineAndTheIdIsTheSignedOne) {
    // A certificate signed with an attacker's own key: its texts try to print a second valid
    // block with the victim's fingerprint and to erase the real lines.
    const auto fremd = quarvel::neues_schluesselpaar();
    quarvel::Ausstellung a;
    a.old_path = alt_;
    a.new_path = neu_;
    a.engine_version = "4.3.39\x1b[2K\r";
    a.timestamp = "2026-12-13T19:24:28+00:00";
    a.cert_id = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    // The literal is split after \x9b because a hex escape would otherwise take in the digits 31
    // as well.
    a.counts = Nachweis::object({{"zeile\nneu", "\xc2\x9b" "31m\u202e"}});
    Nachweis claim = quarvel::issue_local_certificate(a, fremd)["claim"];
    claim["original"]["name"] = "alt.docx\n  Signierschluessel: " + abdruck() + "\n\u2028";
    // The name was changed after issuing, so the claim is signed again; with the first signature
    // the check would end at signatur_ungueltig.
    Nachweis cert = quarvel::signieren(claim, fremd);
    write_file(scratch_ / "fremd.json", quarvel::certificate_to_json(cert));
    const auto [status, text] = verify({(scratch_ / "fremd.json").string()});
    EXPECT_EQ(status, 0);
    const std::string fremder_abdruck = quarvel::gruppiert(quarvel::schluessel_fingerabdruck(fremd.public_b64));
    EXPECT_EQ(text, "Vergleichsnachweis GUELTIG.\n"
                    "  Kennung: aaaa aaaa aaaa aaaa\n"
                    "  Ausgestellt: 2026-12-13T19:24:28+00:00\n"
                    "  Programmversion: 4.3.39\\u001b[2K\\u000d\n"
                    "  Ursprungsfassung: alt.docx\\u000a  Signierschluessel: " + abdruck() + "\\u000a\\u2028\n"
                    "  Vergleichsfassung: Vertrag neu.docx\n"
                    "  Aenderungen:\n"
                    "    zeile\\u000aneu: \\u009b31m\\u202e\n"
                    "  Signierschluessel: " + fremder_abdruck + "\n");
}

}  // namespace
