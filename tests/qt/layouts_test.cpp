// The binding of a form to its layout: faults between the two are named, and a layout that has
// them is refused.
#include "qt/layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "qt/form_binder.h"
#include "qt_test_support.h"

namespace dlv::qt {
namespace {

// The form half of a deliberate mismatch whose other half is the layout frmDesencontro. Each of
// the three controls under panCab departs from the layout in its own way, and the layout adds
// edtSobra, which has no control here, so the pair gives four faults.
struct DriftedForm {
  forms::ScriptedDialogs dialogs;
  forms::Form form{dialogs, "frmDesencontro"};
  DriftedForm() {
    auto& cab = form.add<forms::Panel>("panCab");
    form.add<forms::Edit>("edtNome", &cab);    // drawn as a label
    form.add<forms::Edit>("edtFalta", &cab);   // has no widget
    form.add<forms::Button>("btnFora", &cab);  // its widget sits outside its panel
  }
};

TEST(Layouts, EveryFaultBetweenAFormAndItsLayoutIsNamed) {
  test::app();
  DriftedForm t;
  // Loaded directly and not through a FormBinder, which throws on such a layout before its faults
  // could be read one by one. No parent is passed, so the unique_ptr owns the widget tree.
  std::unique_ptr<QWidget> root(loadLayout(QStringLiteral("frmDesencontro"), nullptr, &t.form));
  std::vector<std::string> faults = layoutFaults(t.form, *root);
  // Sorted because the whole list is compared at once; the order in which the faults are found is
  // not part of what is tested.
  std::sort(faults.begin(), faults.end());
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "control 'edtFalta' has no widget",
                        "control 'edtNome' is drawn as QLabel, not as QLineEdit",
                        "widget 'btnFora' sits in 'frmDesencontro', its control in 'panCab'",
                        "widget 'edtSobra' (QLineEdit) names no control",
                    }));
}

TEST(Layouts, ABinderRefusesALayoutThatDoesNotFitItsForm) {
  test::app();
  DriftedForm t;
  try {
    FormBinder binder(t.form);
    // FAIL records the failure and returns without throwing, so the handler below cannot swallow
    // it.
    FAIL() << "the drifted layout was bound";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("Layout 'frmDesencontro' does not fit form 'frmDesencontro'"), std::string::npos)
        << text;
    EXPECT_NE(text.find("control 'edtFalta' has no widget"), std::string::npos) << text;
  }
}

TEST(Layouts, AMissingLayoutNamesTheFoldersSearched) {
  test::app();
  try {
    layoutFile(QStringLiteral("frmInexistente"));
    FAIL();
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("frmInexistente.ui"), std::string::npos) << text;
    EXPECT_NE(text.find("tests/qt/layouts"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace dlv::qt
