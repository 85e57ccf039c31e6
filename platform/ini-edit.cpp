/*
 * Edits key-file text by byte ranges. splitLines cuts the text into lines that carry their
 * offsets, kind and group; the set and remove functions scan these, collect Edit ranges and let
 * apply make the changes at the end. The text must not change while ranges are being collected, or
 * the offsets would no longer fit it.
 */
#include "platform/ini-edit.h"

#include <algorithm>
#include <vector>

namespace {

// One line of the text, read the way GLib's key-file parser reads it.
struct Line {
    enum Kind { Blank, Comment, Group, Entry };
    size_t begin = 0;
    size_t end = 0;         // end of the content, before "\r\n" or "\n"
    size_t next = 0;        // start of the following line
    size_t valueBegin = 0;  // entries: first byte of the value
    Kind kind = Blank;
    std::string name;       // group name or key
    std::string group;      // the group the line belongs to
};

// Replaces the bytes from begin up to, but not including, end. Equal offsets insert, and an empty
// text deletes.
struct Edit {
    size_t begin;
    size_t end;
    std::string text;
};

bool isSpace(char c)
{
    return g_ascii_isspace(c);
}

// Needs begin and end already set. For "Key = v" at offset 0 the "=" is at 4, the name is cut back
// to "Key" and valueBegin moves on to 6.
void classify(const std::string &text, Line &line)
{
    size_t p = line.begin;
    while (p < line.end && isSpace(text[p]))
        ++p;
    if (p == line.end) {
        line.kind = Line::Blank;
    } else if (text[p] == '#') {
        line.kind = Line::Comment;
    } else if (text[p] == '[') {
        // The last "]" closes the header, so "[a] " with a trailing space still gives "a".
        const size_t close = text.rfind(']', line.end - 1);
        line.kind = Line::Group;
        line.name = text.substr(p + 1, close > p ? close - p - 1 : 0);
    } else {
        const size_t eq = text.find('=', p);
        if (eq == std::string::npos || eq >= line.end)
            return;  // the text was checked to parse, so this does not happen
        size_t keyEnd = eq;
        while (keyEnd > p && isSpace(text[keyEnd - 1]))
            --keyEnd;
        line.kind = Line::Entry;
        line.name = text.substr(p, keyEnd - p);
        line.valueBegin = eq + 1;
        while (line.valueBegin < line.end && isSpace(text[line.valueBegin]))
            ++line.valueBegin;
    }
}

std::vector<Line> splitLines(const std::string &text)
{
    std::vector<Line> lines;
    std::string group;
    for (size_t pos = 0; pos < text.size();) {
        Line line;
        line.begin = pos;
        const size_t nl = text.find('\n', pos);
        line.next = nl == std::string::npos ? text.size() : nl + 1;
        line.end = nl == std::string::npos ? text.size() : nl;
        // The "\r" is kept out of the content, so replacing a value up to end leaves the line end
        // as it was.
        if (line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        classify(text, line);
        // The group changes before it is stored, so a header line belongs to the group it opens.
        if (line.kind == Line::Group)
            group = line.name;
        line.group = group;
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

std::string lineEnd(const std::string &text)
{
    // The first line end decides the style of added lines; text without one gets "\n".
    const size_t nl = text.find('\n');
    return nl != std::string::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

// The value as g_key_file_set_string writes it (escapes included).
std::string escaped(const std::string &value)
{
    GKeyFile *scratch = g_key_file_new();
    g_key_file_set_string(scratch, "g", "k", value.c_str());
    char *raw = g_key_file_get_value(scratch, "g", "k", nullptr);
    std::string result = raw ? raw : "";
    g_free(raw);
    g_key_file_unref(scratch);
    return result;
}

// Applied from the back, so earlier offsets stay valid.
void apply(std::string &text, std::vector<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin > b.begin; });
    for (const Edit &edit : edits)
        text.replace(edit.begin, edit.end - edit.begin, edit.text);
}

} // namespace

gboolean drov_ini_parses(const std::string &text, GError **error)
{
    GKeyFile *file = g_key_file_new();
    const gboolean ok = g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, error);
    g_key_file_unref(file);
    return ok;
}

void drov_ini_set(std::string &text, const std::string &group, const std::string &key, const std::string &value)
{
    const std::string eol = lineEnd(text);
    const std::string stored = escaped(value);
    const std::vector<Line> lines = splitLines(text);
    std::vector<Edit> edits;
    const Line *lastOfGroup = nullptr;
    for (const Line &line : lines) {
        // Blank and comment lines are passed over, so a new key lands right after the group's last
        // entry and not after the comments leading to the next header.
        if (line.group != group || (line.kind != Line::Group && line.kind != Line::Entry))
            continue;
        lastOfGroup = &line;
        // Repeated lines of the key are all changed, so the new value reads back whichever of them
        // the parser takes.
        if (line.kind == Line::Entry && line.name == key)
            edits.push_back({line.valueBegin, line.end, stored});
    }
    if (edits.empty() && lastOfGroup) {
        // A last line without its line end gets one first.
        const std::string before = lastOfGroup->next == lastOfGroup->end ? eol : std::string();
        // In "[g]\na=1", where the last line has no line end, next and end are both 7. Setting b
        // to 2 therefore inserts "\nb=2\n" there.
        edits.push_back({lastOfGroup->next, lastOfGroup->next, before + key + "=" + stored + eol});
    } else if (edits.empty()) {
        std::string tail;
        if (!text.empty() && text.back() != '\n')
            tail += eol;
        // This leaves a blank line before the new header, unless the text is empty or already ends
        // with a blank line.
        if (!lines.empty() && lines.back().kind != Line::Blank)
            tail += eol;
        tail += "[" + group + "]" + eol + key + "=" + stored + eol;
        edits.push_back({text.size(), text.size(), tail});
    }
    apply(text, edits);
}

gboolean drov_ini_remove_key(std::string &text, const std::string &group, const std::string &key)
{
    std::vector<Edit> edits;
    // The range runs to next, so the line end goes too and no blank line is left behind.
    for (const Line &line : splitLines(text))
        if (line.kind == Line::Entry && line.group == group && line.name == key)
            edits.push_back({line.begin, line.next, std::string()});
    apply(text, edits);
    return !edits.empty();
}

gboolean drov_ini_remove_group(std::string &text, const std::string &group)
{
    const std::vector<Line> lines = splitLines(text);
    std::vector<Edit> edits;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Group || lines[i].name != group)
            continue;
        size_t next = i + 1;
        while (next < lines.size() && lines[next].kind != Line::Group)
            ++next;
        // Comments directly above the next header are given back to it. With the lines [a], k=1, #
        // note, [b], next is 3 and stop falls to 2, so only the first two lines go. In the last
        // section there is no next header, and its comments go as well.
        size_t stop = next;
        if (next < lines.size())
            while (stop > i + 1 && lines[stop - 1].kind == Line::Comment)
                --stop;
        const size_t end = stop < lines.size() ? lines[stop].begin : text.size();
        edits.push_back({lines[i].begin, end, std::string()});
        // The loop's own increment then lands on the next header, which may open the same group
        // again.
        i = next - 1;
    }
    apply(text, edits);
    return !edits.empty();
}
