#pragma once

#include <QDialog>

namespace owl {

// The start-up (splash) boxes 504 and 505 and the about boxes 500 and 506: the program's title, its
// version and purpose lines between the two emblems. The template follows the edition (MeasType):
// 0 standard, 1 alertness; other editions have neither box.
class ProgramBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSplashStandard = 504;
    static constexpr int kSplashAlertness = 505;
    static constexpr int kAboutStandard = 500;
    static constexpr int kAboutAlertness = 506;

    // 0 when the edition has no such box.
    static int splashTemplate(int measType);
    static int aboutTemplate(int measType);

    // templateId: one of the four above.
    explicit ProgramBox(int templateId, QWidget* parent = nullptr);

    int templateId() const { return m_template; }
    bool isSplash() const;

    // A visible modeless splash box for the edition, deleted when it is closed; none for an edition
    // without one.
    static ProgramBox* showSplash(int measType, QWidget* owner);
    // The modal about box of the edition; nothing for an edition without one.
    static void runAbout(int measType, QWidget* owner);

    static QString programTitle(int templateId);
    static QString versionLine(int templateId);
    static QString purposeLine(int templateId); // empty when the box has none

private:
    int m_template;
};

} // namespace owl
