#pragma once

#include <QObject>

#include <cstdint>

namespace owl {

// Keeps the screen saver and the display's power saving away while the program runs: through the
// desktop's org.freedesktop.ScreenSaver service where there is one, and by resetting the X server's
// idle time once a second. Where neither exists nothing happens.
class KeepAwake : public QObject {
    Q_OBJECT
public:
    explicit KeepAwake(QObject* parent = nullptr);
    ~KeepAwake() override;

    // Called once a second: takes the inhibition when it is not held yet (the service may appear
    // after the program has started); asks the service again only every so often.
    void poke();
    bool inhibited() const { return m_cookie != 0; }

private:
    void inhibit();
    void release();

    std::uint32_t m_cookie = 0;
    int m_secondsToRetry = 0;
};

} // namespace owl
