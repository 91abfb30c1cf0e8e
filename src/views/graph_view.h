#pragma once

#include "views/graph_control_data.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QMenu;

namespace owl {

struct SessionRecord;
struct ViewContext;

// One graph of the last run's results: the accuracy family (per-minute bars) or the reaction-time
// family (per-minute dots). The picture lives in two cached layers, the background and a copy of it
// with the series drawn over, rebuilt lazily by the next paint after a refresh, a size change or a
// menu command; painting itself only copies the data layer.
class GraphView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionAccepted = 1; // accepted and ignored
    static constexpr int kOptionFamily = 2;
    static constexpr int kOptionResponseScale = 10;

    static constexpr int kRefreshLayout = 0;
    static constexpr int kRefreshData = 1;

    // Menu command ids.
    static constexpr int kScaleFirstId = 2000;   // 2000 to 2005: 0.5 s to 2.5 s
    static constexpr int kScaleFromRunId = 2006; // the scale chosen from each run's reaction times
    static constexpr int kAccuracyFirstId = 2050;
    static constexpr int kResponseFirstId = 2060;
    static constexpr int kShowMeanId = 2100;

    // `style` holds the frame bits of the control: bits 0-1 frame on, bits 8-11 frame value.
    explicit GraphView(QWidget* parent = nullptr, unsigned style = kDefaultStyle);
    ~GraphView() override;

    static constexpr unsigned kDefaultStyle = 0xA3;

    // Stores the font and measures it; the margins follow at the next layout refresh.
    void setGraphFont(const QFont& font);
    // The window told of the control's events and the id they carry.
    void setNotify(QObject* receiver, int controlId);
    QObject* notifyReceiver() const { return m_notify; }
    int controlId() const { return m_controlId; }
    // The results to show; expected before the first paint.
    void attachState(ViewContext* context);
    // Nothing is redrawn: the sender refreshes when it wants the change shown.
    void setOption(int option, int value);
    int option(int option) const;
    // 0: layout refresh (margins, both layers); 1: data refresh (data layer); other kinds nothing.
    void refresh(int kind);
    // With this on, the reaction-time scale is chosen from the results on show (scaleForRun) each time
    // they change, until a scale of the menu is chosen; the menu's last scale item turns it on again.
    void setScaleFromRun(bool on);
    bool scaleFromRun() const { return m_scaleFromRun; }
    // The settings' RespMaxScale that asks for no scale of its own: the settings default, which no
    // menu item gives (or a value that cannot be a scale). The graph then takes its scale from the run.
    static bool asksForNoScale(std::int64_t respMaxScale);
    static constexpr std::int32_t kSettingsDefaultScale = 5000;

    // A command of the context menu; unknown ids are ignored.
    void menuCommand(int id);
    // The context menu for the current state; none without results to show.
    std::unique_ptr<QMenu> buildContextMenu();

    const GraphControlData& data() const { return m_data; }
    bool hasBackgroundLayer() const { return !m_backgroundLayer.isNull(); }
    bool hasDataLayer() const { return !m_dataLayer.isNull(); }
    // Builds the missing layers now, as the next paint would, and returns the data layer.
    const QImage& ensureLayers();

    // Scale of each scale menu item, ms.
    static int scaleOfItem(int index);
    // The smallest scale of the menu that holds every minute's mean and SD of the record, 0.75 s left
    // out for its uneven ticks (else the largest); 1.0 s without a record.
    static std::int32_t scaleForRun(const SessionRecord* record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutRefresh();
    void computePlotRect();
    QImage makeLayer() const;
    std::int32_t runScale() const;

    GraphControlData m_data;
    QSize m_layoutSize; // the size the layers were laid out for
    QImage m_backgroundLayer;
    QImage m_dataLayer;
    QPointer<QObject> m_notify;
    int m_controlId = 0;
    unsigned m_style;
    bool m_scaleFromRun = false;
};

} // namespace owl
