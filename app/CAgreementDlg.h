#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTextBrowser;

namespace quillon {

// The agreement the user accepts once per program version before the first
// sign-in: the text, the box "상기 내용에 동의 합니다." and "확 인". Confirming
// stores CONFIG / AGREEMENT = the program version when the box is ticked, and
// empties it otherwise.
class CAgreementDlg final : public QDialog {
  public:
    explicit CAgreementDlg(QWidget* parent = nullptr);

    bool Agreed() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnConfirm();

    QTextBrowser* m_view;
    QCheckBox* m_agree;
    QPushButton* m_confirm;
};

}  // namespace quillon
