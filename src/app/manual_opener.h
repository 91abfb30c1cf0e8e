#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace owl {

class ManualBrowser;

// Opens the manual: the PDF with the desktop's viewer when one is registered for it, else the
// manual's source inside the program, so help always shows something.
class ManualOpener {
public:
    enum class Result { Viewer, InProgram, Missing };

    explicit ManualOpener(QWidget* owner) : m_owner(owner) {}

    // pdf: the PDF, or empty when there is none; source: the manual's Markdown beside its pictures.
    Result open(const QString& pdf, const QString& source);

    // Whether a program is registered for PDF files (xdg-mime); replaceable for tests.
    static bool pdfViewerRegistered();
    static void setViewerCheckForTests(std::function<bool()> check);

    ManualBrowser* browser() const;

private:
    QWidget* m_owner;
    QPointer<ManualBrowser> m_browser;
};

} // namespace owl
