// Starting and stopping the XMP toolkit as both of Glyphrake's parsing processes use it.
#pragma once

// 0 once the toolkit runs with the report's namespaces registered, else the step that failed, 1 to 4:
// the toolkit, its file access, the maker's namespace, the paged-text namespace.
int StartToolkit();
void StopToolkit();
