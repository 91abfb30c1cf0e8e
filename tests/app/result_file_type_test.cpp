// The result file chooser names a result file by its first bytes, whatever its name.
#include "app/result_file_type.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace owl {
namespace {

// The type text the chooser shows for a result file; any other type means the file was not taken
// for one.
const QString kResultType = QStringLiteral("検査結果ファイル");

TEST(ResultFileType, KnownByItsFirstBytesWhateverItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The eight opening bytes followed by 64 zeros: enough to be recognised by, though not a
    // readable result.
    const QByteArray result = QByteArray("QOWLSDAT") + QByteArray(64, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        bool isResult;
    };
    // The name and the content are varied separately: right bytes under a foreign name count,
    // while a .owl name with other content does not. SHORT.OWL holds only the first five of the
    // eight bytes, and EMPTY.OWL none.
    const Case cases[] = {
        {"A.OWL", result, true},
        {"a.owl", result, true},
        {"renamed.bin", result, true},
        {"ontology.owl", "<?xml version=\"1.0\"?><rdf:RDF/>", false},
        {"SHORT.OWL", "QOWLS", false},
        {"EMPTY.OWL", {}, false},
    };
    ResultFileIconProvider provider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Opening the file already creates it, so for the empty case the result of the write does
        // not matter.
        ASSERT_TRUE(write(name, c.bytes) || c.bytes.isEmpty());
        EXPECT_EQ(looksLikeResultFile(dir.filePath(name)), c.isResult);
        EXPECT_EQ(provider.type(QFileInfo(dir.filePath(name))) == kResultType, c.isResult);
    }
    // A pipe or a folder named like a result file is neither read nor waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("PIPE.OWL"))).constData(), 0600), 0);
    // Nobody writes to the pipe, so an attempt to read it would block here.
    EXPECT_FALSE(looksLikeResultFile(dir.filePath(QStringLiteral("PIPE.OWL"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("DIR.OWL")));
    EXPECT_FALSE(looksLikeResultFile(dir.filePath(QStringLiteral("DIR.OWL"))));
    EXPECT_NE(provider.type(QFileInfo(dir.filePath(QStringLiteral("DIR.OWL")))), kResultType);
}

} // namespace
} // namespace owl
