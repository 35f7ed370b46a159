// For the preloaded shims: the C library's definition of a call, the next one after the shim's own.
// (A sanitizer runtime preloaded ahead of a shim intercepts the call first, then passes it on.)
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static void* nextDefinition(const char* shim, const char* name)
{
    void* found = dlsym(RTLD_NEXT, name);
    if (found == NULL) {
        fprintf(stderr, "%s: no %s to pass through to\n", shim, name);
        abort();
    }
    return found;
}
