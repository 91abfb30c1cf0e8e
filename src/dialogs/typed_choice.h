#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;

namespace owl {

// Lets a list of numbers be chosen by typing the number, however slowly it is typed: the digits
// (and a decimal point) build up as long as they still name an entry, and a digit that names none
// starts a new number. QComboBox's own search forgets what was typed after a fraction of a second,
// so "2" then "7" typed at an examiner's pace chose 2 and then 7, never 27.
class TypedChoice : public QObject {
public:
    // `key` gives the number an entry stands for, as it is typed ("27", "7.5").
    TypedChoice(QComboBox& box, std::function<QString(int index)> key);

    // Installs one on `box`; it lives as long as the box.
    static void install(QComboBox& box, std::function<QString(int index)> key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int find(const QString& typed) const;
    bool take(const QString& character);

    QComboBox& m_box;
    std::function<QString(int)> m_key;
    QString m_typed;
};

} // namespace owl
