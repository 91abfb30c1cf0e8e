#pragma once

#include <QDialog>

namespace owl {

// Dialog 112: there is no support page address; OK (1) opens the maker's page, ｷｬﾝｾﾙ (2) nothing.
class SupportInfoDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kId = 112;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    explicit SupportInfoDialog(QWidget* parent = nullptr);

    static int run(QWidget* parent);

    void reject() override;
};

} // namespace owl
