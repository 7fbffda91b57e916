#pragma once
// The file list's pattern: "*" + keyword + "*" + the type's extension. The keyword
// may hold the wildcards "*" and "?"; letter case never matters, and the ".doc"
// type also lists ".docx" files (both are word-processor documents to the user).
#include <QString>
#include <QStringList>

namespace quillmark::frontend {

// The extension of a filter entry ("*.doc" gives ".doc").
QString FilterExtension(const QString &filterEntry);

// Whether a file name matches the keyword and the extension (".doc" or ".txt").
bool MatchesFilePattern(const QString &fileName, const QString &keyword, const QString &extension);

// The matching regular files of a folder, sorted by name without regard to case.
QStringList ListMatchingFiles(const QString &folder, const QString &keyword,
                              const QString &extension);

} // namespace quillmark::frontend
