/*
 * Installs Qt's translations for a locale and reads the labels of standard buttons to see which
 * language is in use. The object returned by the install call keeps the translation alive, so its
 * scope decides when the labels change back.
 */
#include "qt/translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

#include "qt_test_support.h"

namespace dlv::qt {
namespace {

QString buttonText(QDialogButtonBox::StandardButton which) {
  // A new box for each call, so its label is made with the translator installed at that moment.
  QDialogButtonBox box(which);
  return box.button(which)->text().remove(QLatin1Char('&'));
}

TEST(QtTranslations, QtsOwnButtonsSpeakTheLanguageOfTheLocaleInUse) {
  test::app();
  {
    const auto translator = installQtTranslations("pt-BR");
    ASSERT_NE(translator, nullptr) << "qtbase_pt_BR.qm not found (Debian package qt6-translations-l10n)";
    EXPECT_EQ(buttonText(QDialogButtonBox::Cancel).toStdString(), "Cancelar");
    EXPECT_EQ(buttonText(QDialogButtonBox::Yes).toStdString(), "Sim");
    EXPECT_EQ(buttonText(QDialogButtonBox::No).toStdString(), "N\xC3\xA3o");
    EXPECT_EQ(QLocale().name().toStdString(), "pt_BR");
  }
  // Gone with its translator.
  EXPECT_EQ(buttonText(QDialogButtonBox::Cancel).toStdString(), "Cancel");
  // Held in a variable, so it lasts through both checks.
  const auto english = installQtTranslations("en-US");
  EXPECT_EQ(buttonText(QDialogButtonBox::Cancel).toStdString(), "Cancel");
  EXPECT_EQ(QLocale().name().toStdString(), "en_US");
}

}  // namespace
}  // namespace dlv::qt
