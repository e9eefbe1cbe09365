#include "quarvel/plattform/libreoffice_ipc.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "quarvel/plattform/regeln.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quarvel {
namespace {

// A socket bound at the path that nobody listens on any more, as a killed office leaves it.
void socket_anlegen(const fs::path& pfad) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    std::strncpy(adresse.sun_path, pfad.c_str(), sizeof adresse.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0) << pfad;
    ::close(fd);
}

TEST(LibreOfficeIpc, NameIsTheUnpaddedMd5OfTheOfficesOwnProfileUrl) {
    // Names real offices gave their pipes; the second digest holds a byte below 0x10, and its folder
    // name is one the office spells differently from a plain encoding of every special character.
    EXPECT_EQ(libreoffice_ipc_name("/tmp/lo-exp-17910/profile"), "SingleOfficeIPC_79352beef85dc12688684572721324d6");
    EXPECT_EQ(libreoffice_ipc_name("/tmp/tmp.eG9egxK3Un/Profil \u00e4+1"), "SingleOfficeIPC_9175b36ff6463a47113d11b2bd44e9c");
    EXPECT_EQ(libreoffice_ipc_pfad("/tmp/lo-exp-17910/profile"),
              fs::path("/tmp/OSL_PIPE_" + std::to_string(::getuid()) +
                       "_SingleOfficeIPC_79352beef85dc12688684572721324d6"));
}

TEST(LibreOfficeIpc, OnlyAnOwnSocketIsRemovedAndNoLinkFollowed) {
    testing::ScratchDir dir;
    socket_anlegen(dir / "sock");
    testing::write_file(dir / "datei", "x");
    fs::create_directory(dir / "ordner");
    socket_anlegen(dir / "ziel");
    fs::create_symlink(dir / "ziel", dir / "verweis");

    EXPECT_TRUE(eigenen_socket_entfernen(dir / "sock"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "sock")));
    EXPECT_FALSE(eigenen_socket_entfernen(dir / "sock"));
    for (const char* bleibt : {"datei", "ordner", "verweis"}) {
        EXPECT_FALSE(eigenen_socket_entfernen(dir / bleibt)) << bleibt;
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / bleibt))) << bleibt;
    }
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(dir / "ziel")));

    if (::geteuid() == 0) {
        socket_anlegen(dir / "fremd");
        ASSERT_EQ(::lchown((dir / "fremd").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(eigenen_socket_entfernen(dir / "fremd"));
        EXPECT_TRUE(fs::is_socket(fs::symlink_status(dir / "fremd")));
    }
}

// A real office on a profile whose folder name needs percent-encoding: its socket appears under
// the computed name, outlives the office when the office is killed, and is then removed.
TEST(LibreOfficeIpc, KilledOfficeLeavesTheComputedSocketWhichIsThenRemoved) {
    if (!testing::have_program("soffice")) GTEST_SKIP() << "soffice not installed; skipped";
    testing::ScratchDir dir;
    const fs::path profil_ordner = dir / "Profil \u00e4+1 (a;b)";
    const fs::path sock = libreoffice_ipc_pfad(profil_ordner);
    ASSERT_FALSE(fs::exists(fs::symlink_status(sock)));

    // The office idles headless with no document until it is killed, in a process group of its own.
    const std::string profil = "-env:UserInstallation=" + plattform_regeln::datei_uri(profil_ordner.string());
    const char* argv[] = {"soffice", profil.c_str(), "--headless", "--norestore", "--nologo", nullptr};
    const std::string home = "HOME=" + dir.path().string(), tmp = "TMPDIR=" + dir.path().string();
    std::vector<const char*> envp = {home.c_str(), tmp.c_str()};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int fehler = ::posix_spawnp(&pid, "soffice", nullptr, &attr, const_cast<char* const*>(argv),
                                const_cast<char* const*>(envp.data()));
    posix_spawnattr_destroy(&attr);
    ASSERT_EQ(fehler, 0) << std::strerror(fehler);

    bool erschienen = false;
    for (int i = 0; i < 3000 && !erschienen; ++i) {
        erschienen = fs::is_socket(fs::symlink_status(sock));
        if (!erschienen) std::this_thread::sleep_for(10ms);
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(erschienen) << "no socket at " << sock;

    EXPECT_TRUE(fs::is_socket(fs::symlink_status(sock)));
    EXPECT_TRUE(libreoffice_ipc_entfernen(profil_ordner));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sock)));
}

}  // namespace
}  // namespace quarvel
