#include "dialogs/typed_choice.h"

#include <QComboBox>
#include <QKeyEvent>

namespace owl {

TypedChoice::TypedChoice(QComboBox& box, std::function<QString(int index)> key)
    : QObject(&box), m_box(box), m_key(std::move(key))
{
    box.installEventFilter(this);
}

void TypedChoice::install(QComboBox& box, std::function<QString(int index)> key)
{
    new TypedChoice(box, std::move(key));
}

int TypedChoice::find(const QString& typed) const
{
    // "7" names 7 and 7.0; "7." names the first entry from 7.0 on; "7.5" names 7.5 alone.
    for (int i = 0; i < m_box.count(); ++i) {
        const QString key = m_key(i);
        if (key == typed || key.startsWith(typed + QLatin1Char('.')) ||
            (typed.endsWith(QLatin1Char('.')) && key.startsWith(typed)))
            return i;
    }
    return -1;
}

bool TypedChoice::take(const QString& character)
{
    int index = find(m_typed + character);
    if (index >= 0) {
        m_typed += character;
    } else {
        index = find(character);
        m_typed = index >= 0 ? character : QString();
    }
    if (index < 0)
        return false;
    if (index != m_box.currentIndex())
        m_box.setCurrentIndex(index);
    // As a choice made with the mouse: the dialog takes the value from this signal.
    Q_EMIT m_box.activated(index);
    return true;
}

bool TypedChoice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_box)
        return false;
    if (event->type() == QEvent::FocusOut) {
        m_typed.clear();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QString text = key->text();
    const bool number = text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.'));
    // A full-width digit from an input method counts as the digit.
    if (number && text.at(0).isDigit())
        text = QString::number(text.at(0).digitValue());
    if (!number || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Any other key (an arrow, a letter) starts the next number afresh.
        m_typed.clear();
        return false;
    }
    take(text);
    return true;
}

} // namespace owl
