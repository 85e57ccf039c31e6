#pragma once
// Lines of "key value" (split at the first blank; the value may hold more).

using KeyValueFunc = bool (*)(void *data, const char *key, const char *value);

// Calls callback for every non-empty line; text is cut in place (line feeds
// and the first blank of each line become zeros). False at the first line
// without a blank or when callback answers false; the lines before it have
// been handed over already.
bool parseKeyValuePairs(char *text, KeyValueFunc callback, void *data);
