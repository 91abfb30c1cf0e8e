#pragma once

#include "images/image.h"
#include "stimulus/stimulus_canvas.h"

#include <QImage>
#include <QString>

#include <array>
#include <string>

namespace owl {

// The image set in the screen's format, with the reason each empty slot is empty, so that a run is
// only started when every image its task draws is there.
class StimulusImages {
public:
    StimulusImages() { clear(); }
    // Decodes the set named by bmpPath (within the set's budget) and converts it for the screen.
    void load(const std::string& bmpPath);
    void clear();

    const std::array<QImage, StimulusCanvas::kSlots>& sources() const { return m_sources; }
    // Empty when every image the task draws is ready; else, in Japanese, the first file (by name) that is not
    // and why, e.g. "図形画像 FACE20.BMP を読めません: 空のファイルです".
    QString problemFor(int taskType) const;

    // The conversion for the screen; a null image when the memory for it cannot be had.
    static QImage toScreenImage(const Image& image);

private:
    std::array<QImage, StimulusCanvas::kSlots> m_sources;
    std::array<std::string, StimulusCanvas::kSlots> m_paths;
    std::array<std::string, StimulusCanvas::kSlots> m_reasons; // empty when the slot holds an image
};

} // namespace owl
