#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QUrl>

#include <memory>

#include <unistd.h>

namespace owl {

namespace {
constexpr int kConnectWaitMs = 300;
constexpr int kAskAttempts = 10;
const QByteArray kRaise("raise\n");
const QByteArray kOpen("open ");
constexpr qsizetype kMaxRequestBytes = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_name(nameFor(programFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameFor(const QString& programFolder)
{
    const QString folder = QDir(programFolder).absolutePath();
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("owlwatch-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

QString SingleInstance::lockPath() const
{
    return QDir::temp().filePath(m_name + QStringLiteral(".lock"));
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    m_lock->setStaleLockTime(0); // only a dead holder makes the lock stale, never its age
    if (!m_lock->tryLock(0)) {
        askFirstCopy();
        m_lock.reset();
        return false;
    }
    // The lock is ours, so a socket left by a copy that crashed is stale.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_name)) {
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
    return true;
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
        socket.connectToServer(m_name);
        if (socket.waitForConnected(kConnectWaitMs)) {
            QByteArray request = kRaise;
            if (!m_fileToOpen.isEmpty())
                request += kOpen + QUrl::fromLocalFile(m_fileToOpen).toEncoded() + '\n';
            socket.write(request);
            m_reached = socket.waitForBytesWritten(kConnectWaitMs) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(kConnectWaitMs);
            return m_reached;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace owl
