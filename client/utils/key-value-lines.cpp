/*
 * Walks a buffer line by line and hands each line's two halves to a callback as pointers into that
 * buffer.
 */
#include "client/utils/key-value-lines.h"

#include <cstring>

bool parseKeyValuePairs(char *text, KeyValueFunc callback, void *data)
{
    char *line = text;
    while (true) {
        while (*line == '\n')
            ++line;
        if (*line == '\0')
            return true;
        char *end = strchr(line, '\n');
        char *next = end ? end + 1 : line + strlen(line);
        if (end)
            *end = '\0';
        // Searched after the line feed is zeroed, so a blank in a later line is not found.
        char *blank = strchr(line, ' ');
        if (!blank)
            return false;
        *blank = '\0';
        if (!callback(data, line, blank + 1))
            return false;
        line = next;
    }
}
