#include "tests/support/testsupport.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarvel::testing {

fs::path source_dir() {
    if (const char* env = std::getenv("SEMVORA_SOURCE_DIR"); env && *env) return env;
    return SEMVORA_SOURCE_DIR_DEFAULT;
}

bool unter_ci() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

std::optional<fs::path> shared_dir() {
    fs::path candidate;
    if (const char* env = std::getenv("SEMVORA_SHARED"); env && *env)
        candidate = env;
    else
        candidate = source_dir().parent_path() / "shared";
    std::error_code ec;
    if (fs::is_directory(candidate / "corpus", ec)) return fs::canonical(candidate, ec);
    if (unter_ci()) ADD_FAILURE() << "no shared corpus at " << candidate << ": under CI it must be there";
    return std::nullopt;
}

std::optional<fs::path> corpus_path(const std::string& relative) {
    auto shared = shared_dir();
    if (!shared) return std::nullopt;
    return *shared / "corpus" / relative;
}

bool have_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::error_code ec;
        fs::path candidate = fs::path(dir) / name;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
    }
    if (unter_ci()) ADD_FAILURE() << name << " is not installed: under CI scripts/install-deps must have installed it";
    return false;
}

namespace {

constexpr std::string_view ERLAUBT = "(allowed under CI) ";

// Under CI a skip without leave reaches the test's result as a failure (CTest would read gtest's
// "[  SKIPPED ]" as a skip whatever the exit status).
class CiAuslassung : public ::testing::internal::HasNewFatalFailureHelper {
public:
    void ReportTestPartResult(const ::testing::TestPartResult& teil) override {
        if (!teil.skipped() || std::string_view(teil.message()).find(ERLAUBT) != std::string_view::npos)
            return HasNewFatalFailureHelper::ReportTestPartResult(teil);
        const std::string text = "skipped, which under CI is a failure: " + std::string(teil.message());
        HasNewFatalFailureHelper::ReportTestPartResult(::testing::TestPartResult(
            ::testing::TestPartResult::kFatalFailure, teil.file_name(), teil.line_number(), text.c_str()));
    }
};

}  // namespace

std::unique_ptr<::testing::TestPartResultReporterInterface> auslassungen_als_fehler() {
    if (!unter_ci()) return nullptr;
    return std::make_unique<CiAuslassung>();
}

int auslassungen_melden() {
    const auto& einheit = *::testing::UnitTest::GetInstance();
    int luecken = 0;
    for (int i = 0; i < einheit.total_test_suite_count(); ++i) {
        const auto& reihe = *einheit.GetTestSuite(i);
        for (int j = 0; j < reihe.total_test_count(); ++j) {
            const auto& test = *reihe.GetTestInfo(j);
            if (!test.should_run() || !test.result()->Skipped()) continue;
            std::string grund;
            for (int k = 0; k < test.result()->total_part_count(); ++k)
                if (const auto& teil = test.result()->GetTestPartResult(k); teil.skipped()) grund += teil.message();
            const std::string name = std::string(reihe.name()) + "." + test.name();
            if (!unter_ci() || grund.find(ERLAUBT) != std::string::npos) {
                std::printf("semvora-test: skipped %s: %s\n", name.c_str(), grund.c_str());
            } else {
                std::printf("[  FAILED  ] %s was skipped, which under CI is a failure: %s\n", name.c_str(), grund.c_str());
                ++luecken;
            }
        }
    }
    std::fflush(stdout);
    return luecken;
}

std::set<std::string> docx_befunde(const std::filesystem::path& docx) {
    const auto lauf = run_command(shell_quote((*shared_dir() / "ooxml" / "validate-docx").string()) + " " +
                                  shell_quote(docx.string()));
    std::set<std::string> out;
    std::istringstream zeilen(lauf.output);
    for (std::string zeile; std::getline(zeilen, zeile);) {
        if (zeile.ends_with(" problems") || zeile.ends_with(" problem")) continue;
        if (const auto datei = zeile.find(".docx: "); datei != std::string::npos) zeile.erase(0, datei + 7);
        if (const auto ort = zeile.rfind(" (at /"); ort != std::string::npos) zeile.erase(ort);
        if (const auto teil = zeile.find(':'); teil != std::string::npos) {
            const auto ende = zeile.find(':', teil + 1);
            if (ende != std::string::npos) zeile.erase(teil, ende - teil);
        }
        out.insert(zeile);
    }
    return out;
}

std::string shell_quote(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void nutzerordner_anlegen(const std::filesystem::path& root) {
    for (const char* ordner : {"home", "appdata", "run", "tmp"}) std::filesystem::create_directories(root / ordner);
    ::chmod((root / "run").c_str(), 0700);
}

std::string als_neuer_nutzer(const std::filesystem::path& root, const std::string& program) {
    return "env HOME=" + shell_quote((root / "home").string()) + " APPDATA=" + shell_quote((root / "appdata").string()) +
           " XDG_RUNTIME_DIR=" + shell_quote((root / "run").string()) + " TMPDIR=" + shell_quote((root / "tmp").string()) +
           " " + shell_quote(program);
}

ScratchDir::ScratchDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("quarvel-test-" + std::to_string(gen()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

fs::path& profilordner() {
    static fs::path ordner;
    return ordner;
}

}  // namespace

EigenesProfil::EigenesProfil() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    const fs::path basis = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && profilordner().empty(); ++attempt) {
        const fs::path candidate = basis / ("quarvel-profil-" + std::to_string(gen()));
        if (::mkdir(candidate.c_str(), 0700) == 0) profilordner() = candidate;
    }
    if (profilordner().empty()) throw std::runtime_error("cannot create the test profile");
    const fs::path& p = profilordner();
    for (const char* ordner : {"home", "config", "data", "cache", "run", "tmp"}) ::mkdir((p / ordner).c_str(), 0700);
    ::setenv("HOME", (p / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (p / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (p / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (p / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (p / "run").c_str(), 1);
    ::setenv("TMPDIR", (p / "tmp").c_str(), 1);
    ::unsetenv("APPDATA");
}

EigenesProfil::~EigenesProfil() {
    std::error_code ec;
    fs::remove_all(profilordner(), ec);
}

const fs::path& EigenesProfil::ordner() { return profilordner(); }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<fs::path> mit_praefix(const fs::path& ordner, std::string_view praefix) {
    std::vector<fs::path> aus;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ordner, ec))
        if (e.path().filename().string().starts_with(praefix)) aus.push_back(e.path());
    return aus;
}

std::string ohne_zeit_und_kennung(std::string text) {
    text = std::regex_replace(text, std::regex("\\d{2}\\.\\d{2}\\.\\d{4},? \\d{2}:\\d{2}(:\\d{2})?"), "<Zeit>");
    text = std::regex_replace(text, std::regex("\\d{4}-\\d{2}-\\d{2}T[0-9:.]+Z?"), "<Zeit>");
    return std::regex_replace(text, std::regex("[0-9a-f]{4} [0-9a-f]{4} [0-9a-f]{4} [0-9a-f]{4}"), "<Kennung>");
}

long long tote_pid() {
    const pid_t kind = ::fork();
    if (kind == 0) ::_exit(0);
    if (kind < 0) throw std::runtime_error("fork failed");
    ::waitpid(kind, nullptr, 0);
    return kind;
}

}  // namespace quarvel::testing
