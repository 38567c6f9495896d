#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;
class QTextCursor;
class QTextEdit;

namespace quillon {

// Screen readers read a conversation pane's pictures as the text they stand
// for: an emoticon as its code (":-)"), not as an object placeholder.

// Marks the picture just before `cursor`'s position as standing for `text`.
void SetPictureText(QTextCursor cursor, const QString& text);

// Makes `pane`'s accessible text read its pictures as their texts.
void SpeakPictures(QTextEdit& pane);

// The pane's text as a screen reader gets it (for tests).
QString SpokenText(const QTextEdit& pane);

}  // namespace quillon
