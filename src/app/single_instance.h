#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace owl {

// One copy of the program per user and program folder. The first copy holds a lock and listens on a
// local socket; a later copy finds the lock taken, asks the first to come forward and gives up, before
// it reads or writes any file of the program.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // A result file for the first copy to open when this copy is a later one (before claim()).
    void setFileToOpen(const QString& path) { m_fileToOpen = path; }

    // True for the first copy, which from then on listens for later ones. A later copy gets false,
    // after it has asked the first one to come forward (and to open the file, if one was set).
    bool claim();
    // A later copy: whether the first one got the request.
    bool reachedFirstCopy() const { return m_reached; }

    // The socket name and lock path, from the user and the program folder.
    QString serverName() const { return m_name; }
    QString lockPath() const;

    static QString nameFor(const QString& programFolder);

Q_SIGNALS:
    // A later copy has asked this one to come forward.
    void activationRequested();
    // A later copy has asked this one to open a result file.
    void openRequested(const QString& path);

private:
    bool askFirstCopy();
    void handleLine(const QByteArray& line);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_fileToOpen;
    bool m_reached = false;
};

} // namespace owl
