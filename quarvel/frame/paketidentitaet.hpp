// The package identity Windows gives the running process: a classic installation has none, the
// store build and the web-site build each run as an MSIX package of their own name. Every
// function answers for a program that is not packaged off Windows, on Windows versions without
// package identity and on any failure; none raises and nothing is kept between calls.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

#ifndef SEMVORA_STORE_PAKETNAME
#define SEMVORA_STORE_PAKETNAME "Orsavik.Semvora"
#endif
// The package name of the store build (a build setting), compared without regard to case and
// surrounding blanks.
inline constexpr std::string_view STORE_PAKETNAME = SEMVORA_STORE_PAKETNAME;
inline constexpr long APPMODEL_ERROR_NO_PACKAGE = 15700;

bool is_packaged();
std::string paket_vollname();
std::string paket_familienname();
// The family name followed by "!Semvora"; "" without package identity.
std::string anwendungskennung();
// The full name up to its first "_"; "" without package identity.
std::string paketname();
bool is_store_package();
bool is_web_package();

// The rules behind the answers, over given names.
std::string paketname_aus(const std::string& vollname);
std::string anwendungskennung_aus(const std::string& familienname);
bool ist_store_paketname(const std::string& paketname, std::string_view store = STORE_PAKETNAME);

}  // namespace quarvel
