/*
 * Places one result in a reference group and shows the outcome in a modal dialog. open() checks
 * that both files are named, reads the norms and then the result, analyses the result and looks it
 * up, ending at the first step that fails with a message giving the reason. The dialog owns the
 * lookup and the texts, and the view inside it paints them without keeping a lookup of its own.
 */
#include "app/reference_group_dialog.h"

#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/result_panel_texts.h"
#include "settings/app_state.h"
#include "views/reference_group_page.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace owl {

namespace {

class ReferenceGroupView : public QWidget {
public:
    ReferenceGroupView(const NormsLookup& lookup, const QString& file, const QString& runNote,
                       QWidget* parent)
        : QWidget(parent), m_lookup(lookup), m_file(file), m_runNote(runNote)
    {
        setObjectName(QStringLiteral("referenceGroupPage"));
        setMinimumSize(760, 400);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Leaves a white border of 8 pixels on every side: at the minimum size of 760 by 400 the
        // page gets 744 by 384.
        ReferenceGroupPage::paint(p, rect().adjusted(8, 8, -8, -8), m_lookup, m_file, m_runNote);
    }

private:
    // Refers to the dialog's m_lookup instead of copying it, so the view can be painted only while
    // that member exists.
    const NormsLookup& m_lookup;
    QString m_file;
    QString m_runNote;
};

void tell(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("参照群での位置"), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("referenceGroupMessage"));
    ModalRunner::runDialogBox(box);
}

} // namespace

ReferenceGroupDialog::ReferenceGroupDialog(NormsLookup lookup, QString normsFile, QWidget* parent,
                                           QString runNote)
    : QDialog(parent), m_lookup(std::move(lookup)), m_normsFile(std::move(normsFile)),
      m_runNote(std::move(runNote))
{
    setObjectName(QStringLiteral("REFERENCEGROUP"));
    setWindowTitle(QStringLiteral("参照群での位置"));
    setFont(ToolFonts::font(ToolFonts::kFontSmall));
    auto* layout = new QVBoxLayout(this);
    // Passes the members, since the constructor's parameters have been moved from by now. The
    // stretch of 1 gives the page the extra height when the dialog is enlarged.
    layout->addWidget(new ReferenceGroupView(m_lookup, m_normsFile, m_runNote, this), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    // The Close button has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(820, 470);
}

void ReferenceGroupDialog::open(QWidget* parent, const AppState& state, const std::string& currentPath)
{
    const std::string normsPath = state.normsFilePath();
    // Tested before the result path, so with both missing the examiner is told about the setting
    // first.
    if (normsPath.empty()) {
        tell(parent,
             QStringLiteral("参照群ファイルが設定されていません。\n"
                            "owlwatch-tool norms build で作ったファイルを、設定ファイル(OWLSTEST.INI)の"
                            "[INITIAL] に NormsFile=ファイル名 として書いてください。"));
        return;
    }
    if (currentPath.empty()) {
        tell(parent,
             QStringLiteral(
                 "参照群と比べる結果がありません。検査を終えるか結果ファイルを開いてから選んでください。"));
        return;
    }
    const NormsReadResult norms = readNormsFile(normsPath);
    if (!norms.ok) {
        tell(parent, QString::fromStdString(norms.error));
        return;
    }
    const ResultFileReadResult read = readResultFile(currentPath);
    if (!read.ok) {
        tell(parent,
             QStringLiteral("結果ファイルを読めません: %1\n%2")
                 .arg(QString::fromStdString(currentPath), QString::fromStdString(read.japaneseReason)));
        return;
    }
    const ResultAnalysis run = analyseResult(read.content);
    // The run note comes from the same analysis as the lookup, so an early end shown on the page
    // belongs to the run placed there.
    ReferenceGroupDialog dialog(lookupNorms(norms.norms, run), QString::fromStdString(normsPath), parent,
                                QString::fromStdString(placedRunNote(run.panel)));
    ModalRunner::runDialogBox(dialog);
}

} // namespace owl
