#pragma once
// Text helpers: encodings, checks, tokens, splitting and joining.
#include <glib.h>
#include <stddef.h>

// UTF-8 checked copies. The names remain from the wide-character design;
// on this system the operating system's strings are UTF-8 already.
// NULL (logged) for invalid UTF-8; NULL input gives NULL.
char *utf8_to_wchar(const char *src);
char *wchar_to_utf8(const char *src);

// In place: every byte where UTF-8 validation stops becomes '?'.
void utf8_replace_invalid(char *buf, size_t len);

// NFC form of valid UTF-8, NULL for invalid input.
char *drov_compose_utf8(const char *str);

// Between UTF-8 and the locale's character set; NULL on error.
char *drov_utf8_to_codepage(const char *str);
char *drov_codepage_to_utf8(const char *str);

// Copies at most size - 1 bytes and a NUL; returns strlen(src).
size_t drov_bounded_copy(char *dst, const char *src, size_t size);

gboolean drov_text_is_empty(const char *str);  // NULL or ""
gboolean drov_is_perm_text(const char *str);   // "r" or "rw"
gboolean drov_is_ip_literal(const char *str);  // IPv4 or IPv6 literal

// Re-entrant tokeniser (strtok_r contract).
char *drov_next_token(char *str, const char *separators, char **cursor);

// Split in place at c (or ' '); returns a g_free'd array of pointers into
// str and its count; NULL and 0 for NULL or "".
char **drov_split_at_char(char *str, char c, int *count);
char **drov_split_at_blanks(char *str, int *count);

// Join / copy / free arrays of n strings.
char *drov_join_strings(char **strs, int n, const char *separator);
char **drov_copy_string_array(char **strs, int n);
void drov_free_string_array(char **strs, int n);

// A key file's string value; NULL when missing or empty.
char *drov_config_file_value(GKeyFile *key_file, const char *group,
                             const char *key);

// Walk "key value" lines; the _until form stops when func returns FALSE.
// A line without a blank logs and ends the walk.
typedef gboolean (*DrovKeyValueFunc)(void *data, const char *key,
                                     const char *value);
void drov_walk_key_value_lines(const char *text, DrovKeyValueFunc func,
                               void *data);
void drov_walk_key_value_lines_until(const char *text, DrovKeyValueFunc func,
                                     void *data);
