// The close confirmation: asks whether the user really wants to leave the
// program when Esc is pressed in the main window.
#pragma once

#include "platform/widgets/Form.h"

class QFrame;
class QLabel;

namespace quorvex {

class ShadowLabel;
class TKavoBitBtn;

class TfrmCloseMsg : public Form {
    Q_OBJECT
public:
    explicit TfrmCloseMsg(QWidget* parent = nullptr);

    // True once Yes was clicked; every other way out leaves it false.
    bool answer() const { return answer_; }

    static constexpr QSize kClientSize{325, 87};
    static constexpr const char* kText = "Do you want to close this application\r\nand Exit from program?";

    QFrame* const pnlGeneralPanel;
    QWidget* const pnlGeneralWork;
    QWidget* const pnlIcon;
    QLabel* const imgIcon;
    ShadowLabel* const lblText;
    QWidget* const pnlAllButton;
    QWidget* const pnlButton;
    TKavoBitBtn* const btnYes;
    TKavoBitBtn* const btnNo;

protected:
    bool previewKey(QKeyEvent* event) override;  // FormKeyDown
    void moveEnded() override;

private:
    void FormCreate();
    void btnYesClick();

    bool answer_ = false;
};

// Shows the confirmation with `caption` as its caption (the main window
// passes the program title); true only when the user clicked Yes.
bool ShowCloseMsg(const QString& caption);

}  // namespace quorvex
