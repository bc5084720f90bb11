/*
 * Sets Qt's default locale and loads the matching translation.
 */
#include "qt/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace dlv::qt {

std::unique_ptr<QTranslator> installQtTranslations(std::string_view locale) {
  QString name = QString::fromUtf8(locale.data(), static_cast<qsizetype>(locale.size()));
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  // This happens before loading, so the default locale changes even when null is returned and
  // numbers and dates follow it.
  QLocale::setDefault(QLocale(name));
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

}  // namespace dlv::qt
