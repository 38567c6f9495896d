#pragma once

#include <QDialog>

namespace quillon {

// The About box: "quillon Version 1.0" and the program version.
class CAboutDlg final : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quillon
