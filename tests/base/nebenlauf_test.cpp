#include "quarvel/base/nebenlauf.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "quarvel/base/error.hpp"

namespace quarvel {
namespace {

// Not derived from std::exception, as the engine's cancellation is not.
struct Abbruch {
    int stelle;
};

TEST(Nebenlauf, AnswersTheValueOrRethrowsWhatTheWorkThrewAsItWas) {
    Nebenlauf<std::string> wert([] { return std::string("fertig"); });
    EXPECT_EQ(wert.holen(), "fertig");

    Nebenlauf<int> fehler([]() -> int { throw Error("Teil fehlt"); });
    try {
        fehler.holen();
        FAIL() << "no exception";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Teil fehlt");
    }

    Nebenlauf<int> abbruch([]() -> int { throw Abbruch{7}; });
    try {
        abbruch.holen();
        FAIL() << "no exception";
    } catch (const Abbruch& a) {
        EXPECT_EQ(a.stelle, 7);
    }
}

// A caller that leaves without taking the answer (say, on a failure of its own) still waits for
// the work, so that nothing the work uses goes away under it.
TEST(Nebenlauf, AnUntakenAnswerIsWaitedFor) {
    std::atomic<bool> fertig{false};
    {
        Nebenlauf<int> lauf([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fertig = true;
            return 1;
        });
    }
    EXPECT_TRUE(fertig);
}

}  // namespace
}  // namespace quarvel
