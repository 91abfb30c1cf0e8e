/*
 * Recognises a stored result by its leading bytes rather than its name, and uses that to pick the
 * type text of a file chooser entry.
 */
#include "app/result_file_type.h"

#include "results/result_file_format.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {

bool looksLikeResultFile(const QString& path)
{
    // O_NONBLOCK: a pipe named like a result file must not hold the chooser.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    char head[sizeof result_file::kMagic];
    // The order matters: only a regular file is read, and a file shorter than the magic fails the
    // length test before memcmp could look at unfilled bytes.
    const bool result = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                        std::memcmp(head, result_file::kMagic, sizeof head) == 0;
    ::close(fd);
    return result;
}

QString ResultFileIconProvider::type(const QFileInfo& info) const
{
    if (info.isFile() && looksLikeResultFile(info.filePath()))
        return QStringLiteral("検査結果ファイル");
    return QFileIconProvider::type(info);
}

} // namespace owl
