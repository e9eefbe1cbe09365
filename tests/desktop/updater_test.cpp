/*
 * Tests the updater end to end over loopback HTTPS, and its rules for addresses, versions,
 * signatures, file names and installer start on their own. In the network tests a fixture signs
 * manifests with a fresh Ed25519 key, files them as answers under host plus path, and hands the
 * updater a Quelle that maps the test host names to 127.0.0.1. The updater's results are then
 * compared with the requests the server recorded and with what is left in the download folder.
 * Server, certificates and routes are shared by the suite, so routes and recorded requests are
 * cleared before each test. Installer starts are recorded through replaced callbacks.
 */
#include "quarvel/desktop/updater.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "tests/desktop/https_testserver.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::updater;
using quarvel::testing::HttpAnfrage;
using quarvel::testing::HttpAntwort;
using quarvel::testing::HttpsTestserver;
using quarvel::sha256_hex;
using quarvel::testing::ScratchDir;

namespace {

// An Ed25519 key pair made for this test run.
struct Schluessel {
    // Owns the key and frees it with the matching OpenSSL function. The unique_ptr also makes the
    // struct non-copyable, which is why helpers take it by const reference.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    Schluessel() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        &EVP_PKEY_CTX_free);
        // Must start as null: EVP_PKEY_keygen then allocates the key itself, and the reset below
        // takes over ownership.
        EVP_PKEY* k = nullptr;
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &k);
        key.reset(k);
    }
    // The public key as 64 lowercase hex digits, the form Quelle::schluessel_hex and
    // _verify_manifest take. Each of the 32 raw bytes gives its high half first, so 0xAF becomes
    // "af".
    std::string hex() const {
        unsigned char roh[32];
        std::size_t n = sizeof(roh);
        EVP_PKEY_get_raw_public_key(key.get(), roh, &n);
        std::string s;
        for (unsigned char c : roh) s += "0123456789abcdef"[c >> 4], s += "0123456789abcdef"[c & 15];
        return s;
    }
    // Signs the whole message in one call and returns the signature as base64. Ed25519 hashes
    // internally, so the digest argument of EVP_DigestSignInit has to be null, and OpenSSL offers
    // no piecewise update for it. The 64 signature bytes become 88 base64 characters.
    std::string signieren(const std::string& nachricht) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char sig[64];
        std::size_t n = sizeof(sig);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(nachricht.data()), nachricht.size());
        return quarvel::base64(std::string(reinterpret_cast<char*>(sig), n));
    }
};

std::string gross(std::string s) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

constexpr const char* PFAD = "/semvora/update/latest.json";

// A plain HTTP listener on the loopback interface that answers every request with the body given,
// and counts the connections it accepted: a client that spoke plain HTTP to it would get a
// valid answer, so only a client that refuses the scheme before connecting leaves it untouched.
class KlartextServer {
public:
    // Port 0 is left in the address, so the kernel picks a free port and getsockname reads it
    // back. The thread starts last, once the listening socket and the port are in place.
    explicit KlartextServer(std::string koerper) : koerper_(std::move(koerper)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("plain test server: no socket");
        port_ = ntohs(a.sin_port);
        faden_ = std::thread([this] { bedienen(); });
    }
    // The order matters: the flag ends the loop, join waits for it, and only then is the socket
    // closed. Closing earlier would leave the thread polling a descriptor that is gone or already
    // reused. The wait is normally about 50 ms, the poll interval, but a connected client that
    // stays silent can stretch it by 2 seconds.
    ~KlartextServer() {
        stop_ = true;
        faden_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int verbindungen() const { return verbindungen_; }

private:
    void bedienen() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout lets the loop look at stop_ again even when no client comes. A
            // timeout (0) and an error (-1) are handled alike.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Counted before anything is read, so a client that connects and sends nothing is
            // noticed too.
            ++verbindungen_;
            char puffer[4096];
            pollfd q{c, POLLIN, 0};
            // One read is enough, since the answer does not depend on the request. It also goes
            // out if nothing arrives within 2 seconds.
            if (::poll(&q, 1, 2000) > 0) (void)::read(c, puffer, sizeof puffer);
            const std::string antwort = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(koerper_.size()) + "\r\nConnection: close\r\n\r\n" + koerper_;
            (void)::write(c, antwort.data(), antwort.size());
            ::close(c);
        }
    }
    std::string koerper_;
    int fd_ = -1;
    int port_ = 0;
    // The flag and the counter below are atomic because the test thread and the serving thread
    // both use them without a lock.
    std::atomic<bool> stop_{false};
    std::atomic<int> verbindungen_{0};
    std::thread faden_;
};

// One loopback server for the suite; each test sets the answers by host and path.
class Aktualisierung : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // HTTP clients commonly take proxies from these variables. A proxy set on the machine
        // would draw the requests away from the loopback server.
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
        pki_ = new ScratchDir;
        // On failure server_ stays null, which SetUp takes as the sign to skip each test of the
        // fixture.
        if (!quarvel::testing::test_pki_anlegen(pki_->path())) return;
        // Answers come from the routes by host and path without the port, for example
        // "semvora.test/semvora/update/latest.json"; an unknown key gives 404. The answer is
        // copied while the lock is held, so a test may replace a route while the server is
        // running.
        server_ = new HttpsTestserver(pki_->path(), [](const HttpAnfrage& a) {
            std::lock_guard<std::mutex> sperre(routen_mutex_);
            const auto it = routen_.find(a.host + a.pfad);
            return it == routen_.end() ? HttpAntwort{.status = 404} : it->second;
        });
    }
    static void TearDownTestSuite() {
        // The server goes before the scratch directory that holds its certificates.
        delete server_;
        delete pki_;
        server_ = nullptr;
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, so server_ is not dereferenced below and the test
        // body does not run.
        if (!server_) GTEST_SKIP() << "the openssl program is needed to make the test certificates";
        std::lock_guard<std::mutex> sperre(routen_mutex_);
        routen_.clear();
        server_->vergessen();
    }

    // Sets or replaces one answer. The path must include the query string if the request has one,
    // because the lookup compares the whole text.
    static void route(const std::string& host, const std::string& pfad, HttpAntwort a) {
        std::lock_guard<std::mutex> sperre(routen_mutex_);
        routen_[host + pfad] = std::move(a);
    }
    static std::string basis(const std::string& host) { return "https://" + host + ":" + std::to_string(server_->port()); }

    // Bases on the given hosts (port 1 for "unreachable"), all resolved to the loopback address.
    Quelle quelle(const std::vector<std::string>& hosts) const {
        Quelle q;
        q.manifestpfad = PFAD;
        q.schluessel_hex = key_.hex();
        q.plattform = "windows";
        q.ca_datei = (pki_->path() / "ca.pem").string();
        q.download_ordner = ordner_.path() / "Updates";
        for (const std::string& host : hosts) {
            const bool tot = host.rfind("tot.", 0) == 0;
            q.basen.push_back(tot ? "https://" + host + ":1" : basis(host));
            q.aufloesen.push_back(host + ":" + (tot ? "1" : std::to_string(server_->port())) + ":127.0.0.1");
        }
        // The download host is always resolvable, although it is not among the bases, since
        // manifests point there.
        q.aufloesen.push_back("dl.semvora.test:" + std::to_string(server_->port()) + ":127.0.0.1");
        return q;
    }

    // Builds a manifest whose signature covers version, url, sha256 and platform, joined by line
    // feeds in this order. The platform is signed but is not a field of the manifest: one made for
    // "macos" looks like any other and fails only when the verifier appends "windows" to the
    // signed text.
    Manifest manifest(const std::string& version, const std::string& url, const std::string& sha,
                           const Schluessel& k, const std::string& plattform = "windows") const {
        return {{"version", version}, {"url", url}, {"sha256", sha},
                {"signature", k.signieren(version + "\n" + url + "\n" + sha + "\n" + plattform)}};
    }
    HttpAntwort json(const Manifest& m) const { return {.koerper = m.dump()}; }
    // The hosts of the recorded requests, in the order the server lists them. It shows which bases
    // were asked and where the search stopped.
    std::vector<std::string> gefragt() const {
        std::vector<std::string> hosts;
        for (const HttpAnfrage& a : server_->anfragen()) hosts.push_back(a.host);
        return hosts;
    }

    static inline ScratchDir* pki_ = nullptr;
    static inline HttpsTestserver* server_ = nullptr;
    static inline std::mutex routen_mutex_;
    static inline std::map<std::string, HttpAntwort> routen_;
    // Unlike the static members, these are new for each test, because GoogleTest builds a new
    // fixture object every time. key_ is the key that quelle() announces; fremd_ is just as valid
    // but unknown to the updater.
    Schluessel key_;
    Schluessel fremd_;
    ScratchDir ordner_;
};

}  // namespace

TEST_F(Aktualisierung, TheFirstValidlySignedManifestDecides) {
    const std::string url = "https://dl.semvora.test/Semvora-Setup.exe";
    const std::string sha = std::string(64, 'a');
    route("semvora.test", PFAD, json(manifest("4.10", url, sha, key_)));
    route("kaputt.semvora.test", PFAD, json(manifest("9.0", url, sha, fremd_)));
    route("gleich.semvora.test", PFAD, json(manifest("4.9", url, sha, key_)));
    route("macos.semvora.test", PFAD, json(manifest("9.0", url, sha, key_, "macos")));
    Manifest ohne = manifest("9.0", url, sha, key_);
    ohne.erase("signature");
    route("ohne.semvora.test", PFAD, json(ohne));
    // The empty digest is itself signed, so the signature holds and the missing digest is the only
    // reason to refuse.
    route("leer.semvora.test", PFAD, json(manifest("9.0", url, "", key_)));
    HttpAntwort riesig = json(manifest("9.0", url, sha, key_));
    // Trailing spaces are legal JSON and leave the signed fields alone, so nothing but the size of
    // the body can cause the refusal.
    riesig.koerper += std::string(1000001, ' ');
    route("riesig.semvora.test", PFAD, riesig);

    struct Fall {
        std::vector<std::string> hosts;
        std::optional<std::string> version;  // offered version, none: nothing offered
        // Means that a valid manifest was obtained, not that a host answered: the "macos" case
        // reaches its server and still expects false, while "gleich" expects true with nothing
        // offered.
        bool erreichbar;
        std::vector<std::string> gefragt;
    };
    const Fall faelle[] = {
        // the first base unreachable, the second serves a newer version
        {{"tot.semvora.test", "semvora.test"}, "4.10", true, {"semvora.test"}},
        // the first base's manifest is signed by another key: the second is asked
        {{"kaputt.semvora.test", "semvora.test"}, "4.10", true, {"kaputt.semvora.test", "semvora.test"}},
        // the installed version itself: nothing offered, no further base asked
        {{"gleich.semvora.test", "semvora.test"}, std::nullopt, true, {"gleich.semvora.test"}},
        // signed for another system, without signature, without digest, over a megabyte: refused
        {{"macos.semvora.test"}, std::nullopt, false, {"macos.semvora.test"}},
        {{"ohne.semvora.test"}, std::nullopt, false, {"ohne.semvora.test"}},
        {{"leer.semvora.test"}, std::nullopt, false, {"leer.semvora.test"}},
        {{"riesig.semvora.test"}, std::nullopt, false, {"riesig.semvora.test"}},
        {{"tot.semvora.test"}, std::nullopt, false, {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.hosts.front());
        // Drops the requests of the previous case, so gefragt() below lists only those of this
        // one.
        server_->vergessen();
        const Pruefung p = check_for_update("4.9", std::nullopt, quelle(f.hosts));
        EXPECT_EQ(p.erreichbar, f.erreichbar);
        // ASSERT, not EXPECT: the block below dereferences f.version and relies on both being
        // present or absent together.
        ASSERT_EQ(p.manifest.has_value(), f.version.has_value());
        if (p.manifest) {
            EXPECT_EQ((*p.manifest)["version"], *f.version);
            EXPECT_EQ((*p.manifest)["available"], true);
        }
        EXPECT_EQ(gefragt(), f.gefragt);
    }
    for (const HttpAnfrage& a : server_->anfragen()) EXPECT_EQ(a.user_agent, "Semvora-Updater");
}

TEST_F(Aktualisierung, OnlyTrustedHttpsIsRead) {
    route("semvora.test", PFAD, json(manifest("5.0", "https://dl.semvora.test/a.exe", std::string(64, 'a'), key_)));
    Quelle q = quelle({"semvora.test"});
    // The test CA is not in the system's store: the server is not trusted.
    q.ca_datei.clear();
    EXPECT_FALSE(check_for_update("4.0", std::nullopt, q).erreichbar);
    // Plain HTTP is never spoken: a plain server that would answer with a validly signed manifest
    // is never even connected to, the HTTP client refuses the scheme itself.
    KlartextServer klartext(manifest("5.0", "https://dl.semvora.test/a.exe", std::string(64, 'a'), key_).dump());
    // Rebuilt to get the CA file back. With only the base and the address entry then replaced, the
    // http scheme is what remains to cause the refusal.
    q = quelle({"semvora.test"});
    q.basen = {"http://semvora.test:" + std::to_string(klartext.port())};
    q.aufloesen = {"semvora.test:" + std::to_string(klartext.port()) + ":127.0.0.1"};
    EXPECT_FALSE(check_for_update("4.0", std::nullopt, q).erreichbar);
    EXPECT_EQ(klartext.verbindungen(), 0);
    // Covers the attempt without the CA file as well: the connection fails in the TLS handshake,
    // before a request is sent.
    EXPECT_TRUE(server_->anfragen().empty());
    // The counter-check: the same route with an unchanged source offers 5.0 over 4.0, so the
    // refusals above do not come from a faulty manifest.
    EXPECT_TRUE(check_for_update("4.0", std::nullopt, quelle({"semvora.test"})).manifest.has_value());
}

TEST(Aktualisierungsregeln, AllowedAddresses) {
    const std::vector<std::string> hosts = {"semvora.test", "www.semvora.test"};
    const std::pair<const char*, bool> faelle[] = {
        {"https://semvora.test/a.exe", true},
        {"https://SEMVORA.test:8443/a.exe", true},
        {"https://dl.semvora.test/a.exe", true},
        {"http://semvora.test/a.exe", false},
        {"ftp://semvora.test/a.exe", false},
        {"file:///semvora.test/a.exe", false},
        {"https://notsemvora.test/a.exe", false},
        {"https://semvora.test.evil.example/a.exe", false},
        {"https://semvora.test@evil.example/a.exe", false},
        {"https://evil.example/semvora.test", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [url, erlaubt] : faelle) EXPECT_EQ(_host_allowed(url, hosts), erlaubt) << url;

    Quelle q;
    q.basen = {"https://Semvora.test/", "https://www.semvora.test"};
    q.ersatzhosts = {"ersatz.test"};
    // Hosts come out in lower case, while version_urls keeps the spelling of the base and drops
    // its trailing slash so that no double slash arises. The fallback host is absent as long as a
    // base yields a host; the last check of this test shows it stepping in.
    EXPECT_EQ(erlaubte_hosts(q), hosts);
    EXPECT_EQ(version_urls(q), (std::vector<std::string>{"https://Semvora.test/semvora/update/latest.json",
                                                         "https://www.semvora.test/semvora/update/latest.json"}));
    EXPECT_EQ(appinstaller_url({{"appinstaller", " https://dl.semvora.test/x.appinstaller "}}, q),
              "https://dl.semvora.test/x.appinstaller");
    EXPECT_EQ(appinstaller_url({{"appinstaller", "https://evil.example/x.appinstaller"}}, q),
              "https://Semvora.test/semvora/Semvora.appinstaller");
    q.basen = {"kein Ort"};
    EXPECT_EQ(erlaubte_hosts(q), std::vector<std::string>{"ersatz.test"});
}

TEST(Aktualisierungsregeln, Versions) {
    // Parts compare as numbers, so 10 beats 9, "007" equals 7, and a missing part counts as 0.
    // They are held as digit strings, since the 30-digit pair would overflow a 64-bit integer. A
    // part keeps all its digits: "39-beta1" becomes 391, which is more than 390.
    const std::tuple<const char*, const char*, bool> faelle[] = {
        {"4.10", "4.9", true},      {"4.9", "4.10", false},   {"4.3.39", "4.3.39.0", false}, {"4.3", "4.3.0", false},
        {"4.3.39-beta1", "4.3.390", true}, {" 4.3.1 ", "4.3", true}, {"", "0", false}, {"x.y", "0.0.1", false},
        {"007.1", "7.0", true},     {"123456789012345678901234567890", "123456789012345678901234567889", true},
    };
    for (const auto& [a, b, neuer] : faelle) EXPECT_EQ(is_newer(a, b), neuer) << a << " vs " << b;
    EXPECT_EQ(_parse_version("4.3.39-beta1"), (std::vector<std::string>{"4", "3", "391"}));
    EXPECT_EQ(_parse_version(""), std::vector<std::string>{"0"});
    EXPECT_TRUE(hmac_compare("abc", "abc"));
    EXPECT_FALSE(hmac_compare("abc", "abd"));
    // A common prefix must not count as equal.
    EXPECT_FALSE(hmac_compare("abc", "abcd"));
}

TEST(Aktualisierungsregeln, EveryChangedSignedFieldIsRefused) {
    Schluessel k;
    const std::string url = "https://dl.semvora.test/a.exe", sha(64, 'b');
    Manifest m = {{"version", "5.0"}, {"url", url}, {"sha256", sha},
                  {"signature", k.signieren("5.0\n" + url + "\n" + sha + "\nwindows")}, {"extra", 1}};
    EXPECT_TRUE(_verify_manifest(m, k.hex(), "windows"));
    EXPECT_FALSE(_verify_manifest(m, k.hex(), "macos"));
    EXPECT_FALSE(_verify_manifest(m, Schluessel().hex(), "windows"));
    // Still 64 characters long, but the first two are not hex digits, so the length alone must not
    // be enough.
    EXPECT_FALSE(_verify_manifest(m, "zz" + k.hex().substr(2), "windows"));
    EXPECT_FALSE(_verify_manifest(m, "", "windows"));
    for (const char* feld : {"version", "url", "sha256"}) {
        // A fresh copy in each round, so exactly one field differs from the signed manifest.
        Manifest anders = m;
        anders[feld] = m[feld].get<std::string>() + " ";
        EXPECT_FALSE(_verify_manifest(anders, k.hex(), "windows")) << feld;
        // A number in place of a string has to yield false; an exception escaping from the check
        // would fail the test.
        anders[feld] = 5;
        EXPECT_FALSE(_verify_manifest(anders, k.hex(), "windows")) << feld;
    }
    // None of these can be a signature: four base64 characters carry at most 3 bytes, and Ed25519
    // needs 64.
    for (const char* sig : {"", "!!!", "AAAA", "a2V5"}) {
        Manifest anders = m;
        anders["signature"] = sig;
        EXPECT_FALSE(_verify_manifest(anders, k.hex(), "windows")) << sig;
    }
    // An array and a truncated text both become an empty object, so a caller gets an object
    // whatever arrives.
    EXPECT_EQ(manifest_lesen("[1]"), Manifest::object());
    EXPECT_EQ(manifest_lesen("{\"version\":"), Manifest::object());
    EXPECT_EQ(manifest_lesen("{\"version\":\"1\"}")["version"], "1");
}

TEST_F(Aktualisierung, DownloadIsCheckedKeptOnlyWhenWholeAndNamedByItsKind) {
    const std::string inhalt = "MZ installer bytes " + std::string(200000, 'x');
    const Quelle q = quelle({"semvora.test"});
    const std::string dl = "https://dl.semvora.test:" + std::to_string(server_->port());
    route("dl.semvora.test", "/setup.MSI?v=5", {.koerper = inhalt});
    fs::create_directories(q.download_ordner);
    // A leftover of another kind: the new file ends in .msi and would not overwrite it, so the
    // download has to remove it.
    quarvel::testing::write_file(q.download_ordner / "Semvora-Setup.exe", "old");

    std::vector<std::pair<std::int64_t, std::int64_t>> schritte;
    // The digest is given in upper case with spaces around it and must still match the lowercase
    // hex of the content.
    const auto pfad = download_installer(
        {{"url", dl + "/setup.MSI?v=5"}, {"sha256", "  " + gross(sha256_hex(inhalt)) + " "}},
        [&](std::int64_t gelesen, std::int64_t gesamt) { schritte.emplace_back(gelesen, gesamt); }, q);
    ASSERT_TRUE(pfad.has_value());
    EXPECT_EQ(*pfad, q.download_ordner / "Semvora-Setup.msi");
    EXPECT_EQ(quarvel::testing::read_file(*pfad), inhalt);
    EXPECT_FALSE(fs::exists(q.download_ordner / "Semvora-Setup.exe"));
    ASSERT_FALSE(schritte.empty());
    // The last progress report has read and total equal, here 200019 for both: 19 bytes of text
    // plus 200000 filler.
    EXPECT_EQ(schritte.back(), std::make_pair(static_cast<std::int64_t>(inhalt.size()), static_cast<std::int64_t>(inhalt.size())));

    // Also proves that a failed download clears the earlier one: Semvora-Setup.msi from the
    // successful call is still there when the next call begins.
    const auto leer = [&] { return fs::is_empty(q.download_ordner); };
    // A digest that does not match, or none at all: nothing kept.
    EXPECT_FALSE(download_installer({{"url", dl + "/setup.MSI?v=5"}, {"sha256", sha256_hex("other")}}, {}, q));
    EXPECT_TRUE(leer());
    EXPECT_FALSE(download_installer({{"url", dl + "/setup.MSI?v=5"}, {"sha256", ""}}, {}, q));
    EXPECT_TRUE(leer());
    // Addresses outside the allowed hosts or without https are never requested.
    server_->vergessen();
    for (const std::string& url : {"http://dl.semvora.test:" + std::to_string(server_->port()) + "/setup.MSI?v=5",
                                   "https://notsemvora.test:" + std::to_string(server_->port()) + "/setup.MSI?v=5"})
        EXPECT_FALSE(download_installer({{"url", url}, {"sha256", sha256_hex(inhalt)}}, {}, q)) << url;
    EXPECT_TRUE(server_->anfragen().empty());
}

TEST_F(Aktualisierung, OversizedDownloadsEndWithNothingLeft) {
    Quelle q = quelle({"semvora.test"});
    const std::string dl = "https://dl.semvora.test:" + std::to_string(server_->port());
    // 700 MiB announced: refused after the headers, before a byte is written.
    route("dl.semvora.test", "/gross.exe", {.koerper = "MZ", .angekuendigt = 700LL << 20});
    std::vector<std::int64_t> gelesen;
    const auto mit = [&](std::int64_t n, std::int64_t) { gelesen.push_back(n); };
    EXPECT_FALSE(download_installer({{"url", dl + "/gross.exe"}, {"sha256", std::string(64, 'a')}}, mit, q));
    EXPECT_TRUE(gelesen.empty());
    // is_empty throws for a path that does not exist, and this test never creates the folder. The
    // refused download must therefore have created it and left it empty.
    EXPECT_TRUE(fs::is_empty(q.download_ordner));
    // More than the limit without an announced length: aborted and deleted. (The limit is lowered
    // so the test sends 2 MiB instead of 600.)
    q.hoechstgroesse = 1 << 20;
    route("dl.semvora.test", "/strom.exe", {.koerper = "MZ", .ohne_laenge = true, .fuellung = 2 << 20});
    EXPECT_FALSE(download_installer({{"url", dl + "/strom.exe"}, {"sha256", std::string(64, 'a')}}, mit, q));
    // The list was still empty after the first download, so the entries come from this one and
    // show that the body was being read when the limit stopped it.
    EXPECT_FALSE(gelesen.empty());
    // The piece that crosses the limit of 1048576 bytes must not be reported as progress.
    EXPECT_LE(gelesen.back(), q.hoechstgroesse);
    EXPECT_TRUE(fs::is_empty(q.download_ordner));
    // Exactly the limit is accepted.
    const std::string genau(1 << 20, 'z');
    // Sent without a length, so the count of bytes received decides, not the header. It shows that
    // the limit itself is still allowed.
    route("dl.semvora.test", "/genau.exe", {.koerper = genau, .ohne_laenge = true});
    EXPECT_TRUE(download_installer({{"url", dl + "/genau.exe"}, {"sha256", sha256_hex(genau)}}, {}, q));
}

TEST(Aktualisierungsregeln, InstallerNames) {
    // The ending is taken from the path alone: query, fragment and host do not count, so
    // "?x=1.zip" and "h.zip" have no effect. Case is ignored, and an unknown or missing ending
    // becomes .exe.
    const std::pair<const char*, const char*> faelle[] = {
        {"https://h/a/setup.msi?x=1.zip", "Semvora-Setup.msi"}, {"https://h/Setup.EXE", "Semvora-Setup.exe"},
        {"https://h/a.msix", "Semvora-Setup.msix"}, {"https://h/a.appinstaller#f", "Semvora-Setup.appinstaller"},
        {"https://h/a.zip", "Semvora-Setup.zip"}, {"https://h/a.sh", "Semvora-Setup.exe"},
        {"https://h.zip/download", "Semvora-Setup.exe"},
    };
    for (const auto& [url, name] : faelle) EXPECT_EQ(installer_name(url), name) << url;
}

TEST(Aktualisierungsregeln, AnInstallerStartsOnlyWithATrustedSignatureOfThePublisher) {
    ScratchDir dir;
    const fs::path setup = dir / "Semvora-Setup.exe";
    quarvel::testing::write_file(setup, "MZ");
    std::vector<std::vector<std::string>> gestartet;
    // Builds an Installation with a fixed check result and signer. Both are captured by value
    // because the callbacks outlive this call. starten only records its arguments, so gestartet
    // shows whether and how a start was requested.
    const auto mit = [&](std::optional<long> ergebnis, std::string subject, bool windows = true) {
        Installation i;
        i.windows = windows;
        i.code_signatur = [ergebnis](const fs::path&) { return ergebnis; };
        i.signer_subject = [subject](const fs::path&) { return subject; };
        i.erwarteter_signer = "Beispiel Verlag GmbH";
        i.starten = [&](const fs::path&, const std::vector<std::string>& args) {
            gestartet.push_back(args);
            return true;
        };
        return i;
    };
    const std::string gut = "CN=BEISPIEL VERLAG GMBH, O=Beispiel Verlag GmbH, C=DE";
    EXPECT_TRUE(launch_installer_and_exit(setup, true, mit(0, gut)));
    EXPECT_TRUE(launch_installer_and_exit(setup, false, mit(0, gut)));
    // The second argument decides the switches: true passes the two silent ones, false passes
    // none.
    EXPECT_EQ(gestartet, (std::vector<std::vector<std::string>>{{"/VERYSILENT", "/NORESTART"}, {}}));
    gestartet.clear();
    // No code-signature check on this system, an untrusted signature, a failing check, another
    // signer, no expected signer, no file: never started.
    EXPECT_FALSE(launch_installer_and_exit(setup, true, mit(std::nullopt, gut, false)));
    EXPECT_FALSE(launch_installer_and_exit(setup, true, mit(0x800B0100L, gut)));
    Installation wirft = mit(0, gut);
    // A check that throws must end in a refusal and must not let the exception out of
    // launch_installer_and_exit.
    wirft.code_signatur = [](const fs::path&) -> std::optional<long> { throw std::runtime_error("kaputt"); };
    EXPECT_FALSE(launch_installer_and_exit(setup, true, wirft));
    EXPECT_FALSE(launch_installer_and_exit(setup, true, mit(0, "CN=Anderer Verlag GmbH")));
    EXPECT_FALSE(launch_installer_and_exit(setup, true, mit(0, "")));
    Installation ohne_erwartung = mit(0, gut);
    // With no expected signer set, even the subject accepted above must be refused.
    ohne_erwartung.erwarteter_signer.clear();
    EXPECT_FALSE(launch_installer_and_exit(setup, true, ohne_erwartung));
    EXPECT_FALSE(launch_installer_and_exit(dir / "fehlt.exe", true, mit(0, gut)));
    EXPECT_TRUE(gestartet.empty());
    // This system's own check: Linux has none, so nothing downloaded is started.
    if (!quarvel::IST_WINDOWS) {
        Installation echt = standard_installation();
        // Only the start is replaced. The platform's own checks stay in place, and nothing would
        // really run even if they let the file through.
        echt.starten = mit(0, gut).starten;
        EXPECT_FALSE(verify_installer_signature(setup, echt));
        EXPECT_FALSE(launch_installer_and_exit(setup, true, echt));
        EXPECT_TRUE(gestartet.empty());
    }
}
