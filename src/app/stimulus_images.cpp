/*
 * Loads an image set, converts each slot to Qt's screen format and remembers why a slot has no
 * image. Three arrays share one slot index, and an empty reason marks a usable image. load()
 * starts from clear(), so nothing of an earlier set survives, and problemFor() then reads the
 * reasons for the slots a task uses.
 */
#include "app/stimulus_images.h"

#include "images/image_set.h"

namespace owl {

QImage StimulusImages::toScreenImage(const Image& image)
{
    if (image.empty())
        return {};
    QImage out(image.width, image.height, QImage::Format_RGB32);
    if (out.isNull())
        return {}; // Qt could not allocate the pixels
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xff, so it is set whatever pixel() returns
        // there.
        for (int x = 0; x < image.width; ++x)
            line[x] = 0xff000000u | image.pixel(x, y);
    }
    return out;
}

void StimulusImages::load(const std::string& bmpPath)
{
    clear();
    ImageSet set;
    set.load(bmpPath);
    // The loop runs over ImageSet's slots but indexes arrays sized by StimulusCanvas, so the two
    // counts must agree.
    static_assert(ImageSet::kSlots == StimulusCanvas::kSlots);
    for (int i = 0; i < ImageSet::kSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        m_paths[slot] = set.slot(i).path;
        m_reasons[slot] = ImageSet::japaneseReason(set.slot(i));
        if (!m_reasons[slot].empty())
            continue;
        m_sources[slot] = toScreenImage(set.slot(i).bmp.image);
        if (m_sources[slot].isNull())
            m_reasons[slot] = "画面用の画像を作るメモリが足りません";
    }
}

void StimulusImages::clear()
{
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        m_sources[i] = QImage();
        m_paths[i].clear();
        m_reasons[i] = "読み込まれていません";
    }
}

QString StimulusImages::problemFor(int taskType) const
{
    for (int slot : ImageSet::slotsUsedBy(taskType)) {
        const auto i = static_cast<std::size_t>(slot);
        if (m_reasons[i].empty())
            continue;
        const char* role = slot == ImageSet::kBlank ? "空白画像" : "図形画像";
        // The file's name without its folder (that of BmpPath), so the reason still fits the status line.
        const std::string& path = m_paths[i];
        // For img/FACE20.BMP the slash is at 3, so the name starts at 4; a path without a slash is
        // used whole.
        const std::string name =
            path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        return QStringLiteral("%1 %2 を読めません: %3")
            .arg(QString::fromUtf8(role), QString::fromStdString(name), QString::fromStdString(m_reasons[i]));
    }
    return {};
}

} // namespace owl
