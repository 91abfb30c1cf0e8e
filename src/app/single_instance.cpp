#include "app/single_instance.h"

#include "settings/atomic_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {

namespace {
constexpr int kConnectWaitMs = 300;
constexpr int kAskAttempts = 10;
const QByteArray kRaise("raise\n");
const QByteArray kOpen("open ");
constexpr qsizetype kMaxRequestBytes = 64 * 1024;

QString systemText(int error)
{
    return QString::fromStdString(japaneseErrorText(error));
}

// Empty when path is a folder of the effective user that no one else can write to or enter.
QString privateFolderProblem(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("%1 を開けません（%2）").arg(QString::fromLocal8Bit(path), systemText(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 はフォルダではありません").arg(QString::fromLocal8Bit(path));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 はほかのユーザーのフォルダです").arg(QString::fromLocal8Bit(path));
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("%1 はほかのユーザーも使えるフォルダです").arg(QString::fromLocal8Bit(path));
    return {};
}

// mkdir -p, the last folder with mode 0700; a folder already there is kept as it is.
void makeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    ::mkdir(path.constData(), 0700);
}

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, const QString& lockFolder, QObject* parent)
    : QObject(parent), m_name(nameFor(programFolder)), m_folder(lockFolder)
{
    if (m_folder.isEmpty())
        m_folder = folderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_CACHE_HOME"),
                             std::getenv("HOME"), &m_problem);
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::nameFor(const QString& programFolder)
{
    const QString folder = QDir(programFolder).absolutePath();
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("owlwatch-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(hash));
}

QString SingleInstance::folderFor(const char* runtimeDir, const char* cacheHome, const char* home,
                                  QString* problem)
{
    // As the XDG rules say, a relative path is ignored.
    if (runtimeDir && runtimeDir[0] == '/' && privateFolderProblem(runtimeDir).isEmpty())
        return QString::fromLocal8Bit(runtimeDir);
    QByteArray own;
    if (cacheHome && cacheHome[0] == '/')
        own = QByteArray(cacheHome) + "/owlwatch";
    else if (home && home[0] == '/')
        own = QByteArray(home) + "/.cache/owlwatch";
    if (own.isEmpty()) {
        *problem =
            QStringLiteral("ロックを置くフォルダがわかりません（XDG_RUNTIME_DIR も HOME もありません）");
        return {};
    }
    makeFolders(own);
    const QString why = privateFolderProblem(own);
    if (!why.isEmpty()) {
        *problem = why;
        return {};
    }
    return QString::fromLocal8Bit(own);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_folder.isEmpty())
        return Claim::Unusable; // m_problem says why
    const QByteArray path = QFile::encodeName(lockPath());
    // O_NOFOLLOW and the owner check: a lock put there by someone else is never used or followed.
    m_lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    QString why;
    if (m_lockFd < 0)
        why = systemText(errno);
    else if (::fstat(m_lockFd, &st) != 0)
        why = systemText(errno);
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("ふつうのファイルではありません");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("ほかのユーザーのファイルです");
    else if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(m_lockFd);
            m_lockFd = -1;
            if (askFirstCopy())
                return Claim::Second;
            m_problem = QStringLiteral("みみずくはすでに起動していますが、応答がありません");
            return Claim::Unanswered;
        }
        why = systemText(errno);
    }
    if (!why.isEmpty()) {
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        m_problem = QStringLiteral("起動の重複を防ぐロック %1 を使えません（%2）").arg(lockPath(), why);
        return Claim::Unusable;
    }
    // What the file held before (a crashed copy's number, anything) does not matter: flock decides.
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    if (::ftruncate(m_lockFd, 0) == 0 &&
        ::write(m_lockFd, pid.constData(), static_cast<size_t>(pid.size())) < 0) {
        // The number is only for people looking at the folder; the lock holds without it.
    }
    listen();
    return Claim::First;
}

void SingleInstance::listen()
{
    // The lock is ours, so a socket left by a copy that crashed is stale.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName()))
        return; // later copies then cannot bring this one forward, which is all that is lost
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // One request per line; the later copy disconnects when it has written them all.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxRequestBytes) {
                    socket->abort();
                    return;
                }
                for (qsizetype end; (end = buffer->indexOf('\n')) >= 0;) {
                    handleLine(buffer->left(end));
                    buffer->remove(0, end + 1);
                }
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void SingleInstance::handleLine(const QByteArray& line)
{
    if (line == kRaise.trimmed()) {
        Q_EMIT activationRequested();
    } else if (line.startsWith(kOpen)) {
        // Sent as an encoded file URL, so no name can break the line.
        const QUrl url = QUrl::fromEncoded(line.mid(kOpen.size()), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            Q_EMIT openRequested(url.toLocalFile());
    }
}

bool SingleInstance::askFirstCopy()
{
    // The first copy may be starting just now and not yet listening: try for a few seconds.
    for (int attempt = 0; attempt < kAskAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(kConnectWaitMs)) {
            QByteArray request = kRaise;
            if (!m_fileToOpen.isEmpty())
                request += kOpen + QUrl::fromLocalFile(m_fileToOpen).toEncoded() + '\n';
            socket.write(request);
            const bool reached = socket.waitForBytesWritten(kConnectWaitMs) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(kConnectWaitMs);
            return reached;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace owl
