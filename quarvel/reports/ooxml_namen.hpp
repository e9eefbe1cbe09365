// Namespace URIs of the package parts the report writers emit.
#pragma once

#include <string_view>

namespace quarvel::reports::ooxml {

// Readers match these names character for character, so one changed letter turns known elements
// into unknown ones. document_xml binds W, R and WP to the prefixes w, r and wp on the root
// element.
inline constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view PACKAGE_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace quarvel::reports::ooxml
