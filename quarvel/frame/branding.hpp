// Everything that names the product and its publisher. Other code takes these values from here
// and hard-codes none of them. The publisher's identity and the web site's hosts are build
// configuration (quarvel/frame/branding.cmake).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quarvel/frame/branding_werte.hpp"

namespace quarvel {

// The asset file (logo, icon, font) shipped with the program: "quarvel/assets/<name>" beside the
// installed executable when it exists there, else the file in the source tree's asset folder.
// The path is returned whether or not the file exists.
std::filesystem::path asset_path(std::string_view filename);

// The link with "lang=<code>" added to its query, so the product site opens in the program's
// language: before a "#fragment", with "&" when a query is already there. Links outside
// WEBSITE_BASE and an empty language leave the link unchanged; the code is not checked.
std::string website_url(std::string_view url, std::string_view lang = "");

}  // namespace quarvel
