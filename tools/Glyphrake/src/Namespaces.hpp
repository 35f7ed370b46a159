// The two XMP namespaces the report reads. The driver registers them with these prefixes before any
// document is read, so the toolkit names their properties with these prefixes whatever the document used.
#pragma once

// Font-identification records written by the maker's tools; readers of the report rely on this URI.
inline constexpr const char* kXMP_ORVELLA_TYPETRACE = "http://ns.orvella.com/meta/TypeTrace/";
inline constexpr const char* kXMP_TYPETRACE_SLUG = "OrvellaTypeTrace";

// The standard XMP Paged-Text namespace (preferred prefix "xmpTPg").
inline constexpr const char* kXMP_ADOBE_FONTDATA = "http://ns.adobe.com/xap/1.0/t/pg/";
