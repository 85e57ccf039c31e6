#pragma once
// Edits of INI text (the GLib key-file format) that touch only the lines
// they must, so a hand-edited file keeps every other byte: its spacing
// around "=", its comments, its line ends. Group and key names are matched
// exactly as written; callers that match loosely look the spelling up first.
// The edits expect text that parses (check with drov_ini_parses first).
#include <glib.h>

#include <string>

// TRUE when the whole text parses as a key file; the reason otherwise.
gboolean drov_ini_parses(const std::string &text, GError **error);

// Sets key in group to value (escaped as the key-file format wants):
// replaces the value of each line of that key in the group, else adds a
// line after the group's last entry, else appends the group.
void drov_ini_set(std::string &text, const std::string &group, const std::string &key,
                  const std::string &value);
// Removes every line of key in group; FALSE when there was none.
gboolean drov_ini_remove_key(std::string &text, const std::string &group, const std::string &key);
// Removes every section of the group (its header and entries; comments
// that stand right above the next header stay with it); FALSE when none.
gboolean drov_ini_remove_group(std::string &text, const std::string &group);
