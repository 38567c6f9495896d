#include "resources/Art.h"

#include <QCoreApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "resources/Picture.h"

namespace quillon {

namespace {

// Every picture is drawn on a 16 x 16 grid and scaled, so the 16 px forms sit
// on whole pixels and the larger ones are the same drawing.
constexpr qreal kGrid = 16.0;

struct Tone {
    QColor light;
    QColor base;
    QColor dark;
};

const Tone kGreen{QColor(0x9b, 0xe3, 0x8f), QColor(0x3f, 0xb4, 0x4a), QColor(0x1f, 0x73, 0x2a)};
const Tone kRed{QColor(0xf7, 0xa0, 0x96), QColor(0xdb, 0x3e, 0x35), QColor(0x94, 0x1c, 0x17)};
const Tone kAmber{QColor(0xff, 0xdf, 0x86), QColor(0xf2, 0xa9, 0x1b), QColor(0x9e, 0x64, 0x00)};
const Tone kGrey{QColor(0xf2, 0xf2, 0xf2), QColor(0xc4, 0xc4, 0xc4), QColor(0x80, 0x80, 0x80)};
const Tone kBlue{QColor(0xa9, 0xcb, 0xf7), QColor(0x3a, 0x7b, 0xd8), QColor(0x1d, 0x4b, 0x94)};

QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

Tone Mix(const Tone& a, const Tone& b, qreal t) {
    return {Mix(a.light, b.light, t), Mix(a.base, b.base, t), Mix(a.dark, b.dark, t)};
}

QPen Outline(const QColor& colour, qreal width = 1.0) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

QLinearGradient Shade(const Tone& tone, qreal top, qreal bottom) {
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, tone.light);
    gradient.setColorAt(1, tone.base);
    return gradient;
}

// A person: round head over rounded shoulders, lit from above.
void Figure(QPainter& p, const Tone& tone) {
    QPainterPath body;
    body.moveTo(2.5, 15.5);
    body.lineTo(2.5, 13.0);
    body.cubicTo(2.5, 10.2, 4.9, 8.9, 8.0, 8.9);
    body.cubicTo(11.1, 8.9, 13.5, 10.2, 13.5, 13.0);
    body.lineTo(13.5, 15.5);
    body.closeSubpath();
    p.setPen(Outline(tone.dark));
    p.setBrush(Shade(tone, 9, 15.5));
    p.drawPath(body);
    p.setBrush(Shade(tone, 1, 8));
    p.drawEllipse(QPointF(8.0, 4.9), 3.4, 3.4);
}

// The small disc at the lower right that carries a status sign; the white
// rim keeps it apart from a figure of the same colour.
constexpr QPointF kBadge(11.5, 11.5);
constexpr qreal kBadgeRadius = 3.9;

void BadgeDisc(QPainter& p, const QBrush& fill, const QColor& ring) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(kBadge, kBadgeRadius + 0.9, kBadgeRadius + 0.9);
    p.setPen(Outline(ring));
    p.setBrush(fill);
    p.drawEllipse(kBadge, kBadgeRadius, kBadgeRadius);
}

void ClockBadge(QPainter& p) {
    BadgeDisc(p, QColor(0xff, 0xfb, 0xea), kAmber.dark);
    p.setPen(Outline(kAmber.dark, 1.1));
    p.drawLine(kBadge, kBadge + QPointF(0, -2.4));
    p.drawLine(kBadge, kBadge + QPointF(1.9, 0.6));
}

void NoEntryBadge(QPainter& p) {
    BadgeDisc(p, QColor(0xe5, 0x2d, 0x27), kRed.dark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(kBadge.x() - 2.5, kBadge.y() - 0.75, 5.0, 1.5), 0.5, 0.5);
}

void BlockedBadge(QPainter& p) {
    BadgeDisc(p, Qt::white, QColor(0xd0, 0x1e, 0x1e));
    p.setPen(Outline(QColor(0xd0, 0x1e, 0x1e), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kBadge, kBadgeRadius - 0.5, kBadgeRadius - 0.5);
    const qreal d = (kBadgeRadius - 0.5) * M_SQRT1_2;
    p.drawLine(kBadge + QPointF(-d, -d), kBadge + QPointF(d, d));
}

void PlusBadge(QPainter& p, const Tone& tone) {
    BadgeDisc(p, tone.base, tone.dark);
    p.setPen(Outline(Qt::white, 1.4));
    p.drawLine(kBadge + QPointF(-2, 0), kBadge + QPointF(2, 0));
    p.drawLine(kBadge + QPointF(0, -2), kBadge + QPointF(0, 2));
}

// An arrow across the badge, pointing right (direction 1) or left (-1).
void ArrowBadge(QPainter& p, const Tone& tone, int direction) {
    BadgeDisc(p, tone.base, tone.dark);
    p.setPen(Outline(Qt::white, 1.3));
    const qreal s = direction;
    p.drawLine(kBadge + QPointF(-2.1 * s, 0), kBadge + QPointF(2.0 * s, 0));
    p.drawLine(kBadge + QPointF(2.0 * s, 0), kBadge + QPointF(0.4 * s, -1.6));
    p.drawLine(kBadge + QPointF(2.0 * s, 0), kBadge + QPointF(0.4 * s, 1.6));
}

// A filled triangle for the group rows: pointing down (expanded) or right.
void GroupArrow(QPainter& p, bool expanded) {
    QPainterPath arrow;
    if (expanded) {
        arrow.moveTo(3.5, 5.5);
        arrow.lineTo(12.5, 5.5);
        arrow.lineTo(8.0, 11.0);
    } else {
        arrow.moveTo(5.5, 3.5);
        arrow.lineTo(11.0, 8.0);
        arrow.lineTo(5.5, 12.5);
    }
    arrow.closeSubpath();
    p.setPen(Outline(QColor(0x4a, 0x55, 0x66)));
    p.setBrush(QColor(0x6b, 0x78, 0x8c));
    p.drawPath(arrow);
}

// Frames of the sign-in animation between the offline (frame 0), online (2)
// and busy (4) icons: they show a smaller figure whose colour steps
// between those, inside a ring with a bright arc that moves an eighth of a
// turn per frame.
void TrayFrame(QPainter& p, int frame) {
    static const Tone tones[8] = {kGrey,
                                  Mix(kGrey, kGreen, 0.5),
                                  kGreen,
                                  kAmber,  // half-way round from green to red
                                  kRed,
                                  Mix(kRed, kGrey, 0.25),
                                  Mix(kRed, kGrey, 0.5),
                                  Mix(kRed, kGrey, 0.75)};
    const Tone& tone = tones[frame];
    const QPointF centre(8, 8);
    const QRectF ring(centre - QPointF(6.9, 6.9), centre + QPointF(6.9, 6.9));
    p.setBrush(Qt::NoBrush);
    p.setPen(Outline(QColor(0xc8, 0xd6, 0xe8), 1.6));
    p.drawEllipse(ring);
    // Qt's angles are in 1/16 degree, counter-clockwise from three o'clock;
    // the arc starts at twelve and walks clockwise.
    p.setPen(Outline(kBlue.base, 1.8));
    p.drawArc(ring, (90 - 45 * frame) * 16, -110 * 16);
    p.save();
    p.translate(centre);
    p.scale(0.62, 0.62);
    p.translate(-8, -8.6);
    Figure(p, tone);
    p.restore();
}

void Envelope(QPainter& p) {
    const QRectF sheet(1.5, 3.5, 13, 9.5);
    QLinearGradient paper(0, sheet.top(), 0, sheet.bottom());
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(0xdd, 0xe8, 0xf7));
    p.setPen(Outline(kBlue.dark));
    p.setBrush(paper);
    p.drawRoundedRect(sheet, 1, 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(Outline(kBlue.base));
    p.drawLine(QPointF(1.9, 12.6), QPointF(6.4, 8.6));
    p.drawLine(QPointF(14.1, 12.6), QPointF(9.6, 8.6));
    p.setPen(Outline(kBlue.dark));
    QPainterPath flap;
    flap.moveTo(sheet.topLeft() + QPointF(0.4, 0.4));
    flap.lineTo(8, 9.4);
    flap.lineTo(sheet.topRight() + QPointF(-0.4, 0.4));
    p.drawPath(flap);
}

void Disc(QPainter& p, const Tone& tone) {
    QRadialGradient fill(QPointF(6.5, 5), 10);
    fill.setColorAt(0, tone.light);
    fill.setColorAt(1, tone.base);
    p.setPen(Outline(tone.dark));
    p.setBrush(fill);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
}

void NewVersion(QPainter& p) {
    Disc(p, kGreen);
    p.setPen(Outline(Qt::white, 1.8));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 4.8));
    p.drawLine(QPointF(8, 4.6), QPointF(5.0, 7.6));
    p.drawLine(QPointF(8, 4.6), QPointF(11.0, 7.6));
}

void Notice(QPainter& p) {
    Disc(p, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.9), 1.1, 1.1);
    p.drawRoundedRect(QRectF(7.0, 7.0, 2.0, 5.5), 0.6, 0.6);
}

void CloseBox(QPainter& p) {
    QLinearGradient fill(0, 2, 0, 14);
    fill.setColorAt(0, QColor(0xfa, 0xfa, 0xfa));
    fill.setColorAt(1, QColor(0xdc, 0xdc, 0xdc));
    p.setPen(Outline(QColor(0x8c, 0x8c, 0x8c)));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    p.setPen(Outline(QColor(0x50, 0x50, 0x50), 1.6));
    p.drawLine(QPointF(5.6, 5.6), QPointF(10.4, 10.4));
    p.drawLine(QPointF(10.4, 5.6), QPointF(5.6, 10.4));
}

// Two arrows chasing each other round a circle.
void Connecting(QPainter& p) {
    const QRectF ring(2.5, 2.5, 11, 11);
    p.setBrush(Qt::NoBrush);
    p.setPen(Outline(kBlue.base, 1.6));
    p.drawArc(ring, 100 * 16, 140 * 16);
    p.drawArc(ring, 280 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue.base);
    // Heads at the arcs' ends (240 and 60 degrees), pointing on round the circle.
    for (const qreal degrees : {240.0, 60.0}) {
        const qreal a = qDegreesToRadians(degrees);
        const QPointF tip(8 + 5.5 * qCos(a), 8 - 5.5 * qSin(a));
        const QPointF along(qSin(a), qCos(a));  // counter-clockwise tangent
        const QPointF across(qCos(a), -qSin(a));
        QPolygonF head;
        head << tip + along * 2.2 << tip + across * 2.0 << tip - across * 2.0;
        p.drawPolygon(head);
    }
}

void Pencil(QPainter& p) {
    p.save();
    p.translate(8, 8);
    p.rotate(45);
    // Body along the x axis, point to the left (lower left once rotated).
    const QRectF body(-3.5, -1.9, 9.0, 3.8);
    p.setPen(Outline(kAmber.dark));
    QLinearGradient wood(0, -1.9, 0, 1.9);
    wood.setColorAt(0, kAmber.light);
    wood.setColorAt(1, kAmber.base);
    p.setBrush(wood);
    p.drawRect(body);
    p.setBrush(QColor(0xf4, 0x9a, 0xa6));
    p.drawRect(QRectF(5.5, -1.9, 1.6, 3.8));
    QPolygonF point;
    point << QPointF(-3.5, -1.9) << QPointF(-7.0, 0) << QPointF(-3.5, 1.9);
    p.setBrush(QColor(0xf6, 0xe1, 0xbf));
    p.drawPolygon(point);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    QPolygonF lead;
    lead << QPointF(-5.9, -0.6) << QPointF(-7.0, 0) << QPointF(-5.9, 0.6);
    p.drawPolygon(lead);
    p.restore();
}

// Draws an id on the 16-unit grid; false for an id without a picture.
bool Draw(QPainter& p, int id) {
    switch (id) {
        case ArtId::kAway:
            Figure(p, kAmber);
            ClockBadge(p);
            return true;
        case ArtId::kOffline:
            Figure(p, kGrey);
            return true;
        case ArtId::kOnline:
            Figure(p, kGreen);
            return true;
        case ArtId::kBusy:
            Figure(p, kRed);
            NoEntryBadge(p);
            return true;
        case 134:
        case 136:
        case 138:
        case 139:
        case 140:
            TrayFrame(p, id - ArtId::kTrayFirst);
            return true;
        case ArtId::kClose:
            CloseBox(p);
            return true;
        case ArtId::kMail:
            Envelope(p);
            return true;
        case ArtId::kNewVersion:
            NewVersion(p);
            return true;
        case ArtId::kNotice:
            Notice(p);
            return true;
        case ArtId::kAddedYou:
            Figure(p, kBlue);
            PlusBadge(p, kGreen);
            return true;
        case ArtId::kInviting:
            Figure(p, kBlue);
            ArrowBadge(p, kBlue, 1);
            return true;
        case ArtId::kConnecting:
            Connecting(p);
            return true;
        case ArtId::kEntered:
            Figure(p, kGreen);
            PlusBadge(p, kGreen);
            return true;
        case ArtId::kTyping:
            Pencil(p);
            return true;
        case ArtId::kLeft:
            Figure(p, kGrey);
            ArrowBadge(p, kRed, -1);
            return true;
        default:
            return false;
    }
}

// Tree images live beside the ids, below zero, so one cache serves both.
constexpr int kTreeBase = -100;

bool DrawTree(QPainter& p, int index) {
    switch (index) {
        case 0:
        case 1:
            GroupArrow(p, index == 0);
            return true;
        case 2:
            Figure(p, kGrey);
            return true;
        case 3:
            Figure(p, kGreen);
            return true;
        case 4:
            Figure(p, kAmber);
            ClockBadge(p);
            return true;
        case 5:
            Figure(p, kRed);
            NoEntryBadge(p);
            return true;
        case 6:
            Figure(p, kGreen);
            BlockedBadge(p);
            return true;
        case 7:
            Figure(p, kGrey);
            BlockedBadge(p);
            return true;
        default:
            return false;
    }
}

// Draws an id (tree images below zero) into `size` logical pixels.
bool DrawKey(QPainter& p, int key, qreal size) {
    p.scale(size / kGrid, size / kGrid);
    return key < 0 ? DrawTree(p, key - kTreeBase) : Draw(p, key);
}

// Pixmaps must not outlive the application object, so the kept pictures are
// dropped when it goes.
struct KeptPictures {
    QHash<std::pair<quint64, quint32>, QPixmap> pixmaps;
    QHash<int, QIcon> icons;
};

KeptPictures& Kept() {
    static KeptPictures* kept = [] {
        qAddPostRoutine([] {
            Kept().pixmaps.clear();
            Kept().icons.clear();
        });
        return new KeptPictures;
    }();
    return *kept;
}

QPixmap Render(int key, int size, qreal dpr) {
    if (size < 1)
        return {};
    // Pictures are few and small; keeping them all is cheaper than drawing
    // one per tree row and paint.
    auto& cache = Kept().pixmaps;
    const std::pair cacheKey((quint64(quint32(key)) << 32) | quint32(size), RatioKey(dpr));
    const auto found = cache.constFind(cacheKey);
    if (found != cache.constEnd())
        return *found;
    const QPixmap pixmap =
        DrawPicture(size, dpr, [&](QPainter& painter) { return DrawKey(painter, key, size); });
    cache.insert(cacheKey, pixmap);
    return pixmap;
}

// Icons drawn at whatever size and ratio they are shown: the tray, the
// task bar and the window's caption each ask for their own.
class ArtIconEngine final : public QIconEngine {
  public:
    explicit ArtIconEngine(int id) : m_id(id) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        if (side < 1)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        DrawKey(*painter, m_id, side);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels here; QIcon marks the ratio on the result.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal) override {
        QPixmap pixmap = Render(m_id, qMin(size.width(), size.height()), 1.0);
        return pixmap;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {32, 32}, {48, 48}};
    }
    QIconEngine* clone() const override { return new ArtIconEngine(m_id); }
    QString key() const override { return QStringLiteral("quillon-art"); }

  private:
    int m_id;
};

}  // namespace

QList<int> ArtIds() {
    return {ArtId::kAway,
            ArtId::kOffline,
            134,
            ArtId::kOnline,
            136,
            ArtId::kBusy,
            138,
            139,
            140,
            ArtId::kClose,
            ArtId::kMail,
            ArtId::kNewVersion,
            ArtId::kNotice,
            ArtId::kAddedYou,
            ArtId::kInviting,
            ArtId::kConnecting,
            ArtId::kEntered,
            ArtId::kTyping,
            ArtId::kLeft};
}

QPixmap ArtPixmap(int id, int size, qreal dpr) {
    if (id < 0)
        return {};
    return Render(id, size, dpr);
}

QIcon ArtIcon(int id) {
    QHash<int, QIcon>& icons = Kept().icons;
    const auto found = icons.constFind(id);
    if (found != icons.constEnd())
        return *found;
    QIcon icon;
    if (!ArtPixmap(id, 16, 1.0).isNull())
        icon = QIcon(new ArtIconEngine(id));
    icons.insert(id, icon);
    return icon;
}

QPixmap TreeImage(int index, qreal dpr) {
    if (index < 0 || index >= kTreeImageCount)
        return {};
    return Render(kTreeBase + index, 16, dpr);
}

}  // namespace quillon
