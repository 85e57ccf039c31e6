// zelvora-daemon: the sync engine. For now it only knows its version.
#include <cstdio>
#include <cstring>

#include "zelvora-version.h"

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-v") == 0 || strcmp(argv[i], "--version") == 0) {
            printf("zelvora-daemon %s\n", ZELVORA_VERSION);
            return 0;
        }
    }
    fprintf(stderr, "usage: zelvora-daemon --version\n");
    return 1;
}
