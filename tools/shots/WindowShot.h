#pragma once

#include <QString>

class QTemporaryDir;
class QWidget;

namespace quillon {

// Saves a shown window as the screen shows it (masks and all) for the
// screenshot tools: waits until the window system has put it on screen and
// drawn it, then grabs that part of the screen; offscreen, the widget paints
// itself. Prints "wrote <path>".
bool SaveWindowShot(QWidget& window, const QString& path);

// The start of a screenshot tool: settings of its own in `dir` (never the
// user's), and the folder for the pictures, the first argument or ".", made
// when missing.
QString PrepareShotTool(int argc, char** argv, const QTemporaryDir& dir);

}  // namespace quillon
