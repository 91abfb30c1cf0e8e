#pragma once

#include <QDialog>

namespace owl {

// Asked at start when the lock that keeps a second copy from running cannot be used: the examiner
// reads why and starts anyway (1) or quits (2). Closing the box quits.
class LockProblemDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStart = 1;
    static constexpr int kQuit = 2;

    // anotherCopy: a copy holds the lock but did not answer; quitting is then the default.
    LockProblemDialog(const QString& problem, bool anotherCopy, QWidget* parent = nullptr);

    static int run(const QString& problem, bool anotherCopy);

    void reject() override;
};

} // namespace owl
