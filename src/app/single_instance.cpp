#include "app/single_instance.h"

#include "settings/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {

namespace {
constexpr int kConnectWaitMs = 300;
constexpr int kAnswerWaitMs = 2000;
constexpr int kAskAttempts = 10;
const QByteArray kRaise("raise");
const QByteArray kOpen("open ");
const QByteArray kEnd("end");
const QByteArray kDone("ok\n");
constexpr qsizetype kMaxRequestBytes = 64 * 1024;

QString systemText(int error)
{
    return QString::fromStdString(japaneseErrorText(error));
}

// The user at the other end of a local socket, or -1.
long long peerUid(qintptr fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}

// Requests are taken from this user and from root only: the socket's name is open to every user.
bool trustedPeer(long long uid)
{
    return uid >= 0 && (uid == ::geteuid() || uid == 0);
}

QString userName(long long uid)
{
    const passwd* entry = uid >= 0 ? ::getpwuid(static_cast<uid_t>(uid)) : nullptr;
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_folder(QDir(programFolder).absolutePath())
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_folder).constData(), &st) == 0)
        m_serverName = QStringLiteral("owlwatch-%1-%2")
                           .arg(static_cast<qulonglong>(st.st_dev), 0, 16)
                           .arg(static_cast<qulonglong>(st.st_ino), 0, 16);
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

SingleInstance::Claim SingleInstance::claim()
{
    const QByteArray path = QFile::encodeName(m_folder);
    // The folder itself is locked: its inode is the same for every user, environment and login,
    // and opening it needs neither a file of ours nor the right to write there.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString why;
    if (fd < 0) {
        why = systemText(errno);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return askFirstCopy();
        why = systemText(error);
    }
    if (!why.isEmpty()) {
        m_problem = QStringLiteral("起動の重複を防ぐため %1 をロックできません（%2）").arg(m_folder, why);
        return Claim::Unusable;
    }
    m_lockFd = fd;
    ::clock_gettime(CLOCK_REALTIME, &m_lockedAt);
    listen();
    return Claim::First;
}

void SingleInstance::listen()
{
    if (m_serverName.isEmpty())
        return;
    m_server = new QLocalServer(this);
    // An abstract name: no file to leave behind, and the same name in every environment.
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!m_server->listen(m_serverName))
        return; // later copies then cannot bring this one forward, which is all that is lost
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!trustedPeer(peerUid(socket->socketDescriptor()))) {
        socket->abort();
        return;
    }
    // One request per line, "end" last; the answer tells the later copy it was heard.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        for (qsizetype end; (end = buffer->indexOf('\n')) >= 0;) {
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            if (line == kRaise) {
                Q_EMIT activationRequested();
            } else if (line.startsWith(kOpen)) {
                // Sent as an encoded file URL, so no name can break the line.
                const QUrl url = QUrl::fromEncoded(line.mid(kOpen.size()), QUrl::StrictMode);
                if (url.isValid() && url.isLocalFile())
                    Q_EMIT openRequested(url.toLocalFile());
            } else if (line == kEnd) {
                socket->write(kDone);
                socket->flush();
            }
        }
    });
}

SingleInstance::Claim SingleInstance::askFirstCopy()
{
    // The first copy may be starting just now and not yet listening: try for a few seconds.
    for (int attempt = 0; attempt < kAskAttempts && !m_serverName.isEmpty(); ++attempt) {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(m_serverName);
        if (!socket.waitForConnected(kConnectWaitMs)) {
            QThread::msleep(100);
            continue;
        }
        // A copy of another user would not take the request (nor should it learn the file's name).
        const long long owner = peerUid(socket.socketDescriptor());
        if (owner != ::geteuid() && ::geteuid() != 0) {
            m_problem = QStringLiteral("みみずくはすでにほかのユーザー（%1）が %2 で起動しています")
                            .arg(userName(owner), m_folder);
            return Claim::Unanswered;
        }
        QByteArray request = kRaise + '\n';
        if (!m_fileToOpen.isEmpty())
            request += kOpen + QUrl::fromLocalFile(m_fileToOpen).toEncoded() + '\n';
        socket.write(request + kEnd + '\n');
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerWaitMs))
            answer += socket.readAll();
        socket.disconnectFromServer();
        if (answer == kDone)
            return Claim::Second;
        break; // heard but not answered: a copy of another user, or one that hangs
    }
    m_problem = QStringLiteral("みみずくはすでに %1 で起動していますが、応答がありません").arg(m_folder);
    return Claim::Unanswered;
}

QStringList SingleInstance::removeEarlierLockFiles(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    const QRegularExpression name(
        QStringLiteral("^owlwatch-%1-[0-9a-f]{16}\\.lock$").arg(static_cast<qulonglong>(::geteuid())));
    for (const QString& lock :
         dir.entryList({QStringLiteral("owlwatch-*.lock")}, QDir::Files | QDir::Hidden)) {
        if (!name.match(lock).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(lock));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0)
            continue;
        // Held: an earlier version is running on that folder now.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const QString socket = lock.chopped(5) + QStringLiteral(".sock");
            if (::unlink(path.constData()) == 0)
                removed << lock;
            struct stat sst {};
            const QByteArray socketPath = QFile::encodeName(dir.filePath(socket));
            if (::lstat(socketPath.constData(), &sst) == 0 && S_ISSOCK(sst.st_mode) &&
                sst.st_uid == ::geteuid() && ::unlink(socketPath.constData()) == 0)
                removed << socket;
        }
        ::close(fd);
    }
    return removed;
}

} // namespace owl
