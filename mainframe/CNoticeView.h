#pragma once

#include <QWidget>
#include <memory>

#include "net/CMsgWnd.h"

class QMenu;

namespace quillon {

// The window of one notice in the main window's notice strip: the notice's
// icon and its one line of text (cut with an ellipsis when too long), a thin
// line underneath. A click, a double click and the context menu's commands go
// to the notice. The view owns its notice.
class CNoticeView final : public QWidget {
  public:
    static constexpr int kHeight = 20;

    explicit CNoticeView(std::unique_ptr<CMsgWnd> notice, QWidget* parent = nullptr);
    ~CNoticeView() override;

    CMsgWnd& Notice() { return *m_notice; }
    const CMsgWnd& Notice() const { return *m_notice; }

    // The colour of the text on the notice's background (the palette's base).
    static QColor TextColor(const QPalette& palette);

    // The text as drawn at the current width.
    QString DisplayedText() const;

    // The notice's context menu (null when it has none); a chosen entry goes
    // to the notice's OnCommand.
    std::unique_ptr<QMenu> BuildContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QRect TextRect() const;

    std::unique_ptr<CMsgWnd> m_notice;
};

}  // namespace quillon
