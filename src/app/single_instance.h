#pragma once

#include <QObject>
#include <QString>

#include <ctime>

class QLocalServer;
class QLocalSocket;

namespace owl {

// One copy of the program per program folder, whoever starts it and from whatever environment
// ($XDG_RUNTIME_DIR set or not, sudo, another login). The first copy holds an flock on the program
// folder itself (the folder whose files it writes: the portable folder, or the per-user folder of an
// installed copy), so the lock is one per folder and needs no file and no writable place; and it
// listens on an abstract local socket named after the folder's device and inode, which every copy
// finds whatever its environment. A later copy finds the lock taken, asks the first to come
// forward and gives up, before it reads or writes any file of the program. A lock that cannot be
// used, or a copy that does not answer, is reported so the examiner can choose, never a reason to
// leave without a word.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,      // the lock is ours; later copies will be brought here
        Second,     // another copy holds it and has been asked to come forward
        Unanswered, // another copy holds it but did not answer (or runs as another user)
        Unusable,   // no lock could be had (see problem())
    };

    explicit SingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // A result file for the first copy to open when this copy is a later one (before claim()).
    void setFileToOpen(const QString& path) { m_fileToOpen = path; }

    Claim claim();
    // Why the lock could not be used, in Japanese; empty unless claim() gave Unusable or Unanswered.
    QString problem() const { return m_problem; }
    // Whether claim() took the lock, and when (CLOCK_REALTIME, comparable with files' times).
    bool holdsLock() const { return m_lockFd >= 0; }
    const timespec& lockedAt() const { return m_lockedAt; }

    // The abstract socket's name (without the leading NUL); empty when the folder cannot be opened.
    QString serverName() const { return m_serverName; }

    // Earlier versions kept a lock file and a socket per program folder in $XDG_RUNTIME_DIR or
    // ~/.cache/owlwatch, for every folder ever used. Those of this user that no running copy holds
    // are removed from folder; returns the names removed.
    static QStringList removeEarlierLockFiles(const QString& folder);

Q_SIGNALS:
    // A later copy has asked this one to come forward.
    void activationRequested();
    // A later copy has asked this one to open a result file.
    void openRequested(const QString& path);

private:
    Claim askFirstCopy();
    void listen();
    void serve(QLocalSocket* socket);

    QString m_folder;
    QString m_serverName;
    QString m_problem;
    int m_folderFd = -1;
    int m_lockFd = -1;
    timespec m_lockedAt{};
    QLocalServer* m_server = nullptr;
    QString m_fileToOpen;
};

} // namespace owl
