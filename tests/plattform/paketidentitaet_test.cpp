#include "quarvel/frame/paketidentitaet.hpp"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(Paketidentitaet, KlassischeInstallation) {
    EXPECT_FALSE(is_packaged());
    EXPECT_EQ(paket_vollname(), "");
    EXPECT_EQ(paket_familienname(), "");
    EXPECT_EQ(anwendungskennung(), "");
    EXPECT_EQ(paketname(), "");
    EXPECT_FALSE(is_store_package());
    EXPECT_FALSE(is_web_package());
}

TEST(Paketidentitaet, RegelnUeberNamen) {
    EXPECT_EQ(paketname_aus("Orsavik.Semvora_4.3.39.0_x64__8wekyb3d8bbwe"), "Orsavik.Semvora");
    EXPECT_EQ(paketname_aus("NurName"), "NurName");
    EXPECT_EQ(paketname_aus(""), "");
    EXPECT_EQ(anwendungskennung_aus("Orsavik.Semvora_8wekyb3d8bbwe"), "Orsavik.Semvora_8wekyb3d8bbwe!Semvora");
    EXPECT_EQ(anwendungskennung_aus(""), "");
    EXPECT_TRUE(ist_store_paketname(" orsavik.SEMVORA ", "Orsavik.Semvora "));
    EXPECT_FALSE(ist_store_paketname("Orsavik.Semvora.Web", "Orsavik.Semvora"));
    EXPECT_FALSE(ist_store_paketname("", ""));
}

}  // namespace
}  // namespace quarvel
