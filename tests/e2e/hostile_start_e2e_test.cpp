// Starting the real program with hostile files in its folder: it comes up at once, tells the
// examiner, starts no run it cannot show and leaves the hostile files as they were.
#include "x_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <X11/keysym.h>

#include <functional>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owle2e {
namespace {

constexpr uid_t kOtherUid = 54321;
constexpr int kStartMs = 5000;

const std::string kSettings =
    "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\n[SYSTEM]\r\nRefCount=4\r\n"
    "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=2\r\nTotalTaskTime=600\r\n";

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool makeFifo(const QString& path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

std::string kindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    return S_ISDIR(st.st_mode) ? "directory" : "file";
}

// An RLE8 file of about 1 KB that declares 8192 × 8192 pixels.
QByteArray rleBomb()
{
    QByteArray b(14 + 40 + 1024, '\0');
    const auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, static_cast<quint32>(b.size()));
    put32(14, 40);
    put32(18, 8192);
    put32(22, 8192);
    b[26] = 1;
    b[28] = 8;
    put32(30, 1);
    b.append('\0').append('\1');
    put32(2, static_cast<quint32>(b.size()));
    return b;
}

// The status line's message field turns red for a warning: look for red along the bottom of the
// main window (at 0, 0 without a window manager).
bool warningShown(XSession& x)
{
    for (int column : {300, 500, 700, 900}) {
        const std::vector<std::uint32_t> pixels = x.column(column);
        for (std::size_t y = 600; y < pixels.size() && y < 800; ++y)
            if (pixels[y] == 0xff0000u)
                return true;
    }
    return false;
}

// The box that lists every problem found in the settings and subject files ("確認").
bool noticeShown(XSession& x)
{
    return x.windowTitles().contains(QStringLiteral("確認"));
}

// The examiner is told on the status line, or in the box over the main window.
bool examinerTold(XSession& x)
{
    return warningShown(x) || noticeShown(x);
}

// The box is window-modal: it goes with Enter (its OK button) before the menu takes keys again.
void dismissNotice(XSession& x)
{
    if (!noticeShown(x))
        return;
    EXPECT_TRUE(sendKeysTo(x, WindowMatch::titled(QStringLiteral("確認")), {XK_Return}));
    EXPECT_TRUE(waitFor([&] { return !noticeShown(x); }, kStepTimeoutMs));
}

bool gridShown(XSession& x)
{
    const std::uint32_t middle = x.pixel(x.width() / 4, x.height() * 3 / 4);
    return middle == ProgramFolderCopy::kBlank || middle == ProgramFolderCopy::kTarget ||
           middle == ProgramFolderCopy::kOther;
}

// Starts the program and waits for its first window; fails when that takes longer than kStartMs.
void expectPromptStart(XSession& x, qint64* ms)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitFor([&] { return x.mappedWindows() >= 1; }, kStartMs)) << "no window within 5 s";
    *ms = clock.elapsed();
}

TEST(HostileStartE2E, ABrokenImageSetStartsTellsAndStartsNoRun)
{
    struct Case {
        const char* name;
        std::function<bool(const ProgramFolderCopy&)> make;
        std::uint64_t addressSpace; // bytes, 0 for no limit
    };
    const auto image = [](const ProgramFolderCopy& f, const char* slot) {
        return f.path(QStringLiteral("COND/DEFAULT%1.BMP").arg(QLatin1String(slot)));
    };
    QByteArray noise(3000, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());
    const Case cases[] = {
        {"fifo target", [&](const ProgramFolderCopy& f) { return makeFifo(image(f, "20")); }, 0},
        {"empty blank", [&](const ProgramFolderCopy& f) { return writeBytes(image(f, "00"), {}); }, 0},
        {"truncated other",
         [&](const ProgramFolderCopy& f) {
             QFile file(image(f, "10"));
             return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
         },
         0},
        {"directory target",
         [&](const ProgramFolderCopy& f) {
             return QFile::remove(image(f, "20")) && QDir().mkdir(image(f, "20"));
         },
         0},
        {"random bytes target", [&](const ProgramFolderCopy& f) { return writeBytes(image(f, "20"), noise); },
         0},
        {"bomb set under a 6 GB address-space limit",
         [&](const ProgramFolderCopy& f) {
             for (int slot = 0; slot < 16; ++slot)
                 if (!writeBytes(
                         image(f, QString::asprintf("%d%d", slot / 4, slot % 4).toLatin1().constData()),
                         rleBomb()))
                     return false;
             return true;
         },
         std::uint64_t{6000000} * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSession x;
        ASSERT_TRUE(x.ok());
        ProgramFolderCopy folder(kSettings);
        ASSERT_TRUE(c.make(folder));
        // The subject file is a pipe as well: it must not hold up the start either.
        ASSERT_TRUE(makeFifo(folder.path(QStringLiteral("COND/PATIENT.INF"))));
        ProgramProcess program(folder, x, {}, c.addressSpace);
        qint64 startMs = 0;
        expectPromptStart(x, &startMs);
        std::printf("%s: first window after %lld ms\n", c.name, static_cast<long long>(startMs));
        EXPECT_TRUE(waitFor([&] { return examinerTold(x); }, kStepTimeoutMs)) << "the examiner is told";
        // The box that lists the problems (the subject file is a pipe) comes up over the main window.
        ASSERT_TRUE(waitForKeyboard(x, WindowMatch::titled(QStringLiteral("確認"))));
        dismissNotice(x);
        ASSERT_TRUE(openMenuItem(x, XK_p)); // practice
        // The menu opens again only once the practice command has been carried out, and only over the
        // main window: a run's window would have taken the keyboard.
        ASSERT_TRUE(openFileMenu(x)) << "no practice run";
        EXPECT_FALSE(gridShown(x)) << "no practice run";
        EXPECT_TRUE(warningShown(x));
        ASSERT_TRUE(chooseMenuItem(x, XK_s)); // test: refused before the subject dialog
        ASSERT_TRUE(openFileMenu(x)) << "the subject dialog would hold the keyboard";
        EXPECT_EQ(x.mappedWindows(), 2) << "the main window and its menu: no subject dialog, no stimulus window";
        EXPECT_TRUE(program.running()) << program.output().toStdString();

        ASSERT_TRUE(chooseMenuItem(x, XK_x));
        // The subject file, a pipe, cannot be saved: the examiner is told before the program ends.
        EXPECT_TRUE(sendKeysTo(x, WindowMatch::titled(QStringLiteral("設定を保存できません")), {XK_Return}));
        EXPECT_EQ(program.waitForExit(kStepTimeoutMs), 0);
        EXPECT_TRUE(folder.resultFiles().isEmpty());
        EXPECT_EQ(kindAt(folder.path(QStringLiteral("COND/PATIENT.INF"))), "fifo") << "left as it was";
    }
}

TEST(HostileStartE2E, PipedOrLinkedSettingsStartTellAndAreNeverReplaced)
{
    struct Case {
        const char* name;
        std::function<bool(const ProgramFolderCopy&, const QString& settings)> make;
        const char* after; // what stands at the settings path when the program has ended
    };
    const QByteArray secret = "root:$6$salt$hash:19000:0:99999:7:::\n";
    const Case cases[] = {
        {"fifo", [](const ProgramFolderCopy&, const QString& s) { return makeFifo(s); }, "fifo"},
        {"link to a fifo",
         [](const ProgramFolderCopy& f, const QString& s) {
             return makeFifo(f.path(QStringLiteral("pipe"))) && QFile::remove(s) &&
                    QFile::link(f.path(QStringLiteral("pipe")), s);
         },
         "link"},
        // The password-hash case: a root-only file of the user running the program (as root, root's).
        {"link to the user's own secret file",
         [&](const ProgramFolderCopy& f, const QString& s) {
             const QString target = f.root() + QStringLiteral("-shadow");
             return writeBytes(target, QByteArray(kSettings.data()) + secret) &&
                    ::chmod(QFile::encodeName(target).constData(), 0640) == 0 && QFile::remove(s) &&
                    QFile::link(target, s);
         },
         "link"},
        {"link to another user's file",
         [&](const ProgramFolderCopy& f, const QString& s) {
             const QString target = f.root() + QStringLiteral("-theirs");
             return writeBytes(target, QByteArray(kSettings.data())) &&
                    ::chown(QFile::encodeName(target).constData(), kOtherUid, kOtherUid) == 0 &&
                    QFile::remove(s) && QFile::link(target, s);
         },
         "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSession x;
        ASSERT_TRUE(x.ok());
        ProgramFolderCopy folder(kSettings);
        const QString settings = folder.path(QStringLiteral("COND/OWLSTEST.INI"));
        if (!c.make(folder, settings)) {
            std::printf("skipped (this user cannot make it): %s\n", c.name);
            continue;
        }
        const QString target = QFile::symLinkTarget(settings);
        const QByteArray before = target.isEmpty() || kindAt(target) != "file" ? QByteArray() : [&] {
            QFile file(target);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        {
            ProgramProcess program(folder, x);
            qint64 startMs = 0;
            expectPromptStart(x, &startMs);
            std::printf("%s: first window after %lld ms\n", c.name, static_cast<long long>(startMs));
            // The start has counted itself (RefCount) before its first window.
            EXPECT_TRUE(waitFor([&] { return examinerTold(x); }, kStepTimeoutMs))
                << "the examiner is told, after the splash";
            EXPECT_TRUE(program.running());
        }
        EXPECT_EQ(kindAt(settings), c.after);
        if (!before.isEmpty()) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before) << "the link's target is not written through";
            QFile::remove(target);
        }
        for (const QString& name : QDir(folder.path(QStringLiteral("COND"))).entryList(QDir::Files)) {
            QFile file(folder.path(QStringLiteral("COND/") + name));
            if (kindAt(file.fileName()) == "file" && file.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(file.readAll().contains("$6$"))
                    << name.toStdString() << ": a copy of the secret";
            }
        }
    }
}

TEST(HostileStartE2E, ALockHeldByACopyThatDoesNotAnswerAsksAndQuitsByDefault)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(kSettings);
    // The lock is the program folder's own: held here by something that never answers, as a copy
    // that hangs.
    const int held = ::open(QFile::encodeName(folder.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    ProgramProcess program(folder, x);
    qint64 startMs = 0;
    expectPromptStart(x, &startMs);
    std::printf("unanswered lock: the question after %lld ms\n", static_cast<long long>(startMs));
    const WindowMatch question = WindowMatch::titled(QStringLiteral("みみずくの起動"));
    ASSERT_TRUE(waitForKeyboard(x, question));
    EXPECT_TRUE(program.running()) << "not a silent exit";
    EXPECT_NE(folder.read(QStringLiteral("COND/OWLSTEST.INI")).find("RefCount=4"), std::string::npos)
        << "nothing is touched before the answer";

    ASSERT_TRUE(sendKeysTo(x, question, {XK_Return})); // the default: quit, since two copies would share the files
    EXPECT_EQ(program.waitForExit(kStepTimeoutMs), 0);
    EXPECT_NE(folder.read(QStringLiteral("COND/OWLSTEST.INI")).find("RefCount=4"), std::string::npos);
    ::close(held);
}

} // namespace
} // namespace owle2e
