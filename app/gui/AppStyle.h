#pragma once

#include <QProxyStyle>

namespace quillon {

// The desktop's own style with the program's own pictures where the style
// would read picture files. Every menu bar asks for the arrow of its overflow
// button when it is made; the common style reads that from PNG files, and
// reading an image file by name makes Qt load every image format plugin to
// ask which of them knows the file (a few milliseconds and half a megabyte
// before the first window shows). The arrow is drawn instead.
class AppStyle final : public QProxyStyle {
  public:
    AppStyle() = default;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Sets AppStyle as the application's style: call after the QApplication is
// made and before the first widget.
void InstallAppStyle();

}  // namespace quillon
