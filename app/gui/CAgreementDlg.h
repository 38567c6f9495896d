#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace quillon {

class CRichView;

// The agreement the user accepts once per program version before the first
// sign-in: the text, the box "상기 내용에 동의 합니다." and "확 인". Confirming
// stores CONFIG / AGREEMENT = the program version when the box is ticked, and
// empties it otherwise.
class CAgreementDlg final : public QDialog {
  public:
    explicit CAgreementDlg(QWidget* parent = nullptr);

    bool Agreed() const;
    // The text shown, for those who test or quote it.
    CRichView& View() const { return *m_view; }

    // The maker's web address printed under the text.
    static QString MakerAddress();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnConfirm();

    CRichView* m_view;
    QCheckBox* m_agree;
    QPushButton* m_confirm;
};

}  // namespace quillon
