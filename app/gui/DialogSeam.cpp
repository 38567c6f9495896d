/*
 * Message boxes, folder choices and modal dialogs each go through a replacement function kept in a
 * function-local static. Each entry point calls its replacement when one is set and otherwise runs
 * the real Qt dialog. The setters swap these replacements, and an empty function brings the real
 * dialog back.
 */
#include "app/gui/DialogSeam.h"

#include <QDialog>
#include <QFileDialog>

namespace quillon {

namespace {

// Function-local statics are built on first use, so a setter called during another file's static
// initialisation still finds them constructed.
MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

FolderChooser& Chooser() {
    static FolderChooser chooser;
    return chooser;
}

DialogRunner& Runner() {
    static DialogRunner runner;
    return runner;
}

}  // namespace

QMessageBox::StandardButton AskUser(QWidget* parent, const MessageBoxRequest& request) {
    if (Answerer())
        return Answerer()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    if (Chooser())
        return Chooser()(title, start);
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start);
    // The dialog gives an empty path on Cancel, which becomes nullopt here.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

int RunDialog(QDialog& dialog) {
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

void SetFolderChooser(FolderChooser chooser) {
    Chooser() = std::move(chooser);
}

void SetDialogRunner(DialogRunner runner) {
    Runner() = std::move(runner);
}

}  // namespace quillon
