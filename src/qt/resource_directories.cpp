/*
 * Lists candidate folders in search order, without testing that they exist.
 */
#include "qt/resource_directories.h"

#include <QCoreApplication>

namespace dlv::qt {

QStringList resourceDirectories(const char* environmentVariable, const QString& subfolder,
                                const QStringList& builtIn) {
  QStringList dirs;
  const QString env = qEnvironmentVariable(environmentVariable);
  for (const QString& d : env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) dirs << d;
  // The program's folder is known only once the application object exists; without one this entry
  // is left out.
  if (QCoreApplication::instance())
    dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/dlv/") + subfolder;
  dirs << builtIn;
  return dirs;
}

}  // namespace dlv::qt
