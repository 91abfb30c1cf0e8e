/*
 * Lays out five labels on the stimulus window, four side by side along the top and one along the
 * bottom, and gives access to them by field. Widths are counted in characters of the large font,
 * so the layout follows the font. The labels are children of the window, which owns them, and the
 * strip keeps plain pointers for label(), through which setText() and text() go.
 */
#include "stimulus/status_strip.h"

#include "stimulus/stimulus_texts.h"
#include "wintools/colour_label.h"
#include "wintools/tool_fonts.h"

namespace owl {

namespace {

const QColor kRed(255, 0, 0);
const QColor kLightGreen(192, 220, 192);

ColourLabel* makeField(QWidget* window, int id, const QString& text, unsigned style, QRect place,
                       bool visible)
{
    // The object name is the field's number, so the title can be found as "1150".
    auto* label = new ColourLabel(text, style, window);
    label->setObjectName(QString::number(id));
    label->setFont(ToolFonts::font(ToolFonts::kFontLarge));
    label->setGeometry(place);
    // Keys and clicks must reach the window underneath, which handles the subject's presses.
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hiding explicitly keeps the label hidden when the window itself is shown later.
    label->setVisible(visible);
    return label;
}

} // namespace

int StatusStrip::lineHeight()
{
    return ToolFonts::charHeight(ToolFonts::kFontLarge) + 8;
}

int StatusStrip::widthUnit()
{
    return ToolFonts::averageCharWidth(ToolFonts::kFontLarge) + 1;
}

StatusStrip::StatusStrip(QWidget* window, QSize screen, bool visible) : QObject(window)
{
    const int h = lineHeight();
    const int w = widthUnit();
    const QString title = QStringLiteral(" Score Count");
    const QString score = QStringLiteral("   0/0  ");
    const QString reaction = StimulusTexts::reactionTimeText(0);

    // The title's 12 characters plus 1 make 13 units. With a unit of 10 pixels it covers columns 1
    // to 130, and right() + 2 starts the score at 132, one free column between them.
    const QRect titleRect(1, 1, static_cast<int>(title.size() + 1) * w, h);
    const QRect scoreRect(titleRect.right() + 2, 1, static_cast<int>(score.size() + 4) * w, h);
    const QRect reactionRect(scoreRect.right() + 2, 1, static_cast<int>(reaction.size() + 4) * w, h);
    const int outcomeLeft = reactionRect.right() + 2;
    // The outcome takes what is left, less one column at the right edge. On a screen too narrow
    // for the fields before it the width becomes 0, not negative.
    const QRect outcomeRect(outcomeLeft, 1, std::max(0, screen.width() - 1 - outcomeLeft), h);
    const QRect messageRect(1, screen.height() - h - 1, screen.width() - 2, h);

    m_title = makeField(window, Title, title, 0x193, titleRect, visible);
    m_score = makeField(window, Score, score, 0x1A3, scoreRect, visible);
    m_reaction = makeField(window, Reaction, reaction, 0x1A3, reactionRect, visible);
    m_outcome = makeField(window, Outcome, QString(), 0x1A1, outcomeRect, visible);
    m_message = makeField(window, Message, StimulusTexts::waitingBottomLine(), 0x1A1, messageRect, visible);
    for (ColourLabel* label : {m_outcome, m_message}) {
        label->setTextColour(kRed);
        label->setBackgroundColour(kLightGreen);
    }
}

ColourLabel* StatusStrip::label(Field field) const
{
    switch (field) {
    case Title:
        return m_title;
    case Score:
        return m_score;
    case Outcome:
        return m_outcome;
    case Message:
        return m_message;
    case Reaction:
        return m_reaction;
    }
    // Reached only by a value outside the enumeration; setText() then does nothing and text()
    // returns an empty string.
    return nullptr;
}

void StatusStrip::setText(Field field, const QString& text)
{
    // An unchanged text is not set again, which saves a repaint during the run.
    if (ColourLabel* l = label(field); l && l->text() != text)
        l->setText(text);
}

QString StatusStrip::text(Field field) const
{
    const ColourLabel* l = label(field);
    return l ? l->text() : QString();
}

} // namespace owl
