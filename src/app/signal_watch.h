#pragma once

#include <QObject>

class QSocketNotifier;

namespace owl {

// Turns SIGTERM, SIGHUP and SIGINT (a shutdown, a logout, a closed terminal, Ctrl+C) into a signal
// on the UI thread, so the program can end a run as Esc does and then quit in its usual way. The
// handler only writes the number into a pipe, which is all a handler may safely do.
class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(QObject* parent = nullptr);
    ~SignalWatch() override; // the default handlers come back
    bool ok() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace owl
