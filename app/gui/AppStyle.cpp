#include "app/gui/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace quillon {

namespace {

// "»" pointing right (a horizontal bar's overflow) or down (a vertical one's),
// in the palette's button text colour, drawn at whatever size is asked.
class OverflowArrowEngine final : public QIconEngine {
  public:
    explicit OverflowArrowEngine(bool horizontal) : m_horizontal(horizontal) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal side = qMin(rect.width(), rect.height());
        if (side < 4)
            return;
        const QPalette palette = QApplication::palette();
        QColor color = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        if (!m_horizontal) {
            // The same arrow turned a quarter to point down.
            painter->translate(side, 0);
            painter->rotate(90);
        }
        QPen pen(color, qMax<qreal>(1.0, side / 10.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        const qreal h = side * 0.25;  // half the height of one chevron
        for (const qreal x : {side * 0.3, side * 0.55}) {
            QPainterPath chevron;
            chevron.moveTo(x, side / 2 - h);
            chevron.lineTo(x + h, side / 2);
            chevron.lineTo(x, side / 2 + h);
            painter->drawPath(chevron);
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{8, 8}, {16, 16}, {32, 32}};
    }
    QIconEngine* clone() const override { return new OverflowArrowEngine(m_horizontal); }
    QString key() const override { return QStringLiteral("quillon-overflow-arrow"); }

  private:
    bool m_horizontal;
};

}  // namespace

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                             const QWidget* widget) const {
    switch (icon) {
        case SP_ToolBarHorizontalExtensionButton:
            return QIcon(new OverflowArrowEngine(true));
        case SP_ToolBarVerticalExtensionButton:
            return QIcon(new OverflowArrowEngine(false));
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void InstallAppStyle() {
    // Without a base style the proxy makes the one QApplication would have
    // chosen (the -style argument, QT_STYLE_OVERRIDE, else the desktop's).
    QApplication::setStyle(new AppStyle);
}

}  // namespace quillon
