#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSoundEffect;
class QTemporaryFile;

namespace owl {

// Plays the program's wave files, one at a time: starting a sound stops the one still playing.
// Nothing waits for a sound to end (without a sound device the end is never signalled). A file that
// cannot be found plays the default sound instead: the folder's BEEP.WAV, or a short tone of our own.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(const QString& soundFolder, QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Plays soundFolder + name (found whatever the case of its letters); returns the file played,
    // which is the default sound when the named one does not exist.
    QString play(const QString& name);
    // The default system beep: the same short tone, on a channel of its own so it never cuts off a
    // spoken message; QApplication::beep() when even that cannot be had.
    void beep();
    void stop();
    // Gets the named sounds (and the beep) ready before a run, so playing one mid-run costs no loading.
    void preload(const QStringList& names);

    QString lastPlayed() const { return m_lastPlayed; }
    int beepCount() const { return m_beeps; }

    // The path of `name` in `folder`, matching the letters' case first exactly, then ignoring it;
    // empty when there is no such file.
    static QString findFile(const QString& folder, const QString& name);

private:
    QSoundEffect* effectFor(const QString& path);
    QString defaultSoundPath();

    QString m_folder;
    QHash<QString, QSoundEffect*> m_effects;
    QSoundEffect* m_current = nullptr;
    QSoundEffect* m_beep = nullptr;
    std::unique_ptr<QTemporaryFile> m_defaultSound;
    QString m_lastPlayed;
    int m_beeps = 0;
};

} // namespace owl
