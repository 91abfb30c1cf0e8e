#pragma once

#include <QString>
#include <QStringList>

namespace owl {

// What the instruction screen needs to know to choose its lines.
struct InstructionChoice {
    int TaskType = 0;
    bool practice = false;
    bool progressive = false; // AutoAppearTimeSw
    bool random = false;      // RandomAppearSw
    bool kana = false;        // KanaMode
};

// The texts the subject reads, each in its normal and its kana form.
class StimulusTexts {
public:
    static QStringList instructionLines(const InstructionChoice& choice);
    static QString changeText(bool kana);
    static QString changeCountdown(int reverseWaitSeconds, bool kana);
    static QString runningBottomLine(bool kana);
    static QString waitingBottomLine();
    static QString outcomeText(int outcome, int errorKind);
    static QString reactionTimeText(int reactionTime);
    static QString scoreText(int correct, int presented);
};

} // namespace owl
