#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace owl {

// One copy of the program per user and program folder. The first copy holds a lock (an flock on a
// file in a folder only the user can write: $XDG_RUNTIME_DIR, else a 0700 folder of the user's own)
// and listens on a local socket beside it; a later copy finds the lock taken, asks the first to come
// forward and gives up, before it reads or writes any file of the program. A lock that cannot be
// used is reported, so the examiner can choose, never a reason to leave without a word.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,      // the lock is ours; later copies will be brought here
        Second,     // another copy holds it and has been asked to come forward
        Unanswered, // another copy holds it but did not answer
        Unusable,   // no lock could be had (see problem())
    };

    // lockFolder: where the lock lives; empty for the user's own (see folderFor).
    explicit SingleInstance(const QString& programFolder, const QString& lockFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // A result file for the first copy to open when this copy is a later one (before claim()).
    void setFileToOpen(const QString& path) { m_fileToOpen = path; }

    Claim claim();
    // Why the lock could not be used, in Japanese; empty unless claim() gave Unusable or Unanswered.
    QString problem() const { return m_problem; }

    QString serverName() const { return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".sock"); }
    QString lockPath() const { return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock"); }

    static QString nameFor(const QString& programFolder);
    // The folder for the lock: $XDG_RUNTIME_DIR when it is the user's own folder that no one else may
    // enter, else $XDG_CACHE_HOME/owlwatch or ~/.cache/owlwatch, made 0700 if missing. Empty, with the
    // reason in *problem, when no such folder can be had.
    static QString folderFor(const char* runtimeDir, const char* cacheHome, const char* home,
                             QString* problem);

Q_SIGNALS:
    // A later copy has asked this one to come forward.
    void activationRequested();
    // A later copy has asked this one to open a result file.
    void openRequested(const QString& path);

private:
    bool askFirstCopy();
    void listen();
    void handleLine(const QByteArray& line);

    QString m_name;
    QString m_folder;
    QString m_problem;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
    QString m_fileToOpen;
};

} // namespace owl
