#pragma once

#include "results/related_runs.h"
#include "results/run_comparison.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace owl {

class ComparisonView;
class ReportCommands;

// "前回との比較": the current run beside another run of the same subject and task, chosen from a list
// of the mask folder's runs, newest first.
class RunComparisonDialog : public QDialog {
    Q_OBJECT
public:
    RunComparisonDialog(std::string currentPath, ResultAnalysis current, RelatedRunsResult related,
                        QWidget* parent = nullptr);
    ~RunComparisonDialog() override;

    // Opens the dialog for the result file at currentPath, with the runs found beside it and in the
    // mask folder, or tells why it cannot (no file, no other run).
    static void open(QWidget* parent, const std::string& currentPath, const std::string& maskFolder = {});

    QComboBox* runList() const { return m_list; }
    ComparisonView* view() const { return m_view; }
    // "印刷" and "PDF に保存" of the comparison on show, as a page of the report.
    ReportCommands* reportCommands() const { return m_reports; }
    QLabel* statusLabel() const { return m_status; }
    // Shows the comparison with run `index`; a run not known to be of the same subject is shown only
    // when the examiner says so, and then not as a follow-up.
    void choose(int index);
    bool showsOneSubject() const { return m_sameSubject; }

private:
    std::string m_currentPath;
    ResultAnalysis m_current;
    RelatedRunsResult m_related;
    QComboBox* m_list = nullptr;
    QLabel* m_note = nullptr;
    ComparisonView* m_view = nullptr;
    ReportCommands* m_reports = nullptr;
    QLabel* m_status = nullptr;
    int m_chosen = -1;
    bool m_sameSubject = true;
    SubjectCheck m_subject;                 // of the runs on show
    std::vector<int> m_allowedOtherSubject; // runs the examiner chose to compare all the same
};

} // namespace owl
