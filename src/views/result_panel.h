#pragma once

#include <QFrame>
#include <QMap>

namespace owl {

struct PanelTexts;

class ColourLabel;
class ResultTable;
struct ViewContext;

// The summary of the last run beside the graphs: title with date and age, task, condition line, the
// time range of the figures, seven figures, and the minute table under its heading. It keeps nothing
// of its own: every refresh rebuilds its texts from the session record.
class ResultPanel : public QFrame {
    Q_OBJECT
public:
    enum class Template { Normal, Small };
    // Screens under 1024 pixels high get the small template.
    static Template templateForScreenHeight(int screenHeight);

    // Field ids, as the control ids of the panel.
    static constexpr int kCorrectRate = 1200;
    static constexpr int kRtMean = 1201;
    static constexpr int kTableHeading = 1203;
    static constexpr int kCorrectRateSd = 1204;
    static constexpr int kRtSd = 1205;
    static constexpr int kOeRate = 1206;
    static constexpr int kCeRate = 1208;
    static constexpr int kCv = 1211;
    static constexpr int kRange = 1213;
    static constexpr int kTaskName = 1214;
    static constexpr int kTotalError = 1216;
    static constexpr int kCondition = 1219;
    static constexpr int kTitle = 1237;
    // A line of this program's own under the figures: an early end, and why a figure reads "....".
    static constexpr int kNote = 1240;
    // The line under it: which minutes the minute summary took and why a minute was left out.
    static constexpr int kMinutesNote = 1242;
    // Under the table, only when the run's timing needs the examiner's notice.
    static constexpr int kTimingNotice = 1241;

    explicit ResultPanel(ViewContext* context, Template layout = Template::Normal, QWidget* parent = nullptr);
    ~ResultPanel() override;

    // Rebuilds every text from the session record and has the table repaint.
    void refresh();

    ColourLabel* field(int id) const;
    QString fieldText(int id) const;
    ResultTable* table() const { return m_table; }
    Template layoutTemplate() const { return m_template; }
    // Pixels of a position in dialog units of the template's font.
    QRect dialogRect(int x, int y, int width, int height) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ColourLabel* addField(int id, unsigned style, int x, int y, int width, int height);
    void addLabel(const QString& text, int x, int y, int width, int height);
    void layoutTable();
    void setNote(const PanelTexts& texts);
    // Sets a one-line field's text in the largest size of its font, down to a small floor, that
    // shows all of it; the tooltip holds the text whatever the size.
    void setFittedText(int id, const QString& text, const QString& tooltip = {});
    void refreshTimingNotice(bool hasResult);

    ViewContext* const m_context;
    const Template m_template;
    int m_baseX = 0; // dialog base units of the template's font
    int m_baseY = 0;
    QMap<int, ColourLabel*> m_fields;
    ResultTable* m_table = nullptr;
    QRect m_figureFrame;
    QMap<int, QFont> m_fieldFonts; // each fitted field's own font, before any shrinking
};

} // namespace owl
