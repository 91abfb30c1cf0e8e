#include "stimulus/sound_player.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace owl {
namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

TEST(SoundPlayer, FindsFilesWhateverTheirCaseAndFallsBackToTheDefaultSound)
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("startmsg1.wav")));
    SoundPlayer player(folder.path());
    EXPECT_EQ(player.play(QStringLiteral("STARTMSG1.WAV")), folder.filePath(QStringLiteral("startmsg1.wav")));

    // Missing: a tone of our own, written once.
    const QString tone = player.play(QStringLiteral("CHANGEMSG.WAV"));
    ASSERT_FALSE(tone.isEmpty());
    EXPECT_NE(tone, folder.filePath(QStringLiteral("CHANGEMSG.WAV")));
    EXPECT_GT(QFile(tone).size(), 1000);
    EXPECT_EQ(player.play(QStringLiteral("7.WAV")), tone);

    // With a BEEP.WAV in the folder, that is the default sound.
    touch(folder.filePath(QStringLiteral("BEEP.WAV")));
    EXPECT_EQ(player.play(QStringLiteral("7.WAV")), folder.filePath(QStringLiteral("BEEP.WAV")));
}

} // namespace
} // namespace owl
