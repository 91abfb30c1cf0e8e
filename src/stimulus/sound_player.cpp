/*
 * Turns a sound name into a file path, the path into a cached sound effect, and starts that effect
 * without waiting for it. The named sounds share m_current, which is what stop() silences, while
 * the beep has an effect object of its own that stop() does not touch. Both fall back on
 * defaultSoundPath(), and on the application's beep when no file can be had. Calling preload()
 * first builds the effects that play() and beep() then find ready.
 */
#include "stimulus/sound_player.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>

#include <cmath>
#include <cstdint>

namespace owl {

namespace {

// A 120-ms 880-Hz tone as 16-bit mono PCM with a short fade, written once per program run.
QByteArray defaultToneWave()
{
    // 22050 samples a second for 120 ms give 2646 samples, or 5292 bytes of PCM.
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate * 120 / 1000;
    QByteArray pcm;
    pcm.reserve(kSamples * 2);
    for (int i = 0; i < kSamples; ++i) {
        // The volume rises over the first 200 samples (about 9 ms) and falls over the last 200,
        // because a tone cut off at full volume clicks. Sample 0 has factor 0, sample 100 has 0.5.
        const double fade = std::min(1.0, std::min(i, kSamples - i) / 200.0);
        const auto v = static_cast<std::int16_t>(12000.0 * fade * std::sin(2.0 * M_PI * 880.0 * i / kRate));
        pcm.append(static_cast<char>(v & 0xff));
        pcm.append(static_cast<char>((v >> 8) & 0xff));
    }
    // WAV numbers are stored low byte first, whatever the machine: 44100 (0xAC44) becomes 44 AC 00
    // 00.
    auto le32 = [](QByteArray& b, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.append(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    auto le16 = [](QByteArray& b, std::uint16_t v) {
        b.append(static_cast<char>(v & 0xff));
        b.append(static_cast<char>(v >> 8));
    };
    QByteArray wav("RIFF");
    // The RIFF size counts everything after these first eight bytes: 36 bytes of header and the
    // samples, here 36 + 5292 = 5328.
    le32(wav, static_cast<std::uint32_t>(36 + pcm.size()));
    wav.append("WAVEfmt ");
    le32(wav, 16);
    le16(wav, 1);
    le16(wav, 1);
    le32(wav, kRate);
    le32(wav, kRate * 2);
    le16(wav, 2);
    le16(wav, 16);
    wav.append("data");
    le32(wav, static_cast<std::uint32_t>(pcm.size()));
    wav.append(pcm);
    return wav;
}

} // namespace

SoundPlayer::SoundPlayer(const QString& soundFolder, QObject* parent) : QObject(parent), m_folder(soundFolder)
{
}

SoundPlayer::~SoundPlayer()
{
    // Deleting a sound effect makes Qt's sample cache wait for its loading thread, which can wait
    // for this thread in turn and hang the program at its end. The effects live as long as the
    // player, which lives as long as the program: they are left to the end of the process.
    for (QSoundEffect* effect : std::as_const(m_effects)) {
        effect->stop();
        // Without a parent the effect is not deleted by the QObject destructor along with the
        // player's children.
        effect->setParent(nullptr);
    }
    if (m_beep) {
        m_beep->stop();
        m_beep->setParent(nullptr);
    }
}

QString SoundPlayer::findFile(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // An empty name would otherwise give the path of the folder itself.
    if (name.isEmpty() || !dir.exists())
        return {};
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files);
    // Reached only without an exact match, so of "Beep.wav" and "BEEP.WAV" the one asked for wins.
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

QString SoundPlayer::defaultSoundPath()
{
    // The program folder's own beep when it has one, else a tone made here.
    if (const QString beep = findFile(m_folder, QStringLiteral("BEEP.WAV")); !beep.isEmpty())
        return beep;
    if (!m_defaultSound) {
        m_defaultSound = std::make_unique<QTemporaryFile>(
            QDir::temp().filePath(QStringLiteral("owlwatch-beep-XXXXXX.wav")));
        // The samples must be flushed, as the file is read back through its path. The object is
        // kept as a member because destroying it removes the file.
        if (!m_defaultSound->open() || m_defaultSound->write(defaultToneWave()) < 0 ||
            !m_defaultSound->flush()) {
            // Dropping the failed file lets the next call try again.
            m_defaultSound.reset();
            return {};
        }
    }
    return m_defaultSound->fileName();
}

QSoundEffect* SoundPlayer::effectFor(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    // The key is the path, so all names that fall back on the default sound share one effect.
    auto it = m_effects.find(path);
    if (it != m_effects.end())
        return it.value();
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(path));
    m_effects.insert(path, effect);
    return effect;
}

QString SoundPlayer::play(const QString& name)
{
    QString path = findFile(m_folder, name);
    if (path.isEmpty())
        path = defaultSoundPath();
    // Also clears m_current, so nothing is left current when the application's beep is used below.
    stop();
    m_lastPlayed = path;
    if (path.isEmpty()) {
        QApplication::beep();
        return {};
    }
    m_current = effectFor(path);
    if (m_current)
        m_current->play();
    return path;
}

void SoundPlayer::beep()
{
    // Counts requests, including those that end in the application's beep.
    ++m_beeps;
    if (!m_beep) {
        const QString path = defaultSoundPath();
        if (path.isEmpty()) {
            QApplication::beep();
            return;
        }
        m_beep = new QSoundEffect(this);
        m_beep->setSource(QUrl::fromLocalFile(path));
    }
    // A beep asked for while the last one still sounds starts again from its beginning.
    m_beep->stop();
    m_beep->play();
}

void SoundPlayer::preload(const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = findFile(m_folder, name);
        effectFor(path.isEmpty() ? defaultSoundPath() : path);
    }
    if (!m_beep) {
        const QString path = defaultSoundPath();
        if (!path.isEmpty()) {
            m_beep = new QSoundEffect(this);
            m_beep->setSource(QUrl::fromLocalFile(path));
        }
    }
}

void SoundPlayer::stop()
{
    if (m_current)
        m_current->stop();
    m_current = nullptr;
}

} // namespace owl
