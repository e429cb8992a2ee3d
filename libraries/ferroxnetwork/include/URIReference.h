#pragma once
// Resolving a URI reference (a redirect's Location) against the address it came from, as
// RFC 3986 section 5 does: "other.txt" from "/dir/x" is "/dir/other.txt"; "../", "./",
// "?query" and "//host/path" are resolved the same way; the fragment is dropped (it never
// goes to a server).
#include "text/URI.h"

// The address reference names when read at base. False (result cleared) when the address
// does not fit the parts of a URI or is refused by URI::Set.
bool ResolveURIReference(const URI& base, const char* reference, URI& result);
