/*
 * Draws emoticon pictures as vector art and keeps the pixmaps it has made. EmoticonPixmap checks
 * the cell and size and looks for a pixmap already made for that cell, size and RatioKey of the
 * device pixel ratio. If there is none, it has DrawPicture run a callback that scales the painter
 * from the 19-unit grid to the requested size and passes it to Draw. Draw picks one drawing
 * function per cell number, and those functions build each picture from shared pieces such as Line
 * pens, Skin tones with Glow gradients, Head, Curve and Person. The drawing functions set the pen
 * and brush before they draw, because the painter keeps whatever the previous step left, and the
 * ones that move or turn the painter wrap that in save and restore so the callback's scale still
 * holds afterwards. Pixmaps that are produced go into a map that is emptied when the application
 * object is destroyed.
 */
#include "resources/EmoticonArt.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "resources/Picture.h"

namespace quillon {

namespace {

// Every emoticon is drawn on a 19 x 19 grid and scaled, so the 19 px forms
// sit on whole pixels and larger ones are the same drawing.
constexpr qreal kGrid = 19.0;
// The centre of the grid, half of 19 on each axis; round shapes, rays and mirror transforms are
// built around it.
constexpr QPointF kMid(9.5, 9.5);

// Round joins and caps make short strokes and sharp corners end softly. The default width is one
// grid unit, which becomes size/19 pixels after the callback's scale.
QPen Line(const QColor& colour, qreal width = 1.0) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Three tones of one colour: light is the highlight at the centre of Glow, base is the main fill,
// and dark is the outline that Head strokes with.
struct Skin {
    QColor light;
    QColor base;
    QColor dark;
};

const Skin kYellow{QColor(0xff, 0xf4, 0x9c), QColor(0xf9, 0xc9, 0x23), QColor(0x9a, 0x6a, 0x00)};
const Skin kAngry{QColor(0xff, 0xb0, 0x80), QColor(0xe8, 0x4a, 0x1c), QColor(0x8e, 0x20, 0x08)};
const Skin kDevil{QColor(0xff, 0x8a, 0x80), QColor(0xd0, 0x22, 0x1a), QColor(0x74, 0x0c, 0x08)};
const Skin kBat{QColor(0xb9, 0x9a, 0xd8), QColor(0x6a, 0x45, 0x9a), QColor(0x33, 0x1c, 0x52)};

const QColor kInk(0x3a, 0x24, 0x08);
const QColor kRedBright(0xe5, 0x23, 0x2a);
const QColor kRedDark(0x8c, 0x10, 0x14);
const QColor kLeaf(0x3d, 0x9a, 0x35);
const QColor kLeafDark(0x1f, 0x5e, 0x1c);

// The gradient centre moves up and left by 0.35 and 0.45 of the radius, so the highlight sits at
// the upper left, and the gradient radius is 1.5 times the shape's so the darkest stop lands
// beyond the far edge. For Head's defaults (centre 9.5,9.5, radius 8.2), the gradient is centred
// at about (6.63, 5.81) with radius 12.3.
QRadialGradient Glow(const Skin& skin, QPointF centre, qreal radius) {
    QRadialGradient g(centre + QPointF(-radius * 0.35, -radius * 0.45), radius * 1.5);
    g.setColorAt(0, skin.light);
    g.setColorAt(0.55, skin.base);
    g.setColorAt(1, skin.base.darker(112));
    return g;
}

// ---- faces -----------------------------------------------------------------

void Head(QPainter& p, const Skin& skin, QPointF centre = kMid, qreal radius = 8.2) {
    // The 0.9 outline is centred on the circle's edge. With the default radius 8.2, the edge is
    // 1.3 units from the grid border, so the stroke stays inside.
    p.setPen(Line(skin.dark, 0.9));
    p.setBrush(Glow(skin, centre, radius));
    p.drawEllipse(centre, radius, radius);
}

// The eyes sit at x 6.6 and 12.4, which is 9.5 plus or minus 2.9. Callers shift y to change the
// face: SadFace lowers the eyes to 7.6 and GrinFace raises them to 6.8.
void DotEyes(QPainter& p, qreal y = 7.3, qreal height = 1.6) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(6.6, y), 1.05, height);
    p.drawEllipse(QPointF(12.4, y), 1.05, height);
}

// A curve from (x0, y) to (x1, y) through a lowest point `sag` below them
// (negative: a frown).
void Curve(QPainter& p, qreal x0, qreal x1, qreal y, qreal sag, const QPen& pen) {
    // At its middle, a quadratic curve reaches only halfway to its control point, so the control
    // point is placed at y + 2·sag. For Smile (y 11.4, sag 2.6), the control point is at 16.6 and
    // the lowest point of the curve is 14.0.
    QPainterPath path;
    path.moveTo(x0, y);
    path.quadTo((x0 + x1) / 2, y + 2 * sag, x1, y);
    p.setPen(pen);
    // The brush is cleared because the painter still holds the last fill, often a head gradient;
    // otherwise the open curve would be filled as a chord.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void Smile(QPainter& p) {
    // The ends at 5.2 and 13.8 sit 4.3 units either side of the centre line, so the smile is
    // centred.
    Curve(p, 5.2, 13.8, 11.4, 2.6, Line(kInk, 1.2));
}

// The negative sag lifts the middle. The ends are at y 14.2 and the midpoint rises to 12.0.
void Frown(QPainter& p) {
    Curve(p, 6.0, 13.0, 14.2, -2.2, Line(kInk, 1.2));
}

// Each brow runs from an outer end (x 4.6 or 14.4) to an inner end (x 8.0 or 11.0). A smaller
// innerY raises the inner ends, as CryingFace does with 4.6 against 5.8.
void Brows(QPainter& p, qreal innerY, qreal outerY) {
    p.setPen(Line(kInk, 1.0));
    p.drawLine(QPointF(4.6, outerY), QPointF(8.0, innerY));
    p.drawLine(QPointF(14.4, outerY), QPointF(11.0, innerY));
}

void Tear(QPainter& p, QPointF top) {
    // The two cubics mirror each other about the vertical through `top`. They run down to 3.3
    // below it and back, so the drop is pointed at the top and widest about 2.4 down.
    QPainterPath drop;
    drop.moveTo(top);
    drop.cubicTo(top + QPointF(0.3, 1.2), top + QPointF(1.5, 2.4), top + QPointF(0, 3.3));
    drop.cubicTo(top + QPointF(-1.5, 2.4), top + QPointF(-0.3, 1.2), top);
    p.setPen(Line(QColor(0x1f, 0x6f, 0xc4), 0.6));
    p.setBrush(QColor(0x7c, 0xc4, 0xff));
    p.drawPath(drop);
}

void Cheeks(QPainter& p) {
    p.setPen(Qt::NoPen);
    // The alpha of 150 lets the head's gradient show through, so the blush blends into the face.
    p.setBrush(QColor(0xff, 0x5c, 0x6c, 150));
    p.drawEllipse(QPointF(4.6, 11.0), 2.0, 1.3);
    p.drawEllipse(QPointF(14.4, 11.0), 2.0, 1.3);
}

// The mouth is filled dark first. With teeth, a white band is painted under a clip to the mouth
// shape, so only the part inside the mouth shows.
void OpenMouth(QPainter& p, const QPainterPath& mouth, bool teeth) {
    p.setPen(Line(kInk, 0.9));
    p.setBrush(QColor(0x7a, 0x1a, 0x12));
    p.drawPath(mouth);
    if (teeth) {
        // Save and restore remove the clip and the white brush before the outline is drawn again.
        p.save();
        p.setClipPath(mouth);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The band runs from x 3 to 16, wider than any mouth, and spans y 10.5 to 12.2. The clip
        // trims it to the mouth's upper part.
        p.drawRect(QRectF(3, 10.5, 13, 1.7));
        p.restore();
        // The white band covered the inner half of the first outline stroke, so the outline is
        // stroked again, unfilled, on top.
        p.setPen(Line(kInk, 0.9));
        p.setBrush(Qt::NoBrush);
        p.drawPath(mouth);
    }
}

// The top edge is flat at y 10.6 from x 4.8 to 14.2, and two quadratic curves bow down to meet at
// (9.5, 16.2), giving a D-shaped open mouth whose top the teeth band fills.
QPainterPath GrinShape() {
    QPainterPath mouth;
    mouth.moveTo(4.8, 10.6);
    mouth.lineTo(14.2, 10.6);
    mouth.quadTo(13.8, 16.2, 9.5, 16.2);
    mouth.quadTo(5.2, 16.2, 4.8, 10.6);
    mouth.closeSubpath();
    return mouth;
}

void SmileFace(QPainter& p) {
    Head(p, kYellow);
    DotEyes(p);
    Smile(p);
}

void HotFace(QPainter& p) {
    Head(p, kYellow);
    // Sunglasses with a glint.
    p.setPen(Line(QColor(0x10, 0x10, 0x10), 0.9));
    // The bridge line is drawn before the lenses so that the lens fill hides it inside each lens
    // and it shows only between and beside them.
    p.drawLine(QPointF(2.0, 7.0), QPointF(17.0, 7.0));
    p.setBrush(QColor(0x1c, 0x1c, 0x24));
    QPainterPath lens;
    // Both lenses are in one path, so they are filled and outlined in a single call with the 0.9
    // pen set above.
    lens.addRoundedRect(QRectF(3.4, 6.2, 5.4, 3.6), 1.6, 1.6);
    lens.addRoundedRect(QRectF(10.2, 6.2, 5.4, 3.6), 1.6, 1.6);
    p.drawPath(lens);
    // Half-transparent white strokes near the top of each lens act as the glint.
    p.setPen(Line(QColor(0xff, 0xff, 0xff, 200), 0.7));
    p.drawLine(QPointF(4.6, 7.3), QPointF(5.8, 7.3));
    p.drawLine(QPointF(11.4, 7.3), QPointF(12.6, 7.3));
    Curve(p, 6.0, 14.0, 12.6, 1.6, Line(kInk, 1.2));
}

void SurprisedFace(QPainter& p) {
    Head(p, kYellow);
    p.setPen(Line(kInk, 0.7));
    // The white eyeballs are outlined. The pupils are drawn 0.3 lower and unoutlined, so the eyes
    // look wide open.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(6.6, 7.0), 1.9, 2.3);
    p.drawEllipse(QPointF(12.4, 7.0), 1.9, 2.3);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(6.6, 7.3), 0.9, 1.1);
    p.drawEllipse(QPointF(12.4, 7.3), 0.9, 1.1);
    QPainterPath mouth;
    // A tall ellipse with no teeth makes the round "O" mouth.
    mouth.addEllipse(QPointF(9.5, 13.3), 2.0, 2.4);
    OpenMouth(p, mouth, false);
}

void WinkFace(QPainter& p) {
    Head(p, kYellow);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(6.6, 7.3), 1.05, 1.6);
    // The winking eye squeezed shut, and a smile drawn up on that side.
    p.setPen(Line(kInk, 1.3));
    // These two strokes meet at a peak at (12.6, 6.8), forming the squeezed-shut eye.
    p.drawLine(QPointF(10.4, 7.8), QPointF(12.6, 6.8));
    p.drawLine(QPointF(12.6, 6.8), QPointF(14.6, 7.8));
    QPainterPath smirk;
    smirk.moveTo(5.4, 12.2);
    // The end point (14.4, 10.4) is higher than the start point (5.4, 12.2), which lifts the smile
    // on the winking side. The 1.3 pen from the eye strokes is reused.
    smirk.quadTo(10.0, 15.8, 14.4, 10.4);
    // The brush is still the ink used for the open eye; clearing it keeps the open curve from
    // being filled.
    p.setBrush(Qt::NoBrush);
    p.drawPath(smirk);
}

void TongueFace(QPainter& p) {
    Head(p, kYellow);
    DotEyes(p);
    QPainterPath tongue;
    // The tongue runs from x 8.0 to 12.6, centred at 10.3 rather than 9.5, so it hangs off to one
    // side.
    tongue.moveTo(8.0, 12.0);
    tongue.lineTo(12.6, 12.0);
    tongue.lineTo(12.6, 14.4);
    tongue.quadTo(12.6, 16.6, 10.3, 16.6);
    tongue.quadTo(8.0, 16.6, 8.0, 14.4);
    tongue.closeSubpath();
    p.setPen(Line(QColor(0xa8, 0x1c, 0x3a), 0.8));
    p.setBrush(QColor(0xff, 0x6f, 0x8e));
    p.drawPath(tongue);
    p.setPen(Line(QColor(0xa8, 0x1c, 0x3a), 0.6));
    p.drawLine(QPointF(10.3, 12.4), QPointF(10.3, 14.6));
    // The mouth line is drawn after the tongue so that it covers the tongue's flat top edge at y
    // 12.0.
    p.setPen(Line(kInk, 1.2));
    p.drawLine(QPointF(5.4, 12.0), QPointF(13.6, 12.0));
}

void CryingFace(QPainter& p) {
    Head(p, kYellow);
    Brows(p, 4.6, 5.8);
    // A negative sag arches each closed eye upward. The tears start at y 9.0, just below these
    // arcs.
    Curve(p, 5.4, 7.8, 8.0, -0.8, Line(kInk, 1.0));
    Curve(p, 11.2, 13.6, 8.0, -0.8, Line(kInk, 1.0));
    Frown(p);
    Tear(p, QPointF(5.2, 9.0));
    Tear(p, QPointF(13.9, 9.0));
}

void AngryFace(QPainter& p) {
    // The angry head uses its own orange-red Skin.
    Head(p, kAngry);
    p.setPen(Line(QColor(0x3a, 0x08, 0x00), 1.3));
    // The outer ends of the brows (y 4.8) are higher than the inner ends (y 6.6), the reverse of
    // CryingFace.
    p.drawLine(QPointF(4.4, 4.8), QPointF(8.4, 6.6));
    p.drawLine(QPointF(14.6, 4.8), QPointF(10.6, 6.6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x08, 0x00));
    p.drawEllipse(QPointF(6.8, 8.4), 1.0, 1.2);
    p.drawEllipse(QPointF(12.2, 8.4), 1.0, 1.2);
    // Clenched teeth.
    const QRectF mouth(5.6, 11.8, 7.8, 3.0);
    p.setPen(Line(QColor(0x3a, 0x08, 0x00), 0.9));
    p.setBrush(Qt::white);
    p.drawRoundedRect(mouth, 1.0, 1.0);
    // One horizontal line through the middle of the white mouth, plus two verticals at 8.2 and
    // 10.8 kept inside its 11.8 to 14.8 height, split the clenched teeth into rows.
    p.drawLine(QPointF(5.8, 13.3), QPointF(13.2, 13.3));
    for (qreal x : {8.2, 10.8})
        p.drawLine(QPointF(x, 11.9), QPointF(x, 14.7));
}

void ConfusedFace(QPainter& p) {
    Head(p, kYellow);
    DotEyes(p);
    p.setPen(Line(kInk, 1.0));
    // The brows are uneven: the left one slopes down towards the middle, and the right one rises
    // outward to 4.2.
    p.drawLine(QPointF(4.8, 4.6), QPointF(8.0, 5.2));
    p.drawLine(QPointF(11.0, 5.6), QPointF(14.2, 4.2));
    QPainterPath wave;
    wave.moveTo(5.2, 13.0);
    // Two cubics meet at (9.5, 13.0). The first bulges up and the second bulges down, which makes
    // the wavy mouth.
    wave.cubicTo(6.6, 11.0, 8.0, 11.0, 9.5, 13.0);
    wave.cubicTo(11.0, 15.0, 12.4, 15.0, 13.8, 13.0);
    p.setPen(Line(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

void SadFace(QPainter& p) {
    Head(p, kYellow);
    DotEyes(p, 7.6);
    Frown(p);
}

void GrinFace(QPainter& p) {
    Head(p, kYellow);
    DotEyes(p, 6.8);
    OpenMouth(p, GrinShape(), true);
}

void FlatFace(QPainter& p) {
    Head(p, kYellow);
    p.setPen(Line(kInk, 1.0));
    // Level brows, small eyes and a straight 1.3 mouth line give the flat look.
    p.drawLine(QPointF(4.8, 6.0), QPointF(8.2, 6.0));
    p.drawLine(QPointF(10.8, 6.0), QPointF(14.2, 6.0));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(6.6, 8.2), 1.0, 1.1);
    p.drawEllipse(QPointF(12.4, 8.2), 1.0, 1.1);
    p.setPen(Line(kInk, 1.3));
    p.drawLine(QPointF(6.0, 13.0), QPointF(13.0, 13.0));
}

void EmbarrassedFace(QPainter& p) {
    Head(p, kYellow);
    // The blush goes on first so that the eyes and mouth are drawn over it.
    Cheeks(p);
    // Eyes looking aside and a small wobbly mouth.
    p.setPen(Line(kInk, 1.1));
    Curve(p, 5.2, 8.0, 7.8, 0.9, Line(kInk, 1.1));
    Curve(p, 11.0, 13.8, 7.8, 0.9, Line(kInk, 1.1));
    // The wobbly mouth is stroked with the pen left by the last Curve call, ink at width 1.1.
    QPainterPath mouth;
    mouth.moveTo(7.0, 13.4);
    mouth.cubicTo(8.0, 12.2, 8.6, 12.2, 9.5, 13.4);
    mouth.cubicTo(10.4, 14.6, 11.0, 14.6, 12.0, 13.4);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
}

void DevilFace(QPainter& p) {
    // Horns behind the head.
    p.setPen(Line(kDevil.dark, 0.8));
    p.setBrush(kDevil.base);
    QPainterPath horns;
    horns.moveTo(3.4, 6.2);
    horns.quadTo(1.6, 3.0, 2.6, 0.6);
    horns.quadTo(5.0, 2.6, 6.6, 3.4);
    horns.closeSubpath();
    horns.moveTo(15.6, 6.2);
    horns.quadTo(17.4, 3.0, 16.4, 0.6);
    horns.quadTo(14.0, 2.6, 12.4, 3.4);
    horns.closeSubpath();
    p.drawPath(horns);
    // The head is smaller and lower than the default (centre y 10.2, radius 7.8, bottom at 18.0),
    // which leaves room above it for the horns.
    Head(p, kDevil, QPointF(9.5, 10.2), 7.8);
    p.setPen(Line(QColor(0x30, 0x00, 0x00), 1.1));
    p.drawLine(QPointF(5.0, 6.8), QPointF(8.4, 8.2));
    p.drawLine(QPointF(14.0, 6.8), QPointF(10.6, 8.2));
    p.setPen(Qt::NoPen);
    // Yellow eyes under slanted brows. Outer brow ends are at y 6.8 and inner ends at 8.2.
    p.setBrush(QColor(0xff, 0xe8, 0x60));
    p.drawEllipse(QPointF(6.8, 9.4), 1.1, 0.9);
    p.drawEllipse(QPointF(12.2, 9.4), 1.1, 0.9);
    Curve(p, 5.0, 14.0, 12.4, 2.2, Line(QColor(0x30, 0x00, 0x00), 1.2));
    // Two short curves at each end of the grin curl the corners of the mouth.
    Curve(p, 4.4, 5.6, 12.0, 0.4, Line(QColor(0x30, 0x00, 0x00), 1.0));
    Curve(p, 13.4, 14.6, 12.0, 0.4, Line(QColor(0x30, 0x00, 0x00), 1.0));
}

void AngelFace(QPainter& p) {
    // The head drops to centre y 10.6 with radius 7.6, so its top is at 3.0 and the halo centred
    // at y 2.0 has room above it.
    Head(p, kYellow, QPointF(9.5, 10.6), 7.6);
    p.setPen(Line(QColor(0xd8, 0x9a, 0x00), 1.2));
    p.setBrush(Qt::NoBrush);
    // The halo ellipse is stroked twice, first thick and gold, then thin and pale on the same
    // path, which gives a ring with a bright core. It is drawn after the head, so it overlaps the
    // top of the head.
    p.drawEllipse(QPointF(9.5, 2.0), 5.6, 1.4);
    p.setPen(Line(QColor(0xff, 0xf0, 0x90), 0.5));
    p.drawEllipse(QPointF(9.5, 2.0), 5.6, 1.4);
    Curve(p, 5.4, 8.0, 9.0, 0.9, Line(kInk, 1.1));
    Curve(p, 11.0, 13.6, 9.0, 0.9, Line(kInk, 1.1));
    Curve(p, 6.2, 12.8, 13.0, 1.8, Line(kInk, 1.2));
}

void BatFace(QPainter& p) {
    // Wings out to both sides, then the round head with ears and fangs.
    QPainterPath wings;
    // The wings make one closed outline. It runs from the middle out to tips at x 0.4 and 18.6,
    // with scalloped lower edges and a point back at (9.5, 12.0) between them.
    wings.moveTo(9.5, 8.0);
    wings.lineTo(0.4, 4.4);
    wings.quadTo(1.4, 8.0, 0.6, 12.0);
    wings.quadTo(2.4, 11.0, 3.2, 12.6);
    wings.quadTo(4.4, 11.4, 5.6, 13.2);
    wings.lineTo(9.5, 12.0);
    wings.lineTo(13.4, 13.2);
    wings.quadTo(14.6, 11.4, 15.8, 12.6);
    wings.quadTo(16.6, 11.0, 18.4, 12.0);
    wings.quadTo(17.6, 8.0, 18.6, 4.4);
    wings.closeSubpath();
    p.setPen(Line(kBat.dark, 0.8));
    p.setBrush(kBat.dark.lighter(130));
    p.drawPath(wings);
    // Each ear is an open two-segment path. A fill treats it as closed, but the outline leaves the
    // base unstroked, and the head drawn next covers that base.
    QPainterPath ears;
    ears.moveTo(6.0, 6.0);
    ears.lineTo(5.8, 2.4);
    ears.lineTo(8.4, 4.8);
    ears.moveTo(13.0, 6.0);
    ears.lineTo(13.2, 2.4);
    ears.lineTo(10.6, 4.8);
    p.setBrush(kBat.base);
    p.drawPath(ears);
    // The head is small (radius 5.4) so the wings stay visible on both sides.
    Head(p, kBat, QPointF(9.5, 9.6), 5.4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x40));
    p.drawEllipse(QPointF(7.7, 8.6), 1.0, 1.1);
    p.drawEllipse(QPointF(11.3, 8.6), 1.0, 1.1);
    p.setBrush(Qt::white);
    QPolygonF fangs;
    // Both fangs are in one polygon, joined along y 11.4 between x 9.2 and 9.8. The line drawn
    // next lies over that join and the fangs' tops.
    fangs << QPointF(7.8, 11.4) << QPointF(8.6, 13.6) << QPointF(9.2, 11.4);
    fangs << QPointF(9.8, 11.4) << QPointF(10.4, 13.6) << QPointF(11.2, 11.4);
    p.drawPolygon(fangs);
    p.setPen(Line(kBat.dark, 0.8));
    p.drawLine(QPointF(7.4, 11.4), QPointF(11.6, 11.4));
}

// The eyes sit at x 6.8 and 12.2, which is 9.5 plus or minus 2.7. The nose is a downward triangle
// 2.2 wide whose tip is 1.3 below noseY.
void AnimalEyesAndNose(QPainter& p, qreal eyeY, qreal noseY) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(6.8, eyeY), 0.95, 1.3);
    p.drawEllipse(QPointF(12.2, eyeY), 0.95, 1.3);
    QPolygonF nose;
    nose << QPointF(8.4, noseY) << QPointF(10.6, noseY) << QPointF(9.5, noseY + 1.3);
    p.drawPolygon(nose);
}

void CatFace(QPainter& p) {
    // Local Skin tones for the fur are used by the ears and by Glow.
    const Skin fur{QColor(0xff, 0xd9, 0xa6), QColor(0xf0, 0x9a, 0x3e), QColor(0x8a, 0x4a, 0x0c)};
    QPainterPath ears;
    // The ears are open paths that are filled. The head ellipse drawn after the pink inner
    // triangles covers their unstroked bases.
    ears.moveTo(2.2, 9.0);
    ears.lineTo(2.6, 1.4);
    ears.lineTo(8.2, 4.2);
    ears.moveTo(16.8, 9.0);
    ears.lineTo(16.4, 1.4);
    ears.lineTo(10.8, 4.2);
    p.setPen(Line(fur.dark, 0.9));
    p.setBrush(fur.base);
    p.drawPath(ears);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xa8, 0xb0));
    QPolygonF inner;
    inner << QPointF(3.6, 6.4) << QPointF(3.8, 3.2) << QPointF(6.4, 4.8);
    p.drawPolygon(inner);
    inner.clear();
    inner << QPointF(15.4, 6.4) << QPointF(15.2, 3.2) << QPointF(12.6, 4.8);
    p.drawPolygon(inner);
    p.setPen(Line(fur.dark, 0.9));
    p.setBrush(Glow(fur, QPointF(9.5, 10.4), 7.6));
    // The head's bounding rectangle, 1.8 to 17.2 across and 3.4 to 17.6 down, centres it at (9.5,
    // 10.5).
    p.drawEllipse(QRectF(1.8, 3.4, 15.4, 14.2));
    AnimalEyesAndNose(p, 9.2, 11.6);
    p.setPen(Line(kInk, 0.6));
    // The two whisker slopes scale dy by 1.6. From y 12.6 near the nose, the whiskers end at 11.64
    // and 13.88 on the outer side.
    for (qreal dy : {-0.6, 0.8}) {
        p.drawLine(QPointF(7.2, 12.6), QPointF(2.0, 12.6 + dy * 1.6));
        p.drawLine(QPointF(11.8, 12.6), QPointF(17.0, 12.6 + dy * 1.6));
    }
    // Two small curves meeting at (9.5, 13.2) form the cat's mouth under the nose.
    Curve(p, 8.0, 9.5, 13.2, 0.8, Line(kInk, 0.8));
    Curve(p, 9.5, 11.0, 13.2, 0.8, Line(kInk, 0.8));
}

void DogFace(QPainter& p) {
    const Skin fur{QColor(0xf4, 0xdc, 0xb8), QColor(0xcf, 0xa0, 0x6a), QColor(0x6a, 0x42, 0x18)};
    p.setPen(Line(fur.dark, 0.9));
    p.setBrush(Glow(fur, QPointF(9.5, 10), 7.6));
    // The head goes first here, and the ears are painted over its sides.
    p.drawEllipse(QRectF(2.8, 2.6, 13.4, 15.0));
    // Floppy ears.
    p.setBrush(QColor(0x7a, 0x4e, 0x22));
    QPainterPath ear;
    ear.moveTo(4.4, 3.4);
    ear.cubicTo(0.6, 3.8, 0.2, 10.0, 2.0, 12.4);
    ear.cubicTo(3.6, 12.0, 4.8, 9.0, 5.4, 6.0);
    ear.closeSubpath();
    p.drawPath(ear);
    // Translating by 19 and then mirroring maps x to 19 − x, which gives the second ear. For
    // example, the start point (4.4, 3.4) becomes (14.6, 3.4).
    p.drawPath(QTransform().translate(19, 0).scale(-1, 1).map(ear));
    // Muzzle.
    p.setPen(Line(fur.dark, 0.7));
    p.setBrush(QColor(0xfb, 0xee, 0xd8));
    p.drawEllipse(QPointF(9.5, 13.4), 3.8, 3.0);
    // The eyes and nose come after the muzzle so that the nose sits on top of it.
    AnimalEyesAndNose(p, 8.4, 11.4);
    p.setPen(Line(kInk, 0.8));
    p.drawLine(QPointF(9.5, 12.6), QPointF(9.5, 13.8));
    Curve(p, 7.8, 11.2, 14.0, 0.9, Line(kInk, 0.8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x6f, 0x8e));
    p.drawEllipse(QPointF(9.5, 15.6), 1.0, 0.9);
}

// ---- people ------------------------------------------------------------------

void Person(QPainter& p, const QColor& shirt, bool girl, QPointF offset = {}, qreal scale = 1.0) {
    // Save, translate and scale let callers place a smaller copy of the figure. Points are scaled
    // first and then offset. With Messenger's offset (−3, 1.6) and scale 0.88, the head centre
    // (9.5, 6.6) lands at about (5.36, 7.41). The restore at the end undoes this.
    p.save();
    p.translate(offset);
    p.scale(scale, scale);
    const QColor skin(0xff, 0xd8, 0xb0);
    const QColor outline(0x5a, 0x3a, 0x1a);
    QPainterPath body;
    // The shoulders and body run from the bottom edge at y 18.5 up to a rounded top at y 11.6. The
    // outline is a darker shade of the shirt.
    body.moveTo(3.0, 18.5);
    body.cubicTo(3.0, 13.0, 5.6, 11.6, 9.5, 11.6);
    body.cubicTo(13.4, 11.6, 16.0, 13.0, 16.0, 18.5);
    body.closeSubpath();
    p.setPen(Line(shirt.darker(170), 0.9));
    p.setBrush(shirt);
    p.drawPath(body);
    // The long hair panels are drawn before the face so that the face covers their inner edges.
    if (girl) {
        // Long hair falling beside the face to the shoulders.
        p.setPen(Line(QColor(0x5a, 0x2a, 0x0a), 0.7));
        p.setBrush(QColor(0x9a, 0x4e, 0x1a));
        p.drawRoundedRect(QRectF(4.2, 3.6, 3.4, 9.4), 1.6, 1.6);
        p.drawRoundedRect(QRectF(11.4, 3.6, 3.4, 9.4), 1.6, 1.6);
    }
    p.setPen(Line(outline, 0.8));
    p.setBrush(skin);
    p.drawEllipse(QPointF(9.5, 6.6), 3.9, 4.2);
    p.setPen(Qt::NoPen);
    p.setBrush(girl ? QColor(0x9a, 0x4e, 0x1a) : QColor(0x4a, 0x2c, 0x10));
    QPainterPath hair;
    // The hair cap is two cubics: one arches over the top of the head and one curves back under
    // it, forming a crescent across the forehead.
    hair.moveTo(5.4, 6.0);
    hair.cubicTo(5.2, 1.6, 13.8, 1.6, 13.6, 6.0);
    hair.cubicTo(11.6, 4.4, 8.0, 4.6, 5.4, 6.0);
    p.drawPath(hair);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(8.0, 7.0), 0.6, 0.75);
    p.drawEllipse(QPointF(11.0, 7.0), 0.6, 0.75);
    Curve(p, 8.0, 11.0, 8.9, 0.7, Line(QColor(0xa0, 0x30, 0x20), 0.7));
    p.restore();
}

// A person with open arms turned towards the other side of a hug.
void Hugger(QPainter& p, const QColor& shirt, bool girl, bool facingRight) {
    // For the left-facing hugger, translating by 19 and mirroring maps x to 19 − x, so the hand at
    // (17, 9.2) moves to (2, 9.2). Save and restore keep the mirror from affecting later drawing.
    p.save();
    if (!facingRight) {
        p.translate(kGrid, 0);
        p.scale(-1, 1);
    }
    // One arm reaching out and up, the hand open at its end.
    QPainterPath arm;
    arm.moveTo(10.0, 14.4);
    arm.quadTo(14.6, 14.0, 16.6, 10.2);
    // The arm is stroked twice, first with a dark pen 3.0 wide and then with the shirt colour 1.8
    // wide on top. This leaves a 0.6 outline on each side of the sleeve.
    p.setPen(Line(shirt.darker(170), 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arm);
    p.setPen(Line(shirt, 1.8));
    p.drawPath(arm);
    p.setPen(Line(QColor(0xa0, 0x60, 0x20), 0.6));
    p.setBrush(QColor(0xff, 0xd8, 0xb0));
    p.drawEllipse(QPointF(17.0, 9.2), 1.5, 1.5);
    // The person is drawn after the arm so the body covers where the arm starts. The person is
    // shifted 2.4 left, moved 0.4 down and scaled to 0.96, which leaves room for the reaching
    // hand.
    Person(p, shirt, girl, QPointF(-2.4, 0.4), 0.96);
    p.restore();
}

// ---- food and drink ----------------------------------------------------------

void Cake(QPainter& p) {
    p.setPen(Line(QColor(0x8a, 0x4a, 0x1a), 0.8));
    p.setBrush(QColor(0xc8, 0x80, 0x48));
    p.drawRoundedRect(QRectF(2.5, 9.5, 14, 7.5), 1.2, 1.2);
    // Icing dripping over the top.
    QPainterPath icing;
    // The icing outline follows the cake's rounded top corners and then comes back along a row of
    // drips.
    icing.moveTo(2.5, 10.6);
    icing.quadTo(2.5, 9.5, 3.6, 9.5);
    icing.lineTo(15.4, 9.5);
    icing.quadTo(16.5, 9.5, 16.5, 10.6);
    icing.lineTo(16.5, 12.0);
    // The loop runs for x = 16.5, 13.7, 10.9, 8.1 and 5.3. Each pass adds one drip that dips
    // towards y 14.0 and returns to y 12.0 2.8 units to the left, so the last one ends at 2.5. The
    // bound 2.6 stops the loop before a sixth pass, even if repeated subtraction leaves x slightly
    // above 2.5.
    for (qreal x = 16.5; x > 2.6; x -= 2.8) {
        icing.quadTo(x - 0.7, 14.0, x - 1.4, 12.2);
        icing.quadTo(x - 2.1, 11.4, x - 2.8, 12.0);
    }
    icing.closeSubpath();
    p.setPen(Line(QColor(0xd0, 0x70, 0x90), 0.6));
    p.setBrush(QColor(0xff, 0xc4, 0xd6));
    p.drawPath(icing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x40, 0x60));
    for (qreal x : {5.0, 9.5, 14.0})
        p.drawEllipse(QPointF(x, 15.0), 0.8, 0.8);
    // Candle and flame.
    p.setPen(Line(QColor(0x20, 0x50, 0xa0), 0.6));
    p.setBrush(QColor(0x80, 0xb8, 0xff));
    // The candle rises from the cake top at y 9.5, and the flame sits above it, reaching up to y
    // 0.6.
    p.drawRect(QRectF(8.6, 4.2, 1.8, 5.3));
    QPainterPath flame;
    flame.moveTo(9.5, 0.6);
    flame.quadTo(11.2, 2.6, 9.5, 3.8);
    flame.quadTo(7.8, 2.6, 9.5, 0.6);
    p.setPen(Line(QColor(0xe0, 0x60, 0x00), 0.5));
    p.setBrush(QColor(0xff, 0xc8, 0x20));
    p.drawPath(flame);
}

void Coffee(QPainter& p) {
    // Steam.
    p.setPen(Line(QColor(0xa0, 0xa0, 0xa8), 0.9));
    p.setBrush(Qt::NoBrush);
    for (qreal x : {6.5, 10.0}) {
        QPainterPath s;
        s.moveTo(x, 7.0);
        s.cubicTo(x - 1.4, 5.4, x + 1.4, 4.0, x, 1.6);
        p.drawPath(s);
    }
    p.setPen(Line(QColor(0x60, 0x60, 0x70), 0.8));
    p.setBrush(QColor(0xe8, 0xe8, 0xf0));
    // The saucer ellipse goes under the cup so that the cup's base overlaps it.
    p.drawEllipse(QPointF(9.0, 16.6), 8.0, 1.8);
    QPainterPath cup;
    cup.moveTo(3.0, 8.0);
    cup.lineTo(14.0, 8.0);
    cup.lineTo(13.0, 14.6);
    cup.quadTo(12.6, 16.2, 11.0, 16.2);
    cup.lineTo(6.0, 16.2);
    cup.quadTo(4.4, 16.2, 4.0, 14.6);
    cup.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(cup);
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(QColor(0x60, 0x60, 0x70), 1.3));
    // Arc angles are in sixteenths of a degree. A start of −100° and a span of 200° cover the
    // right-hand side of the ellipse, which forms the handle.
    p.drawArc(QRectF(12.0, 9.0, 5.0, 4.6), -100 * 16, 200 * 16);
    p.setPen(Line(QColor(0x3a, 0x1e, 0x08), 0.6));
    p.setBrush(QColor(0x6b, 0x3a, 0x14));
    // The dark coffee surface is an ellipse across the cup's rim at y 8.3.
    p.drawEllipse(QPointF(8.5, 8.3), 5.2, 1.2);
}

void Beer(QPainter& p) {
    const QRectF glass(3.0, 5.0, 10.0, 12.5);
    p.setPen(Line(QColor(0x8a, 0x5a, 0x00), 1.8));
    p.setBrush(Qt::NoBrush);
    // The handle is only outlined, with a thick pen, and is drawn before the glass so that the
    // glass hides its left part.
    p.drawRoundedRect(QRectF(12.4, 7.6, 4.4, 6.8), 2.0, 2.0);
    // The gradient runs horizontally across the glass, from light amber on the left to darker on
    // the right.
    QLinearGradient amber(glass.left(), 0, glass.right(), 0);
    amber.setColorAt(0, QColor(0xff, 0xc2, 0x2e));
    amber.setColorAt(1, QColor(0xd8, 0x8a, 0x00));
    p.setPen(Line(QColor(0x8a, 0x5a, 0x00), 0.9));
    p.setBrush(amber);
    p.drawRoundedRect(glass, 1.2, 1.2);
    p.setPen(Line(QColor(0xff, 0xe8, 0xa0), 0.8));
    p.drawLine(QPointF(5.2, 9.0), QPointF(5.2, 15.6));
    // Foam over the rim.
    p.setPen(Line(QColor(0xb0, 0xa8, 0x98), 0.6));
    p.setBrush(QColor(0xff, 0xfc, 0xf2));
    QPainterPath foam;
    foam.addEllipse(QPointF(4.4, 5.4), 2.2, 2.0);
    foam.addEllipse(QPointF(8.0, 4.2), 2.8, 2.6);
    foam.addEllipse(QPointF(11.6, 5.4), 2.2, 2.0);
    foam.addRect(QRectF(3.0, 5.0, 10.0, 2.4));
    // simplified merges the three foam bubbles and the rectangle into one outline, so no internal
    // strokes show where they overlap.
    p.drawPath(foam.simplified());
}

void Martini(QPainter& p) {
    QPainterPath bowl;
    bowl.moveTo(2.0, 2.6);
    bowl.lineTo(17.0, 2.6);
    bowl.lineTo(9.5, 10.6);
    bowl.closeSubpath();
    p.setPen(Line(QColor(0x5a, 0x70, 0x90), 0.8));
    p.setBrush(QColor(0xe4, 0xf2, 0xff));
    p.drawPath(bowl);
    QPainterPath drink;
    // The drink triangle is inset from the bowl and drawn without a pen, so a band of pale glass
    // shows around it.
    drink.moveTo(3.8, 4.4);
    drink.lineTo(15.2, 4.4);
    drink.lineTo(9.5, 10.4);
    drink.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc0, 0xe6, 0x9c));
    p.drawPath(drink);
    p.setPen(Line(QColor(0x5a, 0x70, 0x90), 1.1));
    p.drawLine(QPointF(9.5, 10.6), QPointF(9.5, 16.4));
    p.drawLine(QPointF(6.0, 17.0), QPointF(13.0, 17.0));
    // Olive on a pick.
    p.setPen(Line(QColor(0x80, 0x50, 0x20), 0.7));
    // The pick runs diagonally through the olive. The red dot slightly off centre on the olive is
    // the pimento.
    p.drawLine(QPointF(7.0, 1.0), QPointF(11.8, 7.0));
    p.setPen(Line(QColor(0x30, 0x5a, 0x10), 0.6));
    p.setBrush(QColor(0x6a, 0xa0, 0x2a));
    p.drawEllipse(QPointF(10.6, 5.6), 1.6, 1.4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x30, 0x20));
    p.drawEllipse(QPointF(10.9, 5.4), 0.6, 0.6);
}

void Pizza(QPainter& p) {
    QPainterPath slice;
    // The slice runs from its point at the bottom (9.5, 18) up to a curved top edge. The crust
    // band is then laid over that edge.
    slice.moveTo(9.5, 18.0);
    slice.lineTo(2.0, 3.6);
    slice.quadTo(9.5, 0.4, 17.0, 3.6);
    slice.closeSubpath();
    p.setPen(Line(QColor(0xa0, 0x60, 0x10), 0.8));
    p.setBrush(QColor(0xff, 0xd8, 0x58));
    p.drawPath(slice);
    // Crust.
    QPainterPath crust;
    crust.moveTo(1.6, 3.4);
    crust.quadTo(9.5, 0.0, 17.4, 3.4);
    crust.lineTo(16.4, 5.4);
    crust.quadTo(9.5, 2.4, 2.6, 5.4);
    crust.closeSubpath();
    p.setBrush(QColor(0xd8, 0x90, 0x40));
    p.drawPath(crust);
    p.setPen(Line(QColor(0x8a, 0x14, 0x0c), 0.5));
    p.setBrush(QColor(0xd8, 0x2e, 0x20));
    p.drawEllipse(QPointF(7.0, 7.6), 1.6, 1.6);
    p.drawEllipse(QPointF(12.0, 8.0), 1.5, 1.5);
    p.drawEllipse(QPointF(9.4, 12.4), 1.4, 1.4);
    p.setPen(Qt::NoPen);
    p.setBrush(kLeaf);
    p.drawEllipse(QPointF(10.0, 6.4), 0.7, 0.5);
    p.drawEllipse(QPointF(8.0, 10.6), 0.6, 0.5);
}

// ---- sky ---------------------------------------------------------------------

void Sun(QPainter& p) {
    p.setPen(Line(QColor(0xf0, 0x8a, 0x00), 1.4));
    // The eight rays are at 22.5° + 45°·i, so none of them is exactly level or upright. Each ray
    // runs from radius 6.4 to 8.6, which keeps it clear of the grid edge.
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(45.0 * i + 22.5);
        p.drawLine(kMid + QPointF(qCos(a), qSin(a)) * 6.4, kMid + QPointF(qCos(a), qSin(a)) * 8.6);
    }
    const Skin sun{QColor(0xff, 0xf6, 0xa0), QColor(0xff, 0xc8, 0x10), QColor(0xd0, 0x70, 0x00)};
    // The disc is drawn after the rays, with radius 5.0, which leaves a 1.4 gap before the rays
    // start.
    Head(p, sun, kMid, 5.0);
}

void Moon(QPainter& p) {
    QPainterPath disc;
    disc.addEllipse(QPointF(9.0, 9.5), 7.6, 7.6);
    QPainterPath bite;
    bite.addEllipse(QPointF(13.2, 6.6), 6.8, 6.8);
    // The crescent is a disc with a second circle, offset up and to the right, subtracted from it.
    const QPainterPath crescent = disc.subtracted(bite);
    p.setPen(Line(QColor(0xb0, 0x80, 0x00), 0.8));
    p.setBrush(QColor(0xff, 0xe0, 0x50));
    p.drawPath(crescent);
    // A closed eye: the moon is asleep.
    Curve(p, 3.6, 5.6, 10.6, 0.8, Line(kInk, 0.9));
    // These lines trace two Z shapes beside the crescent, a larger one and a smaller one lower
    // down.
    p.setPen(Line(QColor(0x40, 0x60, 0xb0), 0.9));
    p.drawLine(QPointF(12.4, 11.0), QPointF(15.0, 11.0));
    p.drawLine(QPointF(15.0, 11.0), QPointF(12.4, 14.0));
    p.drawLine(QPointF(12.4, 14.0), QPointF(15.0, 14.0));
    p.drawLine(QPointF(15.6, 15.6), QPointF(17.4, 15.6));
    p.drawLine(QPointF(17.4, 15.6), QPointF(15.6, 17.6));
    p.drawLine(QPointF(15.6, 17.6), QPointF(17.4, 17.6));
}

QPolygonF StarShape(QPointF centre, qreal outer, qreal inner) {
    QPolygonF star;
    // Ten points alternate between the outer and inner radius, 36° apart, starting at −90°.
    // Because screen y grows downward, that first point is straight up. For Star, the top point is
    // at 10.2 − 8.8 = 1.4.
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
        star << centre + QPointF(qCos(a), qSin(a)) * r;
    }
    return star;
}

void Star(QPainter& p) {
    const Skin gold{QColor(0xff, 0xf4, 0x90), QColor(0xff, 0xc0, 0x10), QColor(0xb0, 0x70, 0x00)};
    p.setPen(Line(gold.dark, 0.9));
    p.setBrush(Glow(gold, QPointF(9.5, 10), 8));
    p.drawPolygon(StarShape(QPointF(9.5, 10.2), 8.8, 3.7));
}

void Umbrella(QPainter& p) {
    QPainterPath canopy;
    // The canopy's top is two cubics meeting at the peak (9.5, 1.2). Four scallops, each about 4.1
    // to 4.2 wide, bow up along the lower edge and end back at the start point.
    canopy.moveTo(1.2, 9.0);
    canopy.cubicTo(1.6, 3.4, 5.4, 1.2, 9.5, 1.2);
    canopy.cubicTo(13.6, 1.2, 17.4, 3.4, 17.8, 9.0);
    canopy.quadTo(15.6, 7.4, 13.6, 9.0);
    canopy.quadTo(11.6, 7.4, 9.5, 9.0);
    canopy.quadTo(7.4, 7.4, 5.4, 9.0);
    canopy.quadTo(3.4, 7.4, 1.2, 9.0);
    p.setPen(Line(QColor(0x10, 0x3a, 0x80), 0.8));
    // The gradient runs vertically from y 1 to 9, so the canopy darkens towards its rim.
    QLinearGradient cloth(0, 1, 0, 9);
    cloth.setColorAt(0, QColor(0x70, 0xa8, 0xff));
    cloth.setColorAt(1, QColor(0x20, 0x58, 0xd0));
    p.setBrush(cloth);
    p.drawPath(canopy);
    p.setPen(Line(QColor(0x10, 0x3a, 0x80), 0.6));
    p.drawLine(QPointF(9.5, 1.4), QPointF(9.5, 8.6));
    p.setPen(Line(QColor(0x5a, 0x3a, 0x1a), 1.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath handle;
    // The handle runs straight down from the canopy and ends in a hook that curls left to (6.2,
    // 16.0).
    handle.moveTo(9.5, 8.8);
    handle.lineTo(9.5, 15.6);
    handle.quadTo(9.5, 17.6, 7.8, 17.6);
    handle.quadTo(6.2, 17.6, 6.2, 16.0);
    p.drawPath(handle);
}

void Rainbow(QPainter& p) {
    const QColor bands[] = {QColor(0xe8, 0x24, 0x24), QColor(0xff, 0x90, 0x10),
                            QColor(0xff, 0xe0, 0x20), QColor(0x3c, 0xb8, 0x3c),
                            QColor(0x30, 0x70, 0xe0), QColor(0x80, 0x40, 0xc0)};
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by 1.2 per band, giving 8.4, 7.2, 6.0, 4.8, 3.6 and 2.4. The pen is 1.25
    // wide, slightly more than the step, so neighbouring bands overlap and no gap shows between
    // them.
    qreal r = 8.4;
    for (const QColor& c : bands) {
        // Flat caps end each band squarely on its baseline at y 14.0. The arcs cover the upper
        // half circle, from 0° to 180°.
        p.setPen(QPen(c, 1.25, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(QRectF(9.5 - r, 14.0 - r, 2 * r, 2 * r), 0, 180 * 16);
        r -= 1.2;
    }
    // Clouds at the feet.
    p.setPen(Line(QColor(0x90, 0xa0, 0xb0), 0.6));
    p.setBrush(Qt::white);
    // A cloud is drawn over each foot of the rainbow. Its three ellipses are merged with
    // simplified so it has one outline.
    for (qreal x : {2.4, 16.6}) {
        QPainterPath cloud;
        cloud.addEllipse(QPointF(x - 1.2, 14.6), 1.8, 1.6);
        cloud.addEllipse(QPointF(x + 1.0, 14.2), 2.0, 2.0);
        cloud.addEllipse(QPointF(x, 15.4), 2.4, 1.4);
        p.drawPath(cloud.simplified());
    }
}

// ---- plants and hearts -------------------------------------------------------

void RoseHead(QPainter& p, QPointF c, const QColor& petal, const QColor& dark) {
    // The petal ellipse is filled, then two unfilled arcs, one inside the other, draw the swirl of
    // the bloom.
    p.setPen(Line(dark, 0.7));
    p.setBrush(petal);
    p.drawEllipse(c, 4.0, 3.6);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 2.4, c.y() - 2.2, 4.8, 4.4), 30 * 16, 260 * 16);
    p.drawArc(QRectF(c.x() - 1.1, c.y() - 1.1, 2.2, 2.2), 200 * 16, 250 * 16);
}

void Leaf(QPainter& p, QPointF base, qreal angle, const QColor& fill, const QColor& edge) {
    // The leaf is drawn in local coordinates, starting at the base and pointing 4.2 units along
    // +x, then turned by `angle`. On screen, a positive angle turns clockwise because y grows
    // downward.
    p.save();
    p.translate(base);
    p.rotate(angle);
    QPainterPath leaf;
    leaf.moveTo(0, 0);
    leaf.quadTo(2.0, -1.8, 4.2, 0);
    leaf.quadTo(2.0, 1.8, 0, 0);
    p.setPen(Line(edge, 0.6));
    p.setBrush(fill);
    p.drawPath(leaf);
    p.restore();
}

void Rose(QPainter& p) {
    p.setPen(Line(kLeafDark, 1.2));
    p.drawLine(QPointF(9.5, 8.0), QPointF(9.5, 18.2));
    // A leaf at −30° points up and to the right, and one at 210° points up and to the left.
    Leaf(p, QPointF(9.5, 13.0), -30, kLeaf, kLeafDark);
    Leaf(p, QPointF(9.5, 15.0), 210, kLeaf, kLeafDark);
    // The bloom is drawn last so that it covers the top of the stem. It is centred at y 5.4 with
    // radius 3.6, so its bottom is at 9.0, below the stem's top at 8.0.
    RoseHead(p, QPointF(9.5, 5.4), kRedBright, kRedDark);
}

void WiltedRose(QPainter& p) {
    const QColor stem(0x6a, 0x6a, 0x2a);
    QPainterPath bent;
    bent.moveTo(7.0, 18.2);
    bent.cubicTo(7.0, 10.0, 9.0, 4.8, 13.6, 6.2);
    p.setPen(Line(stem, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bent);
    Leaf(p, QPointF(7.2, 14.0), 200, QColor(0x9a, 0x90, 0x40), stem);
    p.save();
    // The bud is drawn upright around its own origin and then turned 160°, so it hangs nearly
    // upside down at the end of the bent stem.
    p.translate(14.0, 9.6);
    p.rotate(160);
    p.setPen(Line(QColor(0x4a, 0x22, 0x1a), 0.7));
    p.setBrush(QColor(0x8a, 0x4a, 0x40));
    QPainterPath bud;
    bud.moveTo(0, -3.0);
    bud.quadTo(4.0, -2.0, 3.2, 1.6);
    bud.quadTo(1.6, 3.6, 0, 2.2);
    bud.quadTo(-1.6, 3.6, -3.2, 1.6);
    bud.quadTo(-4.0, -2.0, 0, -3.0);
    p.drawPath(bud);
    p.drawLine(QPointF(0, -2.6), QPointF(0, 1.8));
    p.restore();
    // A fallen petal.
    p.setPen(Line(QColor(0x4a, 0x22, 0x1a), 0.5));
    p.setBrush(QColor(0x8a, 0x4a, 0x40));
    p.drawEllipse(QPointF(14.6, 17.2), 1.8, 0.9);
}

QPainterPath HeartShape() {
    QPainterPath heart;
    // The heart starts at its bottom point, goes up and around the left lobe to the notch at (9.5,
    // 5.2), then goes around the right lobe and back down. The control points mirror each other
    // about x = 9.5.
    heart.moveTo(9.5, 17.2);
    heart.cubicTo(4.0, 13.0, 0.8, 9.8, 1.4, 6.0);
    heart.cubicTo(2.0, 2.2, 7.4, 1.2, 9.5, 5.2);
    heart.cubicTo(11.6, 1.2, 17.0, 2.2, 17.6, 6.0);
    heart.cubicTo(18.2, 9.8, 15.0, 13.0, 9.5, 17.2);
    heart.closeSubpath();
    return heart;
}

void Heart(QPainter& p) {
    const Skin red{QColor(0xff, 0x90, 0x98), kRedBright, kRedDark};
    p.setPen(Line(red.dark, 0.9));
    p.setBrush(Glow(red, QPointF(9.5, 9), 8));
    p.drawPath(HeartShape());
    p.setPen(Line(QColor(0xff, 0xff, 0xff, 190), 1.0));
    // The arc angles are in sixteenths of a degree, so this is a 70° white stroke on the upper
    // left of the left lobe, the heart's highlight.
    p.drawArc(QRectF(3.4, 4.4, 4.4, 4.4), 100 * 16, 70 * 16);
}

void BrokenHeart(QPainter& p) {
    const Skin red{QColor(0xff, 0x90, 0x98), kRedBright, kRedDark};
    // The crack zig-zags from the notch at (9.5, 4.4) down to the bottom at (9.5, 18.0).
    QPolygonF crack;
    crack << QPointF(9.5, 4.4) << QPointF(8.0, 7.6) << QPointF(10.6, 10.2) << QPointF(8.4, 13.2)
          << QPointF(9.5, 18.0);
    QPainterPath left;
    // The left region runs from beyond the top-left corner, down the crack, and past the bottom.
    // It spans −1 to 20 so it covers the whole heart.
    left.moveTo(-1, -1);
    left.lineTo(9.5, -1);
    for (const QPointF& pt : crack)
        left.lineTo(pt);
    left.lineTo(9.5, 20);
    left.lineTo(-1, 20);
    left.closeSubpath();
    QPainterPath right;
    right.addRect(QRectF(-1, -1, 21, 21));
    // The right region is a larger square minus the left region, so the two halves share exactly
    // the same crack edge.
    right = right.subtracted(left);
    const QPainterPath heart = HeartShape();
    p.setPen(Line(red.dark, 0.9));
    p.setBrush(Glow(red, QPointF(9.5, 9), 8));
    p.save();
    // Each half is moved and turned away from the other, −4° on the left and +4° on the right,
    // inside its own save and restore, which opens a gap along the crack.
    p.translate(-1.0, 0.4);
    p.rotate(-4);
    p.drawPath(heart.intersected(left));
    p.restore();
    p.save();
    p.translate(1.2, 0.0);
    p.rotate(4);
    p.drawPath(heart.intersected(right));
    p.restore();
}

void Lips(QPainter& p) {
    QPainterPath upper;
    // The upper lip runs from corner to corner with a dip at (9.5, 6.8) and closes back along a
    // shallow curve at the mouth line.
    upper.moveTo(1.0, 9.6);
    upper.cubicTo(3.6, 6.8, 6.4, 4.4, 9.5, 6.8);
    upper.cubicTo(12.6, 4.4, 15.4, 6.8, 18.0, 9.6);
    upper.quadTo(9.5, 10.8, 1.0, 9.6);
    QPainterPath lower;
    lower.moveTo(1.0, 9.6);
    // The lower lip shares that mouth line and bulges down to about y 15. It uses a lighter fill
    // than the upper lip.
    lower.quadTo(9.5, 11.2, 18.0, 9.6);
    lower.cubicTo(15.0, 15.4, 4.0, 15.4, 1.0, 9.6);
    p.setPen(Line(QColor(0x80, 0x00, 0x20), 0.8));
    p.setBrush(QColor(0xe0, 0x18, 0x4a));
    p.drawPath(upper);
    p.setBrush(QColor(0xf0, 0x30, 0x60));
    p.drawPath(lower);
    p.setPen(Line(QColor(0xff, 0xc0, 0xd0), 0.8));
    p.drawLine(QPointF(7.4, 12.6), QPointF(11.0, 12.6));
}

// ---- things ------------------------------------------------------------------

void Film(QPainter& p) {
    p.save();
    // Translating to the centre, rotating and translating back turns the strip −18° about the
    // middle of the grid rather than about its top-left corner.
    p.translate(kMid);
    p.rotate(-18);
    p.translate(-kMid);
    const QRectF strip(0.4, 5.0, 18.2, 9.0);
    p.setPen(Line(QColor(0x10, 0x10, 0x10), 0.7));
    p.setBrush(QColor(0x2c, 0x2c, 0x30));
    p.drawRect(strip);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The sprocket holes start at x = 1.4, 4.0, 6.6, 9.2, 11.8, 14.4 and 17.0. That is seven along
    // each edge, and the last one ends at 18.3, inside the strip's right edge at 18.6.
    for (qreal x = 1.4; x < 18.0; x += 2.6) {
        p.drawRect(QRectF(x, 5.6, 1.3, 1.1));
        p.drawRect(QRectF(x, 12.3, 1.3, 1.1));
    }
    p.setBrush(QColor(0x9c, 0xd0, 0xff));
    p.drawRect(QRectF(2.0, 7.4, 6.6, 4.2));
    p.setBrush(QColor(0xff, 0xd0, 0x80));
    p.drawRect(QRectF(10.4, 7.4, 6.6, 4.2));
    p.restore();
}

void Notes(QPainter& p) {
    const QColor ink(0x20, 0x30, 0x70);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.save();
    // Each note head is drawn at the origin after translating and rotating, so that it tilts −20°.
    // Save and restore undo that before the next head.
    p.translate(5.0, 15.4);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 2.4, 1.7);
    p.restore();
    p.save();
    p.translate(14.0, 13.4);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 2.4, 1.7);
    p.restore();
    p.setPen(Line(ink, 1.0));
    p.drawLine(QPointF(7.1, 14.8), QPointF(7.1, 4.0));
    p.drawLine(QPointF(16.1, 12.8), QPointF(16.1, 2.0));
    QPolygonF beam;
    // The beam joins the tops of the two stems and slopes up to the right. It is filled with the
    // ink brush, which is still set from the note heads.
    beam << QPointF(7.1, 4.0) << QPointF(16.1, 2.0) << QPointF(16.1, 4.6) << QPointF(7.1, 6.6);
    p.setPen(Qt::NoPen);
    p.drawPolygon(beam);
}

void Camera(QPainter& p) {
    p.setPen(Line(QColor(0x20, 0x20, 0x28), 0.8));
    p.setBrush(QColor(0x50, 0x50, 0x5c));
    // The top bump is drawn before the body so that the body covers its lower edge.
    p.drawRoundedRect(QRectF(6.0, 3.4, 6.0, 3.0), 0.8, 0.8);
    QLinearGradient body(0, 5, 0, 16);
    body.setColorAt(0, QColor(0x8a, 0x8a, 0x98));
    body.setColorAt(1, QColor(0x40, 0x40, 0x4a));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.2, 5.4, 16.6, 10.8), 1.8, 1.8);
    p.setBrush(QColor(0xd8, 0xd8, 0xe0));
    p.drawEllipse(QPointF(9.5, 10.8), 4.4, 4.4);
    // The lens glass uses a radial gradient centred slightly up and left of the lens, which places
    // its light spot there.
    QRadialGradient glass(QPointF(8.6, 9.8), 3.6);
    glass.setColorAt(0, QColor(0x80, 0xb0, 0xff));
    glass.setColorAt(1, QColor(0x10, 0x20, 0x50));
    p.setBrush(glass);
    p.drawEllipse(QPointF(9.5, 10.8), 3.0, 3.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x60));
    p.drawRect(QRectF(14.0, 6.8, 2.2, 1.4));
}

void Clock(QPainter& p) {
    p.setPen(Line(QColor(0x20, 0x40, 0x80), 1.1));
    QRadialGradient face(QPointF(8, 8), 10);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(0xd8, 0xe6, 0xf8));
    p.setBrush(face);
    p.drawEllipse(kMid, 8.2, 8.2);
    p.setPen(Line(QColor(0x20, 0x40, 0x80), 0.9));
    // Ticks at i = 0, 3, 6 and 9 lie at 0°, 90°, 180° and 270°, so only the four quarter marks are
    // drawn.
    for (int i = 0; i < 12; i += 3) {
        const qreal a = qDegreesToRadians(30.0 * i);
        p.drawLine(kMid + QPointF(qCos(a), qSin(a)) * 6.2, kMid + QPointF(qCos(a), qSin(a)) * 7.4);
    }
    p.setPen(Line(kInk, 1.3));
    // The long hand points straight up and the short hand points right and slightly down. The thin
    // red hand drawn last is the second hand.
    p.drawLine(kMid, kMid + QPointF(0, -5.6));
    p.drawLine(kMid, kMid + QPointF(3.6, 1.4));
    p.setPen(Line(QColor(0xd0, 0x20, 0x20), 0.6));
    p.drawLine(kMid, kMid + QPointF(-3.8, 4.2));
}

void Gift(QPainter& p) {
    p.setPen(Line(QColor(0x10, 0x40, 0x80), 0.8));
    p.setBrush(QColor(0x3a, 0x8a, 0xe8));
    p.drawRect(QRectF(2.4, 9.0, 14.2, 8.6));
    p.setBrush(QColor(0x5a, 0xa4, 0xff));
    // The lid is one unit wider on each side than the box below it.
    p.drawRect(QRectF(1.4, 6.2, 16.2, 3.2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0x20, 0x40));
    p.drawRect(QRectF(8.4, 6.2, 2.2, 11.4));
    // Bow.
    p.setPen(Line(QColor(0x90, 0x00, 0x20), 0.7));
    // The bow loops keep the red ribbon brush and gain a dark red outline.
    p.drawEllipse(QPointF(6.8, 4.0), 2.6, 1.8);
    p.drawEllipse(QPointF(12.2, 4.0), 2.6, 1.8);
    p.drawEllipse(QPointF(9.5, 5.2), 1.2, 1.2);
}

void Bulb(QPainter& p) {
    p.setPen(QPen(QColor(0xff, 0xc8, 0x30), 0.9, Qt::SolidLine, Qt::RoundCap));
    // The rays are at −150°, −115°, −65° and −30° around (9.5, 7.4). Negative angles point upward
    // on screen, so all four fan out above the glass.
    for (int deg : {-150, -115, -65, -30}) {
        const qreal a = qDegreesToRadians(qreal(deg));
        const QPointF c(9.5, 7.4);
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * 6.8, c + QPointF(qCos(a), qSin(a)) * 8.4);
    }
    QPainterPath glass;
    glass.moveTo(7.2, 13.2);
    glass.cubicTo(6.8, 11.0, 4.2, 10.0, 4.2, 7.2);
    glass.cubicTo(4.2, 4.2, 6.6, 2.2, 9.5, 2.2);
    glass.cubicTo(12.4, 2.2, 14.8, 4.2, 14.8, 7.2);
    glass.cubicTo(14.8, 10.0, 12.2, 11.0, 11.8, 13.2);
    glass.closeSubpath();
    const Skin light{QColor(0xff, 0xff, 0xd0), QColor(0xff, 0xe6, 0x40), QColor(0xb0, 0x80, 0x00)};
    p.setPen(Line(light.dark, 0.8));
    // Glow gives the glass its light centre, as it does for the faces.
    p.setBrush(Glow(light, QPointF(9.5, 7.2), 5.5));
    p.drawPath(glass);
    p.setPen(Line(QColor(0xb0, 0x80, 0x00), 0.6));
    p.setBrush(Qt::NoBrush);
    // Two lines inside the glass rise from the base towards the middle and form the filament.
    p.drawLine(QPointF(8.2, 12.8), QPointF(8.8, 8.6));
    p.drawLine(QPointF(10.8, 12.8), QPointF(10.2, 8.6));
    p.setPen(Line(QColor(0x50, 0x50, 0x58), 0.6));
    p.setBrush(QColor(0xa8, 0xa8, 0xb4));
    p.drawRoundedRect(QRectF(7.0, 13.2, 5.0, 3.4), 0.8, 0.8);
    p.drawLine(QPointF(7.2, 14.9), QPointF(11.8, 14.9));
    p.setBrush(QColor(0x50, 0x50, 0x58));
    p.drawRoundedRect(QRectF(8.2, 16.6, 2.6, 1.4), 0.6, 0.6);
}

// A fist with the thumb up; turned upside down for thumbs down.
void Thumb(QPainter& p, bool up) {
    p.save();
    if (!up) {
        // Translating to (19, 19) and then rotating 180° maps (x, y) to (19 − x, 19 − y), which
        // turns the whole hand upside down for thumbs down.
        p.translate(kGrid, kGrid);
        p.rotate(180);
    }
    const QColor skin(0xff, 0xd0, 0x98);
    const QColor edge(0xa0, 0x60, 0x20);
    p.setPen(Line(edge, 0.8));
    p.setBrush(skin);
    // Thumb.
    p.drawRoundedRect(QRectF(5.2, 1.2, 4.2, 9.6), 2.1, 2.1);
    // Fist with the fingers' lines.
    p.drawRoundedRect(QRectF(3.6, 8.0, 10.6, 9.6), 2.6, 2.6);
    p.setPen(Line(edge, 0.7));
    // Finger lines on the right half of the fist, where the fingers fold.
    for (qreal y : {10.8, 13.2, 15.4})
        p.drawLine(QPointF(9.0, y), QPointF(14.0, y));
    // Cuff.
    p.setPen(Line(QColor(0x10, 0x30, 0x70), 0.7));
    p.setBrush(QColor(0x3a, 0x70, 0xd0));
    p.drawRect(QRectF(14.2, 8.6, 3.6, 8.6));
    p.restore();
}

void Envelope(QPainter& p) {
    const QRectF sheet(1.0, 4.0, 17.0, 11.6);
    QLinearGradient paper(0, sheet.top(), 0, sheet.bottom());
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(0xf6, 0xe8, 0xc8));
    p.setPen(Line(QColor(0x90, 0x70, 0x30), 0.9));
    p.setBrush(paper);
    p.drawRect(sheet);
    p.setBrush(Qt::NoBrush);
    // The lower edges run from the bottom corners to about the middle. The flap then draws a V
    // from the top corners down to (9.5, 11.0).
    p.drawLine(QPointF(1.2, 15.4), QPointF(7.6, 9.8));
    p.drawLine(QPointF(17.8, 15.4), QPointF(11.4, 9.8));
    QPainterPath flap;
    flap.moveTo(1.2, 4.2);
    flap.lineTo(9.5, 11.0);
    flap.lineTo(17.8, 4.2);
    p.drawPath(flap);
    p.setPen(Qt::NoPen);
    p.setBrush(kRedBright);
    // The red seal sits over the flap's point.
    p.drawEllipse(QPointF(9.5, 10.4), 1.5, 1.5);
}

void Telephone(QPainter& p) {
    const QColor body(0xd8, 0x26, 0x26);
    const QColor edge(0x78, 0x08, 0x08);
    p.setPen(Line(edge, 0.8));
    p.setBrush(body);
    QPainterPath base;
    base.moveTo(3.2, 17.4);
    base.lineTo(5.2, 9.4);
    base.lineTo(13.8, 9.4);
    base.lineTo(15.8, 17.4);
    base.closeSubpath();
    p.drawPath(base);
    // Handset across the top.
    QPainterPath handset;
    // The handset is an arch across the top with a notch cut into its underside. The two ends step
    // in to x 4.4 and 14.6.
    handset.moveTo(1.0, 8.2);
    handset.quadTo(1.0, 3.0, 9.5, 3.0);
    handset.quadTo(18.0, 3.0, 18.0, 8.2);
    handset.lineTo(14.6, 8.2);
    handset.lineTo(13.8, 6.4);
    handset.lineTo(5.2, 6.4);
    handset.lineTo(4.4, 8.2);
    handset.closeSubpath();
    p.drawPath(handset);
    // Dial.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9.5, 13.2), 2.8, 2.8);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    // The dial is a white disc with a small dark centre.
    p.drawEllipse(QPointF(9.5, 13.2), 0.9, 0.9);
}

void Car(QPainter& p) {
    QPainterPath body;
    // The body outline traces the car's side: a low hood and trunk, and a raised cabin between x
    // 5.2 and 16.0.
    body.moveTo(0.8, 14.0);
    body.lineTo(0.8, 10.6);
    body.quadTo(1.0, 9.2, 3.0, 9.0);
    body.lineTo(5.2, 8.8);
    body.lineTo(7.4, 5.0);
    body.quadTo(7.8, 4.4, 8.8, 4.4);
    body.lineTo(13.0, 4.4);
    body.quadTo(14.0, 4.4, 14.4, 5.2);
    body.lineTo(16.0, 8.8);
    body.quadTo(18.2, 9.2, 18.2, 11.0);
    body.lineTo(18.2, 14.0);
    body.closeSubpath();
    p.setPen(Line(QColor(0x70, 0x08, 0x08), 0.8));
    QLinearGradient paint(0, 4, 0, 14);
    paint.setColorAt(0, QColor(0xff, 0x60, 0x50));
    paint.setColorAt(1, QColor(0xc8, 0x10, 0x10));
    p.setBrush(paint);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xe8, 0xff));
    QPolygonF window;
    window << QPointF(6.8, 8.6) << QPointF(8.4, 5.6) << QPointF(10.6, 5.6) << QPointF(10.6, 8.6);
    p.drawPolygon(window);
    window.clear();
    window << QPointF(11.6, 8.6) << QPointF(11.6, 5.6) << QPointF(13.2, 5.6) << QPointF(14.6, 8.6);
    p.drawPolygon(window);
    p.setBrush(QColor(0xff, 0xf0, 0x80));
    // The yellow square near the front at the right is the headlight.
    p.drawRect(QRectF(16.8, 10.2, 1.2, 1.2));
    // The wheels sit at y 14.2, on the body's lower edge. The pen and brush are set again on each
    // pass because the hub brush from the previous wheel is still active.
    for (qreal x : {4.8, 14.2}) {
        p.setPen(Line(QColor(0x10, 0x10, 0x10), 0.6));
        p.setBrush(QColor(0x28, 0x28, 0x2c));
        p.drawEllipse(QPointF(x, 14.2), 2.4, 2.4);
        p.setBrush(QColor(0xc0, 0xc0, 0xc8));
        p.drawEllipse(QPointF(x, 14.2), 1.0, 1.0);
    }
}

// The program's own sign: a green figure with a speech bubble.
void Messenger(QPainter& p) {
    // The figure is scaled to 0.88 and shifted left and down, which leaves the upper right free
    // for the bubble.
    Person(p, QColor(0x3f, 0xb4, 0x4a), false, QPointF(-3.0, 1.6), 0.88);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(9.6, 0.8, 8.8, 6.6), 2.6, 2.6);
    QPolygonF tail;
    tail << QPointF(11.0, 6.0) << QPointF(9.6, 9.4) << QPointF(13.6, 6.8);
    // The tail triangle is added to the bubble and merged with simplified, so the bubble and tail
    // share one outline.
    bubble.addPolygon(tail);
    p.setPen(Line(QColor(0x1d, 0x4b, 0x94), 0.8));
    p.setBrush(Qt::white);
    p.drawPath(bubble.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x7b, 0xd8));
    for (qreal x : {11.8, 14.0, 16.2})
        p.drawEllipse(QPointF(x, 4.1), 0.75, 0.75);
}

void Handcuffs(QPainter& p) {
    const QColor steel(0x70, 0x78, 0x88);
    const QColor shine(0xd8, 0xdc, 0xe4);
    p.setBrush(Qt::NoBrush);
    // Each ring is stroked twice, first dark and 3.0 wide, then pale and 1.4 wide on top, which
    // looks like polished steel. The small square above each ring sits just above its top at y
    // 8.8.
    for (const QPointF& c : {QPointF(5.0, 12.4), QPointF(14.0, 12.4)}) {
        p.setPen(Line(steel.darker(140), 3.0));
        p.drawEllipse(c, 3.6, 3.6);
        p.setPen(Line(shine, 1.4));
        p.drawEllipse(c, 3.6, 3.6);
        p.setPen(Line(steel.darker(140), 0.8));
        p.setBrush(QColor(0xa0, 0xa8, 0xb4));
        p.drawRect(QRectF(c.x() - 1.3, c.y() - 6.4, 2.6, 2.6));
        // The brush is reset after the square because the next ring's outline must not be filled.
        p.setBrush(Qt::NoBrush);
    }
    // The chain.
    p.setPen(Line(steel.darker(130), 0.9));
    // Three small ellipses in an arc between the two squares form the chain.
    p.drawEllipse(QPointF(7.3, 4.4), 1.4, 0.9);
    p.drawEllipse(QPointF(9.5, 3.6), 1.4, 0.9);
    p.drawEllipse(QPointF(11.7, 4.4), 1.4, 0.9);
}

// Draws a cell on the 19-unit grid; false for a cell without a picture.
bool Draw(QPainter& p, int cell) {
    // The cases fall in blocks that start at multiples of 30, one block per page comment, and all
    // lie below 150, the bound that EmoticonPixmap checks. Cells in a block that have no case fall
    // through to false.
    switch (cell) {
        // Page 0: faces.
        case 0:
            SmileFace(p);
            return true;  // :-)
        case 2:
            HotFace(p);
            return true;  // (H)
        case 3:
            SurprisedFace(p);
            return true;  // :-O
        case 4:
            WinkFace(p);
            return true;  // ;-)
        case 5:
            TongueFace(p);
            return true;  // :-P
        case 9:
            CryingFace(p);
            return true;  // :'(
        case 10:
            AngryFace(p);
            return true;  // :-@
        case 11:
            ConfusedFace(p);
            return true;  // :-S
        case 13:
            SadFace(p);
            return true;  // :-(
        case 15:
            GrinFace(p);
            return true;  // :-D
        case 17:
            FlatFace(p);
            return true;  // :-|
        case 19:
            EmbarrassedFace(p);
            return true;  // :-$
        // Page 1: food and drink.
        case 30:
            Cake(p);
            return true;  // (^)
        case 31:
            Coffee(p);
            return true;  // (C)
        case 32:
            Beer(p);
            return true;  // (B)
        case 33:
            Martini(p);
            return true;  // (D)
        case 46:
            Pizza(p);
            return true;  // (pi)
        // Page 2: sky and weather.
        case 60:
            Sun(p);
            return true;  // (#)
        case 61:
            Moon(p);
            return true;  // (S)
        case 62:
            Star(p);
            return true;  // (*)
        case 66:
            Umbrella(p);
            return true;  // (um)
        case 68:
            Rainbow(p);
            return true;  // (R)
        // Page 3: animals and flowers.
        case 90:
            CatFace(p);
            return true;  // (@)
        case 91:
            DogFace(p);
            return true;  // (&)
        case 92:
            BatFace(p);
            return true;  // :-[
        case 93:
            Rose(p);
            return true;  // (F)
        case 94:
            WiltedRose(p);
            return true;  // (W)
        // Page 4: everything else.
        case 120:
            Heart(p);
            return true;  // (L)
        case 121:
            BrokenHeart(p);
            return true;  // (U)
        case 122:
            Film(p);
            return true;  // (~)
        case 123:
            Notes(p);
            return true;  // (8)
        case 124:
            Camera(p);
            return true;  // (P)
        case 125:
            Clock(p);
            return true;  // (O)
        case 126:
            Gift(p);
            return true;  // (G)
        case 127:
            Bulb(p);
            return true;  // (I)
        case 128:
            Thumb(p, true);
            return true;  // (Y)
        case 129:
            Thumb(p, false);
            return true;  // (N)
        case 130:
            Person(p, QColor(0x3a, 0x7b, 0xd8), false);
            return true;  // (Z)
        case 131:
            Person(p, QColor(0xf0, 0x6a, 0xb0), true);
            return true;  // (X)
        case 132:
            Lips(p);
            return true;  // (K)
        case 133:
            DevilFace(p);
            return true;  // (6)
        case 134:
            AngelFace(p);
            return true;  // (A)
        case 135:
            Hugger(p, QColor(0x3a, 0x7b, 0xd8), false, true);
            return true;  // ({)
        case 136:
            Hugger(p, QColor(0xf0, 0x6a, 0xb0), true, false);
            return true;  // (})
        case 137:
            Envelope(p);
            return true;  // (E)
        case 138:
            Telephone(p);
            return true;  // (T)
        case 146:
            Car(p);
            return true;  // (au)
        case 147:
            Messenger(p);
            return true;  // (M)
        case 149:
            Handcuffs(p);
            return true;  // (%)
        default:
            return false;
    }
}

// Pixmaps must not outlive the application object, so the kept pictures are
// dropped when it goes.
using Kept = QHash<std::pair<quint64, quint32>, QPixmap>;

Kept& KeptPictures() {
    // The map is created on the heap the first time it is used, and the post routine is registered
    // in that same step. The routine runs when the application object is destroyed, while pixmaps
    // can still be released. The map itself is never deleted, so destruction at exit has no
    // pixmaps left to free.
    static Kept* kept = [] {
        // The routine calls KeptPictures again, which by then returns the map that already exists.
        qAddPostRoutine([] { KeptPictures().clear(); });
        return new Kept;
    }();
    return *kept;
}

}  // namespace

QPixmap EmoticonPixmap(int cell, int size, qreal dpr) {
    // A negative cell, a cell of 150 or more, or a size below 1 gives a null pixmap without
    // drawing or touching the map.
    if (cell < 0 || cell >= 150 || size < 1)
        return {};
    Kept& kept = KeptPictures();
    // The cell fills the high 32 bits and the size fills the low 32. For example, cell 15 at size
    // 19 gives 15·2^32 + 19 = 64424509459. RatioKey(dpr) is paired with this, so each scale of the
    // same picture is kept separately.
    const std::pair key((quint64(quint32(cell)) << 32) | quint32(size), RatioKey(dpr));
    // On a hit, the stored pixmap is returned. QPixmap is implicitly shared, so returning it
    // shares the stored data.
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return *it;
    QPixmap pixmap = DrawPicture(size, dpr, [&](QPainter& p) {
        // Scaling by size/19 maps the grid onto the pixmap. At size 38, for example, the factor is
        // 2, so the centre (9.5, 9.5) lands at (19, 19).
        p.scale(size / kGrid, size / kGrid);
        return Draw(p, cell);
    });
    // Only non-null results are stored, so a call that produced no picture is drawn again the next
    // time it is asked for.
    if (!pixmap.isNull())
        kept.insert(key, pixmap);
    return pixmap;
}

}  // namespace quillon
