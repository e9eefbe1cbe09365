// The common ground of the certificate tests: a scratch folder that takes the diagnostic log and
// the installation key (never the user's profile), two compared files and a certificate over
// them with fixed figures, time and id.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/diag.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace quarvel::testing {

class NachweisTest : public ::testing::Test {
protected:
    explicit NachweisTest(std::string alter_name = "Vertrag alt.docx") : alter_name_(std::move(alter_name)) {}
    void SetUp() override {
        std::filesystem::create_directories(scratch_ / "schluessel");
        schluesselordner_festlegen(scratch_ / "schluessel");
        alt_ = scratch_ / alter_name_;
        neu_ = scratch_ / "Vertrag neu.docx";
        write_file(alt_, "erste Fassung");
        write_file(neu_, "zweite Fassung");
        schluessel_ = neues_schluesselpaar();
    }
    void TearDown() override { schluesselordner_festlegen({}); }
    Nachweis ausstellen(const Schluesselpaar& schluessel, const std::string& id = "0123456789abcdef0123456789abcdef") const {
        Ausstellung a;
        a.old_path = alt_;
        a.new_path = neu_;
        a.counts = kennzahlen_json({3, 5, 2, 0, 1, 87.5});
        a.engine_version = "4.3.39";
        a.timestamp = "2026-12-13T19:24:28+00:00";
        a.cert_id = id;
        return issue_local_certificate(a, schluessel);
    }
    Nachweis ausstellen(const std::string& id = "0123456789abcdef0123456789abcdef") const { return ausstellen(schluessel_, id); }

    ScratchDir scratch_;
    LogOrdner log_{scratch_ / "log"};
    std::string alter_name_;
    std::filesystem::path alt_;
    std::filesystem::path neu_;
    Schluesselpaar schluessel_;
};

}  // namespace quarvel::testing
