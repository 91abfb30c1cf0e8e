#pragma once

#include "images/bmp_encoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

namespace owl::test {

// The blank cell, the other figure and the target of the default set: what a run draws. A run does
// not start without them, so a test folder that starts runs needs them.
inline void writeRunFigures(const QString& programFolder)
{
    Image picture;
    picture.width = picture.height = 4;
    picture.rgb.assign(16, 0x123456);
    const std::vector<std::uint8_t> bmp = encodeBmp(picture, {}).bytes;
    QDir().mkpath(programFolder + QStringLiteral("/COND"));
    for (const char* name : {"COND/DEFAULT00.BMP", "COND/DEFAULT10.BMP", "COND/DEFAULT20.BMP"}) {
        QFile file(programFolder + QLatin1Char('/') + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<qint64>(bmp.size()));
    }
}

} // namespace owl::test
