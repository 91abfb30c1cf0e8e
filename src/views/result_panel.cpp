/*
 * Builds the result panel from child labels placed in dialog units and fills them from the session
 * record. The constructor measures the font first, since every position depends on it, then
 * creates the fields and the table and ends with a layout and a refresh. From then on refresh() is
 * the path for data: it summarises the minutes, has resultPanelTexts() turn the record into
 * strings, writes these to the fields by id, and lastly brings the timing notice and the table up
 * to date. A resize moves only the table and the notice.
 */
#include "views/result_panel.h"

#include "results/result_panel_texts.h"
#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "results/statistics.h"
#include "session/session_record.h"
#include "settings/app_state.h"
#include "views/result_table.h"
#include "views/view_context.h"
#include "wintools/colour_label.h"
#include "wintools/tool_fonts.h"

#include <QFontMetrics>
#include <QPainter>

namespace owl {

namespace {

// Style bits of the text fields: the figures are centred, the range, task and condition lines not.
constexpr unsigned kLineStyle = 0x1A1;
constexpr unsigned kFigureStyle = 0x1A3;
constexpr unsigned kHeadingStyle =
    ColourLabel::kSingleLine | ColourLabel::kCentre | ColourLabel::kSunken | ColourLabel::kNoPrefix;
constexpr unsigned kStaticStyle = ColourLabel::kNoPrefix;

// The template's font: 13 points, or 11 in the small template, in the Japanese face of the shared
// fonts, sized in pixels for a 96-dpi screen so the layout is the same everywhere.
QFont templateFont(ResultPanel::Template t)
{
    QFont f(ToolFonts::japaneseFamily());
    // 13 points at 96 dpi are 13 * 96 / 72 = 17.3 pixels and 11 points are 14.7, hence 17 and 15.
    f.setPixelSize(t == ResultPanel::Template::Small ? 15 : 17);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace

ResultPanel::Template ResultPanel::templateForScreenHeight(int screenHeight)
{
    return screenHeight < 1024 ? Template::Small : Template::Normal;
}

ResultPanel::ResultPanel(ViewContext* context, Template layout, QWidget* parent)
    : QFrame(parent), m_context(context), m_template(layout)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFont(templateFont(layout));
    const QFontMetrics metrics(font());
    // Dialog base units as the dialog manager takes them from a font.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average letter width: 52 letters divided by 26 give twice the average, and the 1 added
    // before halving rounds it up. An advance of 494 gives 19, then (19 + 1) / 2 = 10.
    // dialogRect() needs both units, so they are set before the first addField().
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseY = metrics.height();

    const bool small = layout == Template::Small;
    addField(kTitle, kHeadingStyle, 1, 0, 207, 11);
    addLabel(QStringLiteral("集計区間"), 3, small ? 14 : 13, small ? 35 : 34, 8);
    addField(kRange, kLineStyle, small ? 40 : 38, 12, small ? 51 : 53, 11);
    addField(kTaskName, kLineStyle, small ? 92 : 93, 12, small ? 114 : 113, 11);
    addField(kCondition, kLineStyle, 1, 24, 205, 11);
    // Kept without the frame offset; paintEvent() adds it.
    m_figureFrame = dialogRect(1, 36, 206, 59);
    addLabel(QStringLiteral("正答率(%)"), 4, 40, 69, 8);
    addField(kCorrectRate, kFigureStyle, 74, 38, 28, 12);
    addLabel(QStringLiteral("正答率ばらつき(%)"), 4, 54, 68, 8);
    addField(kCorrectRateSd, kFigureStyle, 74, 52, 28, 12);
    addLabel(QStringLiteral("平均反応時間(ms)"), 4, 68, 66, 8);
    addField(kRtMean, kFigureStyle, 74, 66, 28, 12);
    addLabel(QStringLiteral("反応ばらつき(ms)"), 4, 82, 64, 8);
    addField(kRtSd, kFigureStyle, 74, 80, 28, 12);
    addLabel(QStringLiteral("見逃し(OE)"), 116, 40, 55, 8);
    addField(kOeRate, kFigureStyle, 174, 38, 29, 12);
    addLabel(QStringLiteral("お手つき(CE)"), 116, 54, 54, 8);
    addField(kCeRate, kFigureStyle, 174, 52, 29, 12);
    addLabel(QStringLiteral("総合エラー率"), 117, 68, 54, 8);
    addField(kTotalError, kFigureStyle, 174, 66, 29, 12);
    addLabel(QStringLiteral("反応変動率(CV)"), 116, 82, 56, 8);
    addField(kCv, kFigureStyle, 174, 80, 29, 12);
    addField(kNote, kLineStyle, 1, 97, 206, 11);
    addField(kMinutesNote, kLineStyle, 1, 108, 206, 11);
    addField(kTableHeading, kHeadingStyle, 1, 120, 206, 12);
    m_fields[kTitle]->setText(QStringLiteral("結果表示"));
    m_fields[kTableHeading]->setText(QStringLiteral("経過レポート"));

    m_table = new ResultTable(this);
    // A provisional place: layoutTable() below sets the real one from the heading's position and
    // the panel's size.
    m_table->setGeometry(dialogRect(1, 149, 89, 104));
    m_table->attachState(m_context);
    const QFont& font0 = ToolFonts::font(ToolFonts::kFontSmall);
    m_table->setTableFont(font0);
    for (int id : {kTaskName, kRange, kCondition, kNote, kMinutesNote})
        m_fields[id]->setFont(font0);
    // The fonts setFittedText() starts from at each call. The range is absent because its text is
    // set without fitting.
    for (int id : {kTaskName, kCondition, kNote, kMinutesNote})
        m_fieldFonts.insert(id, font0);
    ColourLabel* timing = addField(kTimingNotice, kLineStyle, 1, 258, 206, 11);
    timing->setFont(font0);
    timing->setTextColour(QColor(192, 0, 0));
    timing->hide();

    const QRect client = dialogRect(0, 0, 208, 270);
    resize(client.width() + 2 * frameWidth(), client.height() + 2 * frameWidth());
    layoutTable();
    // Comes last because refresh() writes through m_fields without checking that a field exists,
    // and measures the width of some.
    refresh();
}

ResultPanel::~ResultPanel() = default;

// Rounds to the nearest pixel by adding half the divisor: with base units 9 and 18, x = 3 gives
// (27 + 2) / 4 = 7 and y = 13 gives (234 + 4) / 8 = 29. The result leaves out the frame width,
// which callers add.
QRect ResultPanel::dialogRect(int x, int y, int width, int height) const
{
    auto px = [this](int du) { return (du * m_baseX + 2) / 4; };
    auto py = [this](int du) { return (du * m_baseY + 4) / 8; };
    return QRect(px(x), py(y), px(width), py(height));
}

// The id is the key in m_fields, so it must be unique. The panel, as parent, owns the label.
ColourLabel* ResultPanel::addField(int id, unsigned style, int x, int y, int width, int height)
{
    auto* label = new ColourLabel(this, style);
    label->setGeometry(dialogRect(x, y, width, height).translated(frameWidth(), frameWidth()));
    label->setObjectName(QString::number(id));
    m_fields.insert(id, label);
    return label;
}

void ResultPanel::addLabel(const QString& text, int x, int y, int width, int height)
{
    auto* label = new ColourLabel(text, kStaticStyle, this);
    label->setGeometry(dialogRect(x, y, width, height).translated(frameWidth(), frameWidth()));
}

ColourLabel* ResultPanel::field(int id) const
{
    return m_fields.value(id, nullptr);
}

QString ResultPanel::fieldText(int id) const
{
    const ColourLabel* label = field(id);
    return label != nullptr ? label->text() : QString();
}

void ResultPanel::refresh()
{
    // The record is taken only along with a state. Without one, the texts are built for a null
    // record and no result.
    SessionRecord* record = nullptr;
    bool hasResult = false;
    if (m_context != nullptr && m_context->State != nullptr) {
        record = m_context->Record;
        hasResult = m_context->State->HasResult != 0;
    }
    // Comes before resultPanelTexts(), which builds the texts from the same record.
    if (hasResult && record != nullptr)
        summariseMinutes(*record);
    const PanelTexts t = resultPanelTexts(record, hasResult);

    auto set = [this](int id, const std::string& text) {
        m_fields[id]->setText(QString::fromStdString(text));
    };
    m_fields[kRange]->setEnabled(t.RangeEnabled);
    // Without a task name the field keeps the text it had.
    if (t.TaskName)
        setFittedText(kTaskName, QString::fromStdString(*t.TaskName));
    set(kTitle, t.Title);
    set(kRange, t.Range);
    setFittedText(kCondition, QString::fromStdString(t.Condition));
    set(kCorrectRate, t.CorrectRate);
    set(kCorrectRateSd, t.CorrectRateSd);
    set(kRtMean, t.RtMean);
    set(kRtSd, t.RtSd);
    set(kCv, t.Cv);
    set(kOeRate, t.OeRate);
    set(kCeRate, t.CeRate);
    set(kTotalError, t.TotalError);
    setNote(t);
    // The notice goes first, as showing or hiding it changes the table's height; resultsChanged()
    // then recounts the rows even when the height stayed the same.
    refreshTimingNotice(hasResult && record != nullptr);
    m_table->resultsChanged();
}

void ResultPanel::setNote(const PanelTexts& t)
{
    // Each figure shown as "...." says why when pointed at.
    const PanelFigures& f = t.Figures;
    for (const auto& [id, figure] :
         {std::pair{kCorrectRate, &f.CorrectRate}, std::pair{kCorrectRateSd, &f.CorrectRateSd},
          std::pair{kRtMean, &f.RtMean}, std::pair{kRtSd, &f.RtSd}, std::pair{kCv, &f.Cv},
          std::pair{kOeRate, &f.OeRate}, std::pair{kCeRate, &f.CeRate},
          std::pair{kTotalError, &f.TotalError}})
        m_fields[id]->setToolTip(QString::fromUtf8(missingBasisText(figure->missing)));

    // One line under the figures: an early end and why figures read "....", else what the two error
    // rates are over; the next line says which minutes the minute summary took. The planned length
    // joins the early end when nothing is missing; the tooltip always holds everything.
    const QString early = QString::fromStdString(t.EarlyEnd);
    const QString planned = QStringLiteral("（予定 %1 秒）").arg(t.Length.PlannedSeconds);
    const QString missing = QString::fromStdString(t.MissingNote);
    QString text;
    QString full;
    if (!early.isEmpty() || !missing.isEmpty()) {
        const QString gap = !early.isEmpty() && !missing.isEmpty() ? QStringLiteral("　") : QString();
        full = (early.isEmpty() ? QString() : early + planned) + gap + missing;
        text = missing.isEmpty() ? full : early + gap + missing;
    } else if (t.RangeEnabled) {
        text = full = QString::fromUtf8(t.Figures.Area ? "見逃し・お手つき: 分析区間の全提示に対する％"
                                                       : "見逃し・お手つき: 全提示に対する％の1分平均");
    }
    setFittedText(kNote, text, full);
    m_fields[kNote]->setTextColour(!early.isEmpty()     ? QColor(176, 0, 32)
                                   : !missing.isEmpty() ? QColor(0, 0, 0)
                                                        : QColor(90, 90, 90));
    const QString minutes = QString::fromStdString(t.MinutesNote);
    setFittedText(kMinutesNote, minutes,
                  minutes.isEmpty() ? QString()
                                    : minutes + QStringLiteral("。表の灰色の行は1分平均に含めない分"));
    m_fields[kMinutesNote]->setTextColour(t.Figures.LeftOutMinute >= 0 ? QColor(0, 0, 0)
                                                                       : QColor(90, 90, 90));
}

void ResultPanel::setFittedText(int id, const QString& text, const QString& tooltip)
{
    constexpr int kSmallestPixels = 9;
    ColourLabel* label = m_fields[id];
    // Starts from the stored font, not the label's current one, which an earlier long text may
    // have shrunk; otherwise a short text could never grow back.
    QFont font = m_fieldFonts.value(id, label->font());
    const int room = label->textRect().width();
    // A font sized in points reports no pixel size, so the count starts from its line height.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    // Steps down one pixel at a time, so 12 may become 11, then 10. At 9 the loop ends even if the
    // text is still too wide.
    while (pixels > kSmallestPixels && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(--pixels);
    label->setFont(font);
    label->setText(text);
    label->setToolTip(tooltip.isEmpty() ? text : tooltip);
}

void ResultPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutTable();
}

void ResultPanel::layoutTable()
{
    if (m_table == nullptr)
        return;
    // In client coordinates, as the dialog places its children; the border is B.
    const int border = 2 * frameWidth();
    const int clientHeight = contentsRect().height();
    const ColourLabel* heading = m_fields[kTableHeading];
    const int headingBottom = heading->geometry().y() + heading->height(); // from the outer top edge
    // With a 1-pixel frame, a heading ending at 300 and a panel 600 high, y is 300 - 2 + 6 = 304
    // and the height 598 - 2 - 6 - 304 = 286, so the table covers 305 to 591 in panel coordinates.
    const int y = headingBottom - border + 6;
    const int width = this->width() - 9;
    int height = clientHeight - border - 6 - y;
    ColourLabel* timing = m_fields.value(kTimingNotice, nullptr);
    // isHidden() tells whether the notice itself was hidden, so the test also works while the
    // panel is not on screen.
    if (timing && !timing->isHidden()) {
        const int line = QFontMetrics(timing->font()).height() + 4;
        // The notice takes its strip from the table's bottom: at a font height of 14 the strip is
        // 18, the table above shrinks from 286 to 268, and the notice runs from 575 to 591, ending
        // where the table did.
        height -= line;
        timing->setGeometry(3 + frameWidth(), y + frameWidth() + std::max(0, height) + 2, std::max(0, width),
                            line - 2);
    }
    m_table->setGeometry(3 + frameWidth(), y + frameWidth(), std::max(0, width), std::max(0, height));
}

void ResultPanel::refreshTimingNotice(bool hasResult)
{
    ColourLabel* timing = m_fields[kTimingNotice];
    const TimingSummaryCheck* check = m_context != nullptr ? m_context->Timing : nullptr;
    // A summary that cannot be read or is not this run's is said too: it is not hidden as none.
    const bool shown = hasResult && check != nullptr && check->needsNotice();
    timing->setText(shown ? QString::fromStdString(check->panelLine()) : QString());
    timing->setToolTip(shown ? QString::fromStdString(check->line()) : QString());
    // A new layout is needed only when the visibility changes, and must follow setVisible(),
    // because layoutTable() reads the hidden flag.
    if (shown != !timing->isHidden()) {
        timing->setVisible(shown);
        layoutTable();
    }
}

void ResultPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(0, 0, 0));
    // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the -1.
    p.drawRect(m_figureFrame.translated(frameWidth(), frameWidth()).adjusted(0, 0, -1, -1));
}

} // namespace owl
