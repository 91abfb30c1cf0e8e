#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class QWidget;

namespace owl {

class ColourLabel;

// The five fields of the stimulus window's status strip: three in the top line (title, score,
// reaction time), the outcome text beside them and the message line at the bottom. They exist in
// every run and take their texts whether or not they are shown.
class StatusStrip : public QObject {
    Q_OBJECT
public:
    enum Field { Title = 1150, Score = 1151, Outcome = 1152, Message = 1153, Reaction = 1154 };

    StatusStrip(QWidget* window, QSize screen, bool visible);

    // Strip height: the large font's character height plus 8.
    static int lineHeight();
    // Width unit: the large font's average character width plus 1.
    static int widthUnit();

    void setText(Field field, const QString& text);
    QString text(Field field) const;
    ColourLabel* label(Field field) const;

private:
    ColourLabel* m_title;
    ColourLabel* m_score;
    ColourLabel* m_reaction;
    ColourLabel* m_outcome;
    ColourLabel* m_message;
};

} // namespace owl
