/*
 * Builds the Japanese texts shown to the subject from a few flags and numbers. The functions keep
 * no state, so they can be called in any order. Whole screens come as a list with one entry per
 * line, which the canvas draws in that order, and the short ones go to the status strip.
 */
#include "stimulus/stimulus_texts.h"

namespace owl {

QStringList StimulusTexts::instructionLines(const InstructionChoice& c)
{
    QStringList lines;
    // The first line depends on the task type alone. The window draws these lines only for types 0
    // and 1, so the dashes are not seen there.
    if (c.TaskType == 0)
        lines << (c.kana ? QStringLiteral(
                               "このメガネミミズクがでてきたら,できるだけはやくスペースキーをおしてね.")
                         : QStringLiteral(
                               "このメガネミミズクが出てきたら,できるだけ早くスペースキーを押してね."));
    else if (c.TaskType == 1)
        lines << (c.kana ? QStringLiteral(
                               "このばしょにミミズクがでてきたら,できるだけはやくスペースキーをおしてね.")
                         : QStringLiteral(
                               "この場所にミミズクが出てきたら,できるだけ早くスペースキーを押してね."));
    else
        lines << QStringLiteral("---");

    // At most one line is added here, in the order practice, progressive, random: a practice run
    // that is also progressive gets only the practice line. With none of them set the screen has
    // two lines instead of three.
    if (c.practice)
        lines << (c.kana ? QStringLiteral("これは, れんしゅうです.  １ぷんでおわります.")
                         : QStringLiteral("これは練習です.  １分で終了します."));
    else if (c.progressive)
        lines << (c.kana ? QStringLiteral(
                               "とちゅうから だんだん むずかしくなるからね. がんばって１００てんとって..ね.")
                         : QStringLiteral(
                               "途中から だんだん むずかしくなるからね. がんばって１００点とって..ね."));
    else if (c.random)
        lines << (c.kana
                      ? QStringLiteral(
                            "みえるじかんがばらばらにへんかします.  みのがさないようにしてください.")
                      : QStringLiteral("見える時間がランダムに変化します.　見逃さないようにしてください."));

    lines << (c.kana ? QStringLiteral("はじめるには, スペースキーをおしてください.")
                     : QStringLiteral("始めるには, スペースキーを最初に押してください."));
    return lines;
}

QString StimulusTexts::changeText(bool kana)
{
    return kana
               ? QStringLiteral(
                     "つぎは、はんたいのこのミミズクがでてきたら,できるだけはやくスペースキーをおしてね.")
               : QStringLiteral("次は、反対にこのミミズクが出てきたら,できるだけ早くスペースキーを押してね.");
}

QString StimulusTexts::changeCountdown(int seconds, bool kana)
{
    // A wait of 5 gives "5秒後に自動的に始まります.".
    return (kana ? QStringLiteral("%1びょうたつと, じどうではじまります.")
                 : QStringLiteral("%1秒後に自動的に始まります."))
        .arg(seconds);
}

QString StimulusTexts::runningBottomLine(bool kana)
{
    return kana ? QStringLiteral("おわるには. ESCキーをおしてください.")
                : QStringLiteral("終了は、ESCキーを押して下さい.");
}

QString StimulusTexts::waitingBottomLine()
{
    return QStringLiteral("始めるには、スペースキーを押してください.  終了は、ESCキーを押して下さい.");
}

QString StimulusTexts::outcomeText(int outcome, int errorKind)
{
    if (outcome == 2)
        return QStringLiteral("あたり");
    // The error kind is read only for outcome 1, where 1 means a missed figure and any other value
    // a wrong press.
    if (outcome == 1)
        return errorKind == 1 ? QStringLiteral("はずれ（見逃し）") : QStringLiteral("はずれ（お手つき）");
    return QStringLiteral("---");
}

QString StimulusTexts::reactionTimeText(int reactionTime)
{
    // Zero stands for no reaction. Its ten-character text is also what the status strip measures
    // the field by, so changing its length changes the layout; 350 gives "350msec".
    return reactionTime != 0 ? QStringLiteral("%1msec").arg(reactionTime) : QStringLiteral("   ----   ");
}

QString StimulusTexts::scoreText(int correct, int presented)
{
    // Seven correct of ten gives "7/10".
    return QStringLiteral("%1/%2").arg(correct).arg(presented);
}

} // namespace owl
