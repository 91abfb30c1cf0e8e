#pragma once

#include "settings/app_state.h"
#include "settings/cp932.h"
#include "settings/profile_file.h"
#include "wintools/modal_runner.h"
#include "wintools/system_beep.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace owl::test {

// A state whose subject file lives in a fresh folder, and a counter for beeps.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        state.setProgramFolder(m_dir.path().toStdString());
        state.SubjectPath = m_dir.filePath("PATIENT.INF").toStdString();
        beeps = 0;
        SystemBeep::setHandler([this] { ++beeps; });
        ModalRunner::clearTestActions();
    }
    void TearDown() override
    {
        SystemBeep::setHandler({});
        ModalRunner::clearTestActions();
    }

    // Writes the subject file as UTF-8 text (ASCII and kana; the profile file converts to CP932).
    void writeSubjectFile(const std::string& text)
    {
        ProfileFile file(state.SubjectPath);
        file.setBytes(toCp932(text));
        ASSERT_TRUE(file.save().ok);
    }
    ProfileFile subjectFile() const
    {
        ProfileFile file(state.SubjectPath);
        file.load();
        return file;
    }
    static std::string toCp932(const std::string& utf8) { return utf8ToCp932(utf8).text; }

    AppState state;
    int beeps = 0;

private:
    QTemporaryDir m_dir;
};

// What a click in the drop-down list does: the selection changes and the box reports the choice.
inline void choose(QComboBox* box, int index)
{
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Types text as an input method delivers it (one commit per character), so non-ASCII text works and
// the field's validator sees every step.
inline void typeText(QWidget* widget, const QString& text)
{
    ASSERT_NE(widget, nullptr);
    for (QChar c : text) {
        QInputMethodEvent event;
        event.setCommitString(QString(c));
        QCoreApplication::sendEvent(widget, &event);
    }
}

// Shows the dialog and makes it the active window, so focus changes deliver their events as they do
// for a user (on a display without a window manager too).
inline bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

template <typename T> T* child(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline QStringList itemTexts(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace owl::test
