// Qt's own texts (standard buttons, file dialogs, context menus) in the language of the locale in
// use: the translations Qt ships (Debian's qt6-translations-l10n) for "pt-BR" or "en-US".
// GUI thread only.
#pragma once

#include "qt/keywords.h"

#include <QTranslator>
#include <memory>
#include <string_view>

namespace dlv::qt {

// Loads qtbase_<language> for `locale` ("pt-BR" reads qtbase_pt_BR) from Qt's translations folder,
// installs it on the application and makes the locale Qt's default. Returns the translator (the
// caller keeps it for as long as the texts are wanted; dropping it removes it), or null when Qt has
// no translation for the locale: Qt then speaks its own English.
std::unique_ptr<QTranslator> installQtTranslations(std::string_view locale);

}  // namespace dlv::qt
