/* A host that opens libvelmor.so at run time (as script languages, plug-in
   hosts and foreign-function interfaces do) instead of linking it: the
   library must load so, which a thread-local variable of the initial-exec
   model anywhere in it would prevent (glibc keeps little static room for
   late-loaded libraries). Argument: the library's path. */

#include "nox_api.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef bool (*version_check)(const char*, size_t, nox_exception*);

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* const library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    version_check check = NULL;
    /* The ISO C way of reading a function pointer from dlsym's object. */
    void* const symbol = dlsym(library, "nox_api_is_valid_version_format");
    memcpy(&check, &symbol, sizeof check);
    if (check == NULL) {
        fprintf(stderr, "dlsym: %s\n", dlerror());
        return 1;
    }
    nox_exception error;
    memset(&error, 0, sizeof error);
    int failures = 0;
    if (!check("1.2.3", 5, &error) || error.code != 0) {
        fprintf(stderr, "\"1.2.3\" was not taken as a version\n");
        ++failures;
    }
    if (check("one", 3, &error)) {
        fprintf(stderr, "\"one\" was taken as a version\n");
        ++failures;
    }
    if (dlclose(library) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
