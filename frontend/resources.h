#pragma once
// The files that come with the program (the help page, the icon, the font aliases,
// the demonstration document): beside the executable in a build or portable copy,
// else under <exe dir>/../share/quillmark in an installed one.
#include <QString>

namespace quillmark::frontend {

// The path of a resource (a path relative to the resource folder), or empty.
QString FindResource(const QString &relative, const QString &programFolder);

// Adds the fontconfig rules of file to this process's font configuration, so the
// font-list names (宋体, 黑体, ...) show in installed faces; the user's own
// configuration is not touched. Call before the first font is used. False when the
// file cannot be loaded.
bool LoadFontAliases(const QString &file);

} // namespace quillmark::frontend
