// Small tree helpers shared by the writers of the native Word road: new elements and attributes
// in the WordprocessingML namespace of the part being written (transitional or Strict), and the
// element groups the rebuild of a paragraph distinguishes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"

namespace quarvel::native {

inline constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view M = "http://schemas.openxmlformats.org/officeDocument/2006/math";
inline constexpr std::string_view M_STRICT = "http://purl.oclc.org/ooxml/officeDocument/math";

// The WordprocessingML namespace of the part that n belongs to: n's own or its nearest
// ancestor's in that namespace, else the transitional one.
std::string_view wns(const xml::Node& n);
// A new element of that local name as the last child of parent.
xml::Node neues_element(const xml::Node& parent, std::string_view local);
// A new element of that local name in the tree, right before anchor.
xml::Node neues_element_vor(const xml::Node& anchor, std::string_view local);
// Sets a w: attribute (n must be in the tree or carry the declaration).
void wattr(const xml::Node& n, std::string_view local, std::string_view value);
// Whether n is an element of the main namespace with one of these local names.
bool ist_eins(const xml::Node& n, std::initializer_list<std::string_view> locals);
// An element of the math namespace (either form) with that local name.
bool ist_m(const xml::Node& n, std::string_view local);
// Whether n is an mc:Fallback element.
bool ist_fallback(const xml::Node& n);
// A line break inside a paragraph: w:br or w:cr without a type or of the text-wrapping type.
bool zeilenumbruch(const xml::Node& k);
// Sets xml:space="preserve".
void bewahren(const xml::Node& t);
// Removes every child element of n with one of these local names.
void kinder_entfernen(const xml::Node& n, std::initializer_list<std::string_view> locals);

}  // namespace quarvel::native
