/*
 * Opens the program's dialogs one after another as test parameters, saves a picture of each and
 * checks its geometry. The fixture's state is filled first, then the parameter's factory builds
 * the dialog, and measuring starts once the window is exposed. The visible controls are gathered
 * into one flat list, which the glyph, clipping, overlap and tab order checks share. Positions are
 * converted to dialog coordinates, so controls in different containers can be compared.
 */
#include "dialogs/age_dialog.h"
#include "dialogs/lock_problem_dialog.h"
#include "dialogs/dialog_test_support.h"
#include "dialogs/program_box.h"
#include "dialogs/site_dialog.h"
#include "dialogs/subject_dialog.h"
#include "dialogs/support_info_dialog.h"
#include "wintools/colour_label.h"
#include "wintools/glyph_check.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace owl {
namespace {

// Holds a factory and not a finished dialog, because parameters are created before the fixture
// whose state the dialog needs.
struct Shown {
    QString name;
    std::function<std::unique_ptr<QDialog>(AppState&)> make;
};

// Plain containers are left out on purpose, as they would overlap the controls inside them. The
// emblem is matched by its class name, which needs no declaration of the type here.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const ColourLabel*>(w) || w->inherits("owl::ProgramEmblem");
}

// Visible controls of the dialog, without the parts of composite controls (a combo box's line edit).
std::vector<QWidget*> controls(QDialog& dialog)
{
    std::vector<QWidget*> list;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!w->isVisible() || !isControl(w))
            continue;
        // Climbs from the control towards the dialog. A combo box's line edit lies within the box,
        // so keeping it would be reported as an overlap.
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && p != &dialog; p = p->parentWidget())
            inside = inside || qobject_cast<QComboBox*>(p);
        if (!inside)
            list.push_back(w);
    }
    return list;
}

// A widget's own geometry is relative to its parent, so it cannot be compared across containers
// without this mapping.
QRect inDialog(QWidget* w, QDialog& dialog)
{
    return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
}

// A combo box gives its whole list, since an item that is not selected can lack glyphs too, and
// also its current text, which in an editable box need not be an item. Empty texts are dropped.
QStringList textsOf(QWidget* w)
{
    QStringList texts;
    if (auto* l = qobject_cast<QLabel*>(w))
        texts << l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        texts << b->text();
    else if (auto* c = qobject_cast<ColourLabel*>(w))
        texts << c->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        texts << e->text();
    else if (auto* box = qobject_cast<QComboBox*>(w))
        texts << test::itemTexts(box) << box->currentText();
    texts.removeAll(QString());
    return texts;
}

class DialogLayoutTest : public test::DialogFixture, public ::testing::WithParamInterface<Shown> {};

TEST_P(DialogLayoutTest, TextRendersNothingOverlapsAndTabOrderFollowsTheLayout)
{
    // The file and the state must be filled before the factory runs, so that the dialogs reading
    // them open with Japanese text to check.
    writeSubjectFile("[COMMENT1]\n0=前回より集中\n[HOSPITAL]\n0=みなみ病院\n");
    state.Subject.Comment[0] = "前回より集中";
    state.Subject.Hospital = "みなみ病院";
    state.MaskTopName = "PC01";
    std::unique_ptr<QDialog> dialog = GetParam().make(state);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

    const QString folder = QStringLiteral(OWLWATCH_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    // The parameter name serves as the file name, so names must differ or one picture would
    // replace another.
    EXPECT_TRUE(dialog->grab().save(folder + "/" + GetParam().name + ".png"));

    const std::vector<QWidget*> list = controls(*dialog);
    ASSERT_FALSE(list.empty());
    for (QWidget* w : list) {
        const QString name =
            w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
        for (const QString& text : textsOf(w)) {
            const test::GlyphReport report = test::glyphReport(text, w->font());
            EXPECT_EQ(report.missing, 0) << name.toStdString() << ": " << text.toStdString();
        }
        EXPECT_TRUE(dialog->rect().contains(inDialog(w, *dialog))) << name.toStdString() << " is cut off";
        // One-line texts fit their control.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().contains('\n')) {
            // Wrapped or multi-line labels are skipped, because the advance of the whole text says
            // nothing about the width of a single line.
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                << name.toStdString() << " cuts " << l->text().toStdString();
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << name.toStdString();
        }
    }
    // Starting j after i compares each pair once and no control with itself. Touching is allowed:
    // columns 0 to 9 and 10 to 19 share no pixel and do not intersect.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j)
            EXPECT_FALSE(inDialog(list[i], *dialog).intersects(inDialog(list[j], *dialog)))
                << list[i]->objectName().toStdString() << " overlaps " << list[j]->objectName().toStdString();

    // The focus chain visits the controls row by row, left to right within a row.
    std::vector<QWidget*> chain;
    QWidget* first = dialog->nextInFocusChain();
    // The focus chain is a ring, so the walk starts after the dialog and ends when it comes round
    // to it again.
    for (QWidget* w = first; w && w != dialog.get(); w = w->nextInFocusChain()) {
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && isControl(w) &&
            std::find(list.begin(), list.end(), w) != list.end())
            chain.push_back(w);
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const QRect a = inDialog(chain[i - 1], *dialog);
        const QRect b = inDialog(chain[i], *dialog);
        // The next control is in the same row if its centre lies within the height of the previous
        // one. With a from 10 to 33, a b centred at 20 must start further right, while a b with
        // its top at 40 is a new row and passes because 40 is below a's centre, 21.
        const bool sameRow = b.center().y() >= a.top() && b.center().y() <= a.bottom();
        const bool ok = sameRow ? b.left() > a.left() : b.top() > a.center().y();
        EXPECT_TRUE(ok) << chain[i - 1]->objectName().toStdString() << " then "
                        << chain[i]->objectName().toStdString();
    }
}

std::unique_ptr<QDialog> subject(AppState& s, bool kana)
{
    return std::make_unique<SubjectDialog>(s, kana);
}

// The last argument turns the parameter name into the test's suffix, so names must be unique and
// keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogLayoutTest,
    ::testing::Values(
        Shown{"PATIENTSETUP1", [](AppState& s) { return subject(s, false); }},
        Shown{"PATIENTSETUP2", [](AppState& s) { return subject(s, true); }},
        Shown{"AUTOAGESETUP1",
              [](AppState& s) {
                  return std::make_unique<AgeDialog>(s, false, CivilDate{2013, 4, 17});
              }},
        Shown{"AUTOAGESETUP2",
              [](AppState& s) {
                  // The switch is set before the dialog is built, so the year list is in its era
                  // form from the start.
                  s.BirthWarekiSw = 1;
                  return std::make_unique<AgeDialog>(s, true, CivilDate{2013, 4, 17});
              }},
        Shown{"BASEINFOSETUP", [](AppState& s) { return std::make_unique<SiteDialog>(s); }},
        Shown{"SPLASH504",
              [](AppState&) { return std::make_unique<ProgramBox>(ProgramBox::kSplashStandard); }},
        Shown{"SPLASH505",
              [](AppState&) { return std::make_unique<ProgramBox>(ProgramBox::kSplashAlertness); }},
        Shown{"ABOUT500", [](AppState&) { return std::make_unique<ProgramBox>(ProgramBox::kAboutStandard); }},
        Shown{"ABOUT506",
              [](AppState&) { return std::make_unique<ProgramBox>(ProgramBox::kAboutAlertness); }},
        Shown{"DIALOG112", [](AppState&) { return std::make_unique<SupportInfoDialog>(); }},
        Shown{"LOCKPROBLEM",
              [](AppState&) {
                  // A long path inside Japanese text puts the message's wrapping and the dialog's
                  // size to the test.
                  return std::make_unique<LockProblemDialog>(
                      QStringLiteral("起動の重複を防ぐロック /run/user/1000/owlwatch-1000-0123456789abcdef.lock "
                                     "を使えません（同じ名前のフォルダがあります）"),
                      false);
              }}),
    [](const ::testing::TestParamInfo<Shown>& info) { return info.param.name.toStdString(); });

} // namespace
} // namespace owl
