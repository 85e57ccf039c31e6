// zelvora-applet: the tray client. For now it only knows its version.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "zelvora-version.h"

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--version") == 0) {
            printf("zelvora-applet %s (Qt %s)\n", ZELVORA_VERSION, qVersion());
            return 0;
        }
    }
    fprintf(stderr, "usage: zelvora-applet --version\n");
    return 1;
}
