#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;

namespace quillon {

// A one-line question: a prompt, one edit field, "확인" and "취소". A
// subclass names its title, prompt and first text by overriding title(),
// prompt() and initialText(); the dialog asks for them when it is prepared
// (Prepare(), done by Ask() and on first show).
class CInputDlg : public QDialog {
  public:
    explicit CInputDlg(QWidget* parent = nullptr);
    ~CInputDlg() override;

    // Fills the title, the prompt and the edit field from the virtual
    // operations. Runs once; later calls do nothing.
    void Prepare();

    // The prompt shown, and the text: the first text until the user
    // confirms, then what they typed.
    const QString& Prompt() const { return m_prompt; }
    const QString& Text() const { return m_text; }

    // Asks the question through RunDialog: the text typed on "확인", nothing
    // on "취소".
    static std::optional<QString> Ask(QWidget* parent, const QString& title, const QString& prompt,
                                      const QString& text = {});

  protected:
    virtual QString title() const;
    virtual QString prompt() const;
    virtual QString initialText() const;

    void showEvent(QShowEvent* event) override;
    void accept() override;

  private:
    bool m_prepared = false;
    QString m_prompt;
    QString m_text;
    QLabel* m_promptLabel;
    QLineEdit* m_edit;
};

}  // namespace quillon
