/*
 * Holds the program's one clipboard, created on first use.
 */
#include "client/ui/file-browser/entry-clipboard.h"

EntryClipboard &entryClipboard()
{
    static EntryClipboard clipboard;
    return clipboard;
}
