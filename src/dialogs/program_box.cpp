/*
 * Builds the splash and about boxes with one constructor, in which the template number decides the
 * window flags, border, texts, margins and button. showSplash() and runAbout() turn the edition
 * number into a template and stop when the result is 0. The splash is a heap object that is shown
 * without waiting for it, while the about box lives on the stack for the length of its modal run.
 * The static text functions need only the template number, so they work without a box.
 */
#include "dialogs/program_box.h"

#include "dialogs/program_emblem.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace owl {

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr int kEmblemSize = 64;

} // namespace

int ProgramBox::splashTemplate(int measType)
{
    return measType == 0 ? kSplashStandard : measType == 1 ? kSplashAlertness : 0;
}

int ProgramBox::aboutTemplate(int measType)
{
    return measType == 0 ? kAboutStandard : measType == 1 ? kAboutAlertness : 0;
}

// Reads m_template, which the constructor sets before its body runs, so the layout code there can
// rely on the answer.
bool ProgramBox::isSplash() const
{
    return m_template == kSplashStandard || m_template == kSplashAlertness;
}

QString ProgramBox::programTitle(int templateId)
{
    if (templateId == kSplashAlertness || templateId == kAboutAlertness)
        return q("みみずく検査専用フリープログラム（眠気・覚醒度版）");
    return q("みみずく検査専用フリープログラム");
}

// The alertness splash (505) has a fixed line; the alertness about box (506) shows the build's
// version like the two standard boxes.
QString ProgramBox::versionLine(int templateId)
{
    if (templateId == kSplashAlertness)
        return q("Version.  1.20  ( 2012/11/06 )");
    // The program's version, the one the manual and the package carry.
    return QStringLiteral("Version.  %1  ( %2 )")
        .arg(QStringLiteral(OWLWATCH_VERSION), QStringLiteral(OWLWATCH_VERSION_DATE));
}

QString ProgramBox::purposeLine(int templateId)
{
    switch (templateId) {
    case kSplashStandard:
        return q("基礎/臨床医学研究用");
    case kAboutStandard:
    case kAboutAlertness:
        return q("基礎医学研究用");
    // The alertness splash (505) ends here, and the constructor then adds no purpose label.
    default:
        return {};
    }
}

ProgramBox::ProgramBox(int templateId, QWidget* parent) : QDialog(parent), m_template(templateId)
{
    setObjectName(QString::number(templateId));
    setFont(ToolFonts::font(ToolFonts::kFontSmall));
    if (isSplash()) {
        // Above the main window, which a window manager would otherwise raise over it as it appears.
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    } else {
        setWindowTitle(q("みみずく検査専用フリープログラムについて"));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    }

    auto* frame = new QFrame(this);
    frame->setFrameShape(isSplash() ? QFrame::Box : QFrame::NoFrame);
    frame->setLineWidth(isSplash() ? 2 : 0);

    auto* title = new QLabel(programTitle(templateId), frame);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = ToolFonts::font(ToolFonts::kFontLarge);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(versionLine(templateId), frame);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);

    auto* lines = new QVBoxLayout;
    lines->addWidget(title);
    lines->addWidget(version);
    const QString purpose = purposeLine(templateId);
    if (!purpose.isEmpty()) {
        auto* label = new QLabel(purpose, frame);
        label->setObjectName(QStringLiteral("purpose"));
        label->setAlignment(Qt::AlignCenter);
        lines->addWidget(label);
    }

    // The layout belongs to the frame, not to the dialog, so emblems and texts stay inside the
    // border that the splash draws.
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(new ProgramEmblem(ProgramEmblem::kOwl, kEmblemSize, frame), 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    row->addWidget(new ProgramEmblem(ProgramEmblem::kLeaf, kEmblemSize, frame), 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    // The splash has no outer margin, so its border runs along the edge of the window.
    outer->setContentsMargins(isSplash() ? 0 : 11, isSplash() ? 0 : 11, isSplash() ? 0 : 11,
                              isSplash() ? 0 : 11);
    outer->addWidget(frame);
    if (!isSplash()) {
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("1"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { done(1); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addStretch();
        outer->addLayout(buttons);
    }
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

// The caller gets a plain pointer to a box that deletes itself on close, so the pointer must not
// be used after that. An owner also deletes the box with itself. Edition 2, for example, gives
// template 0 and so a null pointer, which callers have to expect.
ProgramBox* ProgramBox::showSplash(int measType, QWidget* owner)
{
    const int id = splashTemplate(measType);
    if (id == 0)
        return nullptr;
    auto* box = new ProgramBox(id, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    // Painted at once: the program goes on with its start-up before the event loop runs.
    box->repaint();
    return box;
}

// The result of the run is dropped: OK is the only button, so there is no choice to report.
void ProgramBox::runAbout(int measType, QWidget* owner)
{
    const int id = aboutTemplate(measType);
    if (id == 0)
        return;
    ProgramBox box(id, owner);
    ModalRunner::runAboutBox(box);
}

} // namespace owl
