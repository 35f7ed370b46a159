// What the toolkit may read for a document, decided from its path alone (nothing of the document is read):
// the document; an MPEG-2 file's side file of XMP; for a clip of a camera's folder layout, the layout's
// whole folder, where its handler reads the clip's other files. The layouts are recognised by the folder
// names the toolkit itself looks for.
#pragma once

#include <string>

#include "FileRules.hpp"

FileRules ReadScope(const std::string& documentPath);
