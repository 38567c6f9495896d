#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace quillon {

// Every modal question, folder choice and dialog of the program goes through
// here, so that tests answer them and no modal loop ever blocks a test.

struct MessageBoxRequest {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The button Enter presses; NoButton lets the box choose.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows a message box and returns the button pressed (QMessageBox::NoButton
// when it was closed otherwise).
QMessageBox::StandardButton AskUser(QWidget* parent, const MessageBoxRequest& request);

// Shows a folder browser titled `title`, starting at `start`; the chosen
// folder, or nothing on Cancel.
std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& start);

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
int RunDialog(QDialog& dialog);

// Replacements for tests; an empty function restores the real dialogs.
using MessageBoxAnswerer = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
using FolderChooser =
    std::function<std::optional<QString>(const QString& title, const QString& start)>;
using DialogRunner = std::function<int(QDialog&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
void SetFolderChooser(FolderChooser chooser);
void SetDialogRunner(DialogRunner runner);

}  // namespace quillon
