#pragma once
// File types by extension: media type, icon type word and the embedded icon
// image the file views draw for a file or folder.
#include <QString>

// Media type of the name's extension (lower-cased), or "".
QString mimeTypeFromFileName(const QString &fileName);
// One of "pdf", "image", "text", "audio", "video", "ms_word", "ms_ppt",
// "ms_excel", "zip", or "" when the type has no icon of its own. Extensions
// the own table lacks, and its types that its rules give no family, take
// their family from the shared MIME database.
QString iconTypeFromFileName(const QString &fileName);
QString fileIconPath(const QString &fileName);
QString folderIconPath();
