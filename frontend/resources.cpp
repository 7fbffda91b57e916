/*
 * Locates the program's packaged files, trying the program folder first and then the share folder
 * above it, and adds a fontconfig rules file to this process's current font configuration.
 */
#include "frontend/resources.h"

#include <QFileInfo>

#include <fontconfig/fontconfig.h>

namespace quillmark::frontend {

QString FindResource(const QString &relative, const QString &programFolder) {
  for (const QString &candidate :
       {programFolder + u'/' + relative,
        programFolder + QStringLiteral("/../share/quillmark/") + relative}) {
    const QFileInfo info(candidate);
    // A directory of that name does not count; the first regular file found is returned with links
    // and dot segments resolved.
    if (info.isFile())
      return info.canonicalFilePath();
  }
  return {};
}

bool LoadFontAliases(const QString &file) {
  if (file.isEmpty() || !QFileInfo(file).isFile())
    return false;
  if (!FcInit())
    return false;
  FcConfig *config = FcConfigGetCurrent();
  const QByteArray path = QFile::encodeName(file);
  return config && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(path.constData()),
                                        FcTrue) == FcTrue;
}

} // namespace quillmark::frontend
