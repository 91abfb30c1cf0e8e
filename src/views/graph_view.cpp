/*
 * Shows the graph of one run's results in a widget, lets a right-click menu change what it shows,
 * and caches the picture in two images. Setters and menu commands change m_data or m_scaleFromRun;
 * a refresh then drops cached images, and the next paint rebuilds the missing ones through
 * ensureLayers. The background must exist first, because the data layer starts as a copy of it.
 * attachState, setOption and setGraphFont leave the cached images alone, so the sender has to
 * refresh afterwards.
 */
#include "views/graph_view.h"

#include "session/session_record.h"
#include "settings/app_state.h"
#include "views/graph_background_layer.h"
#include "views/graph_data_series.h"
#include "views/view_context.h"
#include "wintools/control_frame.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>

namespace owl {

namespace {

// Milliseconds, in rising order, because scaleForRun stops at the first scale that is large
// enough. Positions match kScaleItems and the ids counted from kScaleFirstId; a seventh entry
// would take id 2006, which is kScaleFromRunId.
const std::array<int, 6> kScales = {500, 750, 1000, 1500, 2000, 2500};
const std::array<const char*, 6> kScaleItems = {" 0.5 sec ", " 0.75sec ", " 1.0 sec ",
                                                " 1.5 sec ", " 2.0 sec ", " 2.5 sec "};
// The class background of the control, shown where no layer has been drawn.
const QColor kControlBackground(192, 192, 192);

// The id travels in the action's data, where mousePressEvent reads it back for menuCommand.
QAction* addItem(QMenu& menu, const QString& text, int id, bool checked)
{
    QAction* action = menu.addAction(text);
    action->setData(id);
    // Only the chosen item is checkable, so unchosen items show no empty check box.
    action->setCheckable(checked);
    action->setChecked(checked);
    return action;
}

} // namespace

GraphView::GraphView(QWidget* parent, unsigned style) : QWidget(parent), m_notify(parent), m_style(style)
{
    // Qt does not erase the widget before a paint with this attribute, so paintEvent has to cover
    // the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

GraphView::~GraphView() = default;

// The 0 returned outside the table is what ends the loop in scaleForRun.
int GraphView::scaleOfItem(int index)
{
    return index >= 0 && index < static_cast<int>(kScales.size()) ? kScales[static_cast<std::size_t>(index)]
                                                                  : 0;
}

// The minute with the largest mean plus SD decides. With mean 580 and SD 120 it needs 700: 500 is
// too small, 750 would hold it but is not a multiple of 500, so 1000 is returned. Minutes without
// a positive mean are skipped, and a negative SD counts as 0.
std::int32_t GraphView::scaleForRun(const SessionRecord* record)
{
    constexpr std::int32_t kWithoutRun = 1000;
    if (record == nullptr)
        return kWithoutRun;
    int highest = 0;
    for (const MinuteBin& bin : record->Statistics.MinuteBins)
        if (bin.RtMean > 0)
            highest = std::max(highest, bin.RtMean + std::max(0, bin.RtSd));
    if (highest == 0)
        return kWithoutRun;
    int scale = 0;
    for (int i = 0; scaleOfItem(i) > 0; ++i) {
        scale = scaleOfItem(i);
        // 0.75 s gives ticks of 0.15 s, which read badly; the round scales are preferred.
        if (scale >= highest && scale % 500 == 0)
            break;
    }
    // When no scale is large enough the loop runs out and leaves the last entry, 2500, here.
    return scale;
}

bool GraphView::asksForNoScale(std::int64_t respMaxScale)
{
    return respMaxScale == kSettingsDefaultScale || respMaxScale <= 0;
}

// A record counts only while HasResult is set; otherwise the scale is the one used without a run.
std::int32_t GraphView::runScale() const
{
    const ViewContext* context = m_data.StateRecord;
    const bool results = context != nullptr && context->State != nullptr && context->State->HasResult != 0;
    return scaleForRun(results ? context->Record : nullptr);
}

// Turning it off needs no refresh: the scale that ensureLayers last wrote into ResponseScale
// simply stays in force.
void GraphView::setScaleFromRun(bool on)
{
    m_scaleFromRun = on;
    if (on)
        layoutRefresh();
}

void GraphView::setGraphFont(const QFont& font)
{
    m_data.setFont(font);
}

// Only the low 16 bits of the id are kept, so 0x10005 becomes 5. The receiver is held by a
// QPointer, which turns null when that object is destroyed.
void GraphView::setNotify(QObject* receiver, int controlId)
{
    m_notify = receiver;
    m_controlId = controlId & 0xFFFF;
}

// Null is accepted: the graph then shows the background alone and has no context menu.
void GraphView::attachState(ViewContext* context)
{
    m_data.StateRecord = context;
}

// A response scale set here lasts only while m_scaleFromRun is off, since ensureLayers otherwise
// replaces it with the run's scale.
void GraphView::setOption(int option, int value)
{
    switch (option) {
    case kOptionFamily:
        m_data.Family = static_cast<std::uint16_t>(value);
        break;
    case kOptionResponseScale:
        m_data.ResponseScale = value;
        break;
    default:
        break; // option 1 is accepted and does nothing, like any other
    }
}

int GraphView::option(int option) const
{
    switch (option) {
    case kOptionFamily:
        return m_data.Family;
    case kOptionResponseScale:
        // Worked out afresh, because ResponseScale catches up with the run only in ensureLayers.
        return m_scaleFromRun ? runScale() : m_data.ResponseScale;
    default:
        return 0;
    }
}

void GraphView::refresh(int kind)
{
    if (kind == kRefreshLayout) {
        layoutRefresh();
    } else if (kind == kRefreshData) {
        // The background is kept, so a change to anything it is drawn from needs kRefreshLayout
        // instead.
        m_dataLayer = QImage();
        update();
    }
}

void GraphView::layoutRefresh()
{
    // Noting the size marks the layout as current; without it ensureLayers would drop both layers
    // on each call.
    m_layoutSize = size();
    m_data.computeMargins();
    m_backgroundLayer = QImage();
    m_dataLayer = QImage();
    update();
}

// The frame value counts only when a frame bit is on. The default style 0xA3 has the frame on but
// value 0, so nothing is inset; 0x2A3 would pass 2.
void GraphView::computePlotRect()
{
    const bool frameOn = (m_style & 0x3u) != 0;
    const int f = frameOn ? static_cast<int>((m_style >> 8) & 0xFu) : 0;
    m_data.setPlotRect(width(), height(), f);
}

QImage GraphView::makeLayer() const
{
    // The extra pixel each way keeps column width() and row height() inside the image. It also
    // gives a widget of size 0 a valid 1 by 1 image, which isNull does not mistake for a missing
    // layer.
    QImage image(width() + 1, height() + 1, QImage::Format_RGB32);
    image.fill(kControlBackground);
    return image;
}

const QImage& GraphView::ensureLayers()
{
    // A hidden widget learns of its size changes late; the layers always follow the present size.
    if (size() != m_layoutSize)
        layoutRefresh();
    // Checked on each call, so a run that needs another scale redraws both layers without a
    // refresh. New results with the same scale leave the cached data layer as it is and still need
    // one.
    if (m_scaleFromRun) {
        const std::int32_t scale = runScale();
        if (scale != m_data.ResponseScale) {
            m_data.ResponseScale = scale;
            m_backgroundLayer = QImage();
            m_dataLayer = QImage();
        }
    }
    if (m_dataLayer.isNull()) {
        if (m_backgroundLayer.isNull()) {
            computePlotRect();
            m_backgroundLayer = makeLayer();
            GraphBackgroundLayer::draw(m_backgroundLayer, m_data);
        }
        computePlotRect();
        // A copy of the background, detached so the series never reach the cached background.
        m_dataLayer = m_backgroundLayer.copy();
        // Without a context the plain copy is cached as the data layer, so a context attached
        // later shows only after a refresh.
        if (m_data.StateRecord != nullptr) {
            QPainter p(&m_dataLayer);
            GraphDataSeries::draw(p, m_data);
        }
    }
    return m_dataLayer;
}

void GraphView::paintEvent(QPaintEvent*)
{
    // Must come before PlotRect is read, because building a layer recomputes it.
    const QImage& layer = ensureLayers();
    QPainter p(this);
    const PlotRectangle& r = m_data.PlotRect;
    // Right and Bottom are inclusive, hence the added 1: Left 0 and Right 99 make 100 pixels.
    const QRect plot(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    // The band outside the plot rectangle (a frame inset) belongs to the frame; keep it clean beneath.
    if (!plot.contains(rect()))
        p.fillRect(rect(), kControlBackground);
    p.drawImage(plot.topLeft(), layer, plot);
    // Drawn last so that the picture cannot cover the frame.
    if ((m_style & 0x3u) != 0)
        ControlFrame::draw(p, rect(), palette(), static_cast<int>(m_style & 0x2u),
                           static_cast<int>((m_style >> 8) & 0xFu));
}

void GraphView::resizeEvent(QResizeEvent*)
{
    // Rendering a hidden widget repeats its resize event; only a real change of size lays out anew.
    if (size() != m_layoutSize)
        layoutRefresh();
}

void GraphView::changeEvent(QEvent* event)
{
    // The frame is drawn with palette(), whose current colour group follows the enabled state; the
    // cached layers can stay.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void GraphView::mousePressEvent(QMouseEvent* event)
{
    // Only the right button acts: it opens the menu. Other presses, drags and releases do nothing.
    if (event->button() != Qt::RightButton)
        return;
    std::unique_ptr<QMenu> menu = buildContextMenu();
    if (!menu)
        return;
    // exec blocks until the menu closes and gives null when nothing was chosen. The action belongs
    // to the menu, so its id is read while the menu still exists.
    if (QAction* chosen = menu->exec(QCursor::pos()))
        menuCommand(chosen->data().toInt());
}

std::unique_ptr<QMenu> GraphView::buildContextMenu()
{
    if (m_data.StateRecord == nullptr)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    if (m_data.Family == GraphControlData::kAccuracyFamily) {
        // The display order differs from the kind numbers: the second item carries kind 0 and
        // therefore id 2050.
        const std::array<std::pair<const char*, int>, 4> items = {
            {{" 正答率 ", 1}, {" 回答含有率", 0}, {" 見逃し率 (OE)", 2}, {" お手つき率 (CE)", 3}}};
        for (const auto& [text, kind] : items)
            addItem(*menu, QString::fromUtf8(text), kAccuracyFirstId + kind, m_data.AccuracyKind == kind);
        return menu;
    }
    addItem(*menu, QStringLiteral(" 反応時間グラフ（平均/SD）"), kResponseFirstId, m_data.ResponseKind == 0);
    addItem(*menu, QStringLiteral(" 反応時間（変動率）"), kResponseFirstId + 1, m_data.ResponseKind == 1);
    menu->addSeparator();
    if (m_data.ResponseKind == 0) {
        QMenu* scales = menu->addMenu(QStringLiteral("表示ｽｹｰﾙ"));
        // While the scale follows the run no fixed scale is ticked, even if ResponseScale equals
        // one of them.
        for (std::size_t i = 0; i < kScales.size(); ++i)
            addItem(*scales, QString::fromUtf8(kScaleItems[i]), kScaleFirstId + static_cast<int>(i),
                    !m_scaleFromRun && m_data.ResponseScale == kScales[i]);
        scales->addSeparator();
        addItem(*scales, QStringLiteral(" 結果に合わせる"), kScaleFromRunId, m_scaleFromRun);
        const AppState* state = m_data.StateRecord->State;
        addItem(*menu, QStringLiteral("平均反応時間値の表示"), kShowMeanId,
                state != nullptr && state->Conditions.ShowRespMean != 0);
    }
    return menu;
}

// Each accepted command ends in a layout refresh, even one that picks the value already set.
// Unknown ids, and the mean toggle without a state, return before it.
void GraphView::menuCommand(int id)
{
    if (id >= kScaleFirstId && id < kScaleFirstId + static_cast<int>(kScales.size())) {
        m_data.ResponseScale = kScales[static_cast<std::size_t>(id - kScaleFirstId)];
        m_scaleFromRun = false;
    } else if (id == kScaleFromRunId) {
        m_scaleFromRun = true;
    } else if (id >= kAccuracyFirstId && id <= kAccuracyFirstId + 3) {
        m_data.AccuracyKind = static_cast<std::uint16_t>(id - kAccuracyFirstId);
    } else if (id == kResponseFirstId || id == kResponseFirstId + 1) {
        m_data.ResponseKind = static_cast<std::uint16_t>(id - kResponseFirstId);
    } else if (id == kShowMeanId) {
        AppState* state = m_data.StateRecord != nullptr ? m_data.StateRecord->State : nullptr;
        if (state == nullptr)
            return;
        // Written to the attached state's conditions and not to m_data, so other readers of that
        // state see the change too.
        state->Conditions.ShowRespMean = state->Conditions.ShowRespMean == 0 ? 1 : 0;
    } else {
        return;
    }
    layoutRefresh();
}

} // namespace owl
