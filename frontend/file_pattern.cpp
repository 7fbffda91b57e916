#include "frontend/file_pattern.h"

#include <QCollator>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace quillmark::frontend {

namespace {

// Only "*" and "?" are wildcards; everything else is matched literally.
QRegularExpression KeywordExpression(const QString &keyword) {
  QString pattern;
  for (QChar c : keyword) {
    if (c == u'*')
      pattern += QStringLiteral(".*");
    else if (c == u'?')
      pattern += u'.';
    else
      pattern += QRegularExpression::escape(QString(c));
  }
  return QRegularExpression(
      QRegularExpression::anchoredPattern(QStringLiteral(".*") + pattern + QStringLiteral(".*")),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

bool EndsWithNoCase(const QString &s, const QString &suffix) {
  return s.endsWith(suffix, Qt::CaseInsensitive);
}

} // namespace

QString FilterExtension(const QString &filterEntry) { return filterEntry.mid(1); }

bool MatchesFilePattern(const QString &fileName, const QString &keyword, const QString &extension) {
  QString stem;
  if (EndsWithNoCase(fileName, extension))
    stem = fileName.left(fileName.size() - extension.size());
  else if (extension.compare(QStringLiteral(".doc"), Qt::CaseInsensitive) == 0 &&
           EndsWithNoCase(fileName, QStringLiteral(".docx")))
    stem = fileName.left(fileName.size() - 5);
  else
    return false;
  return keyword.isEmpty() || KeywordExpression(keyword).match(stem).hasMatch();
}

QStringList ListMatchingFiles(const QString &folder, const QString &keyword,
                              const QString &extension) {
  QStringList names;
  const QDir dir(folder);
  if (!dir.exists())
    return names;
  for (const QString &name : dir.entryList(QDir::Files))
    if (MatchesFilePattern(name, keyword, extension))
      names << name;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  std::sort(names.begin(), names.end(),
            [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
  return names;
}

} // namespace quillmark::frontend
