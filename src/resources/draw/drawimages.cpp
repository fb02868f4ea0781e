// Draws the Installer's compiled-in images, its Windows icon and a preview
// sheet of all of them. Usage: drawimages <resource dir> <preview png>
#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <cmath>
#include <cstdlib>

namespace
{

// The shared palette. gradientFrom and gradientTo are the two ends of every blue-to-teal gradient,
// and they also tint the sparkles, floor lines and wire cubes.
const QColor windowBack(40, 40, 40);
const QColor accent(0x16, 0x7e, 0xf1);
const QColor gradientFrom(0x73, 0xb6, 0xff);
const QColor gradientTo(0x03, 0xe0, 0xaf);
const QColor iconGrey(0xcc, 0xcc, 0xcc);
// The one family all text is set in; main refuses to run when fonts do not resolve to it.
const QString fontFamily = QStringLiteral("Noto Sans CJK SC");

// The scale every image is being drawn at: 1, or 2 for the @2x files. Painters
// on these images keep working in the 1x coordinates.
qreal drawingScale = 1;

// Allocates width × height logical pixels at drawingScale. At scale 2, a 13 × 14 request gives a
// 26 × 28 image whose device pixel ratio lets painters keep using 13 × 14 coordinates. The fill is
// needed because a new QImage is uninitialised.
QImage transparentImage(int width, int height)
{
    QImage image(qRound(width * drawingScale), qRound(height * drawingScale),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(drawingScale);
    image.fill(Qt::transparent);
    return image;
}

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Pixel sizes keep text the same number of image pixels at each scale. Hinting is off so glyph
// outlines are not snapped to the grid. Spacing, in absolute pixels, is set only when asked for.
QFont uiFont(int pixelSize, int weight, qreal spacing = 0)
{
    QFont font(fontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// ---------------------------------------------------------------- small icons

// Fills the outline of the stroke rather than drawing it with the pen: thin pens
// take a rasteriser path that centres pixels on whole coordinates, fills do not.
void strokeByFill(QPainter& p, const QPolygonF& line, QColor color, qreal width)
{
    QPainterPath path;
    path.addPolygon(line);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // Flat caps end the outline exactly at the first and last point, and mitre joins keep the
    // corners sharp.
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    p.fillPath(stroker.createStroke(path), color);
}

QImage drawClose()
{
    QImage image = transparentImage(12, 12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // An odd span through pixel centres crosses in one pixel instead of a 2 x 2 blot.
    strokeByFill(p, polygon({ { 1, 1 }, { 10, 10 } }), iconGrey, 1.1);
    strokeByFill(p, polygon({ { 10, 1 }, { 1, 10 } }), iconGrey, 1.1);
    return image;
}

QImage drawMin()
{
    QImage image = transparentImage(20, 18);
    QPainter p(&image);
    // One whole-pixel row from x 5 to 14 at y 9 of the 20 × 18 image, so no antialiasing is
    // needed; at scale 2 it becomes two rows.
    p.fillRect(QRect(5, 9, 10, 1), iconGrey);
    return image;
}

QImage drawChevron(bool up)
{
    QImage image = transparentImage(10, 7);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (up) {
        // Mirrors the down chevron: y becomes 7 − y, so the point at y 4.5 lands at 2.5 and the
        // ends at 6.
        p.translate(0, 7);
        p.scale(1, -1);
    }
    // Even width: the point is two pixels wide, centred on the image.
    strokeByFill(p, polygon({ { 1, 1 }, { 4.5, 4.5 }, { 5.5, 4.5 }, { 9, 1 } }),
        QColor(0xd6, 0xd6, 0xd6), 1.2);
    return image;
}

// ---------------------------------------------------------------- the cube mark

struct Cube {
    QPointF top, upperRight, lowerRight, bottom, lowerLeft, upperLeft, centre;
};

// A cube centred in its box, drawn with 2:1 slopes so that small sizes step
// cleanly along the pixel grid. The corner nearest the viewer is "centre".
Cube cubeAt(QPointF c, qreal halfWidth, qreal edge)
{
    // Example: drawLogo's centre (6.5, 7), half-width 6.5 and edge 7.5 give a rise of 3.25 and a
    // top of 0. The top point is then (6.5, 0), the bottom (6.5, 14) and the sides at x 0 and 13,
    // which is exactly the 13 × 14 image.
    const qreal rise = halfWidth / 2;
    const qreal top = c.y() - (2 * rise + edge) / 2;
    const qreal x = c.x();
    return { { x, top }, { x + halfWidth, top + rise }, { x + halfWidth, top + rise + edge },
        { x, top + 2 * rise + edge }, { x - halfWidth, top + rise + edge },
        { x - halfWidth, top + rise }, { x, top + 2 * rise } };
}

// The product's mark: a lit cube, top face in the light blue, the left face in
// the accent blue and the shadow side in the teal of the progress gradient.
// Thin seams between the faces read as facets once there is room for them.
void paintCubeMark(QPainter& target, const Cube& cube, qreal seam, qreal rim = 0)
{
    const QRectF bounds = QPolygonF(
        { cube.top, cube.upperRight, cube.lowerRight, cube.bottom, cube.lowerLeft, cube.upperLeft })
                              .boundingRect();
    // The layer covers the cube's bounds plus one pixel on each side, leaving room for antialiased
    // edges, and is drawn back at the same offset.
    const QRect area = bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
    // Faces and seams go to this separate layer because the Clear composition below would
    // otherwise punch holes through whatever the target already holds.
    QImage layer = transparentImage(area.width(), area.height());
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    p.setPen(Qt::NoPen);

    // Each face is a quad from the outline to the near corner; the top face fades from a paler
    // blue at the top corner to gradientFrom at the near corner.
    QLinearGradient topFill(cube.top, cube.centre);
    topFill.setColorAt(0, QColor(0xb8, 0xdc, 0xff));
    topFill.setColorAt(1, gradientFrom);
    p.setBrush(topFill);
    p.drawPolygon(polygon({ cube.top, cube.upperRight, cube.centre, cube.upperLeft }));

    QLinearGradient leftFill(cube.upperLeft, cube.bottom);
    leftFill.setColorAt(0, QColor(0x2f, 0x93, 0xff));
    leftFill.setColorAt(1, QColor(0x10, 0x62, 0xd0));
    p.setBrush(leftFill);
    p.drawPolygon(polygon({ cube.upperLeft, cube.centre, cube.bottom, cube.lowerLeft }));

    QLinearGradient rightFill(cube.centre, cube.lowerRight);
    rightFill.setColorAt(0, QColor(0x12, 0xe6, 0xbb));
    rightFill.setColorAt(1, QColor(0x02, 0xa8, 0x88));
    p.setBrush(rightFill);
    p.drawPolygon(polygon({ cube.centre, cube.upperRight, cube.lowerRight, cube.bottom }));

    if (seam > 0) {
        // Clear erases along the three edges that leave the near corner, leaving transparent seams
        // `seam` wide between the faces.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, seam, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(cube.centre, cube.upperLeft);
        p.drawLine(cube.centre, cube.upperRight);
        p.drawLine(cube.centre, cube.bottom);
    }
    if (rim > 0) {
        // Light catching the far edges of the top face.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // SourceAtop keeps the rim only where the faces are already painted, so its round caps
        // cannot spill outside the cube.
        p.setPen(QPen(withAlpha(Qt::white, 150), rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(polygon({ cube.upperLeft, cube.top, cube.upperRight }));
    }
    p.end();
    target.drawImage(area.topLeft(), layer);
}

QImage drawLogo()
{
    QImage image = transparentImage(13, 14);
    QPainter p(&image);
    // Seam 1.0 and no rim; the cube fills the 13 × 14 image edge to edge.
    paintCubeMark(p, cubeAt({ 6.5, 7 }, 6.5, 7.5), 1.0);
    return image;
}

QImage drawIcon(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    // Small sizes fill the square on whole pixels; the big ones get a margin.
    const qreal halfWidth = size <= 24 ? size / 2.0 : std::round(size * 0.45);
    const qreal edge = size <= 24 ? size / 2.0 : std::round(halfWidth * 1.1);
    // Seams start at size 32, where 32 × 0.025 = 0.8 is raised to 1.
    paintCubeMark(p, cubeAt({ size / 2.0, size / 2.0 }, halfWidth, edge),
        size < 32 ? 0.0 : std::max(1.0, size * 0.025));
    return image;
}

// ---------------------------------------------------------------- banners

// Dark rounded card with a faint perspective floor: the common ground of all
// three banners.
void paintBackdrop(QPainter& p, const QSize& size, QPointF vanishing, qreal floorFrom)
{
    const QRectF card(0, 0, size.width(), size.height());
    QPainterPath shape;
    shape.addRoundedRect(card, 6, 6);
    // The clip stays on the painter after return, so everything the banner draws later stays
    // inside the rounded card.
    p.setClipPath(shape);

    QLinearGradient back(card.topLeft(), card.bottomRight());
    back.setColorAt(0, QColor(0x1f, 0x29, 0x37));
    back.setColorAt(0.6, QColor(0x16, 0x1c, 0x25));
    back.setColorAt(1, QColor(0x11, 0x15, 0x1b));
    p.fillRect(card, back);

    // The floor lines go to their own layer so that the DestinationIn fade below thins only them,
    // not the card.
    QImage floor = transparentImage(size.width(), size.height());
    {
        QPainter f(&floor);
        f.setRenderHint(QPainter::Antialiasing);
        f.setPen(QPen(withAlpha(gradientFrom, 150), 0.7));
        const qreal bottom = size.height();
        // Rails run towards the vanishing point; the fade below hides their far ends.
        for (int i = -14; i <= 14; ++i) {
            // There are 29 rails. Rail i starts 26·i pixels from the vanishing x, 40 below the
            // image, and ends 0.08 of that distance from it, so i = 1 runs from x + 26 to x +
            // 2.08.
            const qreal spacing = i * 26.0;
            f.drawLine(QPointF(vanishing.x() + spacing, bottom + 40),
                QPointF(vanishing.x() + spacing * 0.08, vanishing.y()));
        }
        for (int k = 1; k <= 14; ++k) {
            // Cross lines sit at floorFrom plus (k/14)^2.2 of the distance to 30 below the image,
            // so the gaps widen towards the viewer and the last line falls outside.
            const qreal y = floorFrom + std::pow(k / 14.0, 2.2) * (bottom + 30 - floorFrom);
            f.drawLine(QPointF(0, y), QPointF(size.width(), y));
        }
        // DestinationIn scales the lines' alpha by the gradient's alpha. That is 0 at and above
        // floorFrom, where the gradient pads, and 70/255 at the bottom, so a line drawn at alpha
        // 150 ends near 41.
        f.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, floorFrom, 0, bottom);
        fade.setColorAt(0, withAlpha(Qt::black, 0));
        fade.setColorAt(1, withAlpha(Qt::black, 70));
        f.fillRect(floor.rect(), fade);
    }
    p.drawImage(0, 0, floor);
}

void paintGlow(QPainter& p, QPointF centre, qreal radius, QColor color, int alpha)
{
    // A radial fade from `alpha` at the centre to none at `radius`; the pen is cleared so the
    // ellipse has no outline.
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, withAlpha(color, alpha));
    glow.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
}

// A few soft beams from a light above the scene.
void paintRays(QPainter& p, QPointF source, const QList<qreal>& angles, qreal length, int alpha)
{
    p.setPen(Qt::NoPen);
    for (qreal angle : angles) {
        // Angles are in radians and y points down, so angles between π/2 and π aim down and to the
        // left. Each beam spans ±0.035 rad, about 15 pixels wide at 220 pixels out.
        const qreal spread = 0.035;
        const QPointF a
            = source + QPointF(std::cos(angle - spread), std::sin(angle - spread)) * length;
        const QPointF b
            = source + QPointF(std::cos(angle + spread), std::sin(angle + spread)) * length;
        // The gradient runs along the beam's axis and fades to nothing at its tip.
        QLinearGradient beam(source, (a + b) / 2);
        beam.setColorAt(0, withAlpha(QColor(0xd8, 0xec, 0xff), alpha));
        beam.setColorAt(1, withAlpha(QColor(0xd8, 0xec, 0xff), 0));
        p.setBrush(beam);
        p.drawPolygon(polygon({ source, a, b }));
    }
}

// Tiny points of light, placed the same on every run.
void paintSparkles(QPainter& p, const QRectF& area, int count, quint32 seed)
{
    // A linear congruential step on the 32-bit seed. The top 24 bits divided by 2^24 give a value
    // in [0, 1), and a given seed always yields the same sequence.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    p.setPen(Qt::NoPen);
    // Each sparkle takes five draws: x, y, a radius of 0.5 to 1.4, the colour, and an alpha of 60
    // to 199.
    for (int i = 0; i < count; ++i) {
        const QPointF at(area.left() + next() * area.width(), area.top() + next() * area.height());
        const qreal radius = 0.5 + next() * 0.9;
        const QColor color = next() < 0.5 ? gradientFrom : gradientTo;
        p.setBrush(withAlpha(color, 60 + int(next() * 140)));
        p.drawEllipse(at, radius, radius);
    }
}

// Wire cube: the visible edges solid, the three hidden ones dashed. Seen this
// way the far corner projects onto the near one.
void paintWireCube(QPainter& p, const Cube& cube, QColor color, qreal width)
{
    p.setBrush(Qt::NoBrush);
    // The hidden edges come first, dashed at half the colour's alpha and 0.8 of the width, so the
    // solid visible edges are drawn over them where they meet at the near corner.
    p.setPen(QPen(withAlpha(color, color.alpha() / 2), width * 0.8, Qt::DashLine));
    p.drawLine(cube.centre, cube.top);
    p.drawLine(cube.centre, cube.lowerLeft);
    p.drawLine(cube.centre, cube.lowerRight);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(polygon({ cube.top, cube.upperRight, cube.lowerRight, cube.bottom, cube.lowerLeft,
        cube.upperLeft }));
    p.drawLine(cube.centre, cube.upperLeft);
    p.drawLine(cube.centre, cube.upperRight);
    p.drawLine(cube.centre, cube.bottom);
}

QImage drawBanner()
{
    const QSize size(324, 154);
    QImage image = transparentImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The vanishing point and floor start for this 324 × 154 card; the cube sits at x 246, to the
    // right of the title.
    paintBackdrop(p, size, { 246, 58 }, 104);

    const QPointF centre(246, 70);
    paintRays(p, { 300, -30 }, { 1.95, 2.1, 2.28, 2.4 }, 220, 34);
    paintGlow(p, centre + QPointF(0, 6), 78, accent, 70);
    paintGlow(p, centre + QPointF(8, 40), 44, gradientTo, 40);

    // Soft shadow on the floor under the cube.
    p.save();
    // Squashing y by 0.28 turns the glow of radius 46 into an ellipse 92 wide and about 26 high,
    // centred at y 118.
    p.translate(centre.x(), 118);
    p.scale(1, 0.28);
    paintGlow(p, { 0, 0 }, 46, Qt::black, 150);
    p.restore();

    // A larger wire cube goes behind, then the sparkles, then the solid mark on top; each later
    // call paints over the earlier ones.
    paintWireCube(p, cubeAt(centre, 52, 58), withAlpha(gradientFrom, 70), 0.8);
    paintSparkles(p, QRectF(170, 14, 146, 100), 26, 7);
    paintCubeMark(p, cubeAt(centre, 34, 38), 1.6, 1.0);

    p.setPen(Qt::white);
    p.setFont(uiFont(36, QFont::Bold, -0.5));
    p.drawText(QPointF(24, 82), QStringLiteral("Tessaly"));

    QLinearGradient bar(24, 0, 60, 0);
    bar.setColorAt(0, gradientFrom);
    bar.setColorAt(1, gradientTo);
    p.fillRect(QRectF(26, 94, 34, 3), bar);

    p.setPen(QColor(0xa9, 0xbe, 0xd6));
    p.setFont(uiFont(11, QFont::Normal, 1.2));
    p.drawText(QPointF(26, 114), QStringLiteral("RENDERING CLIENT"));

    // Turns off the rounded clip that paintBackdrop left on the painter.
    p.setClipping(false);
    return image;
}

// For editions sold under a partner's name: ours stays small.
QImage drawThirdBanner()
{
    const QSize size(324, 154);
    QImage image = transparentImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(p, size, { 262, 58 }, 104);
    paintGlow(p, { 262, 72 }, 80, accent, 55);
    paintSparkles(p, QRectF(200, 14, 116, 96), 18, 11);

    // Two cubes sharing a corner: the partnership.
    const Cube ours = cubeAt({ 248, 66 }, 30, 33);
    // This cube is shifted right by the half-width (30) and down by 16, so the two outlines
    // overlap near one corner; the translucent fills let the overlap show.
    const Cube theirs = cubeAt({ 278, 82 }, 30, 33);
    for (const Cube& cube : { ours, theirs }) {
        QLinearGradient fill(cube.top, cube.bottom);
        fill.setColorAt(0, withAlpha(gradientFrom, 40));
        fill.setColorAt(1, withAlpha(gradientTo, 25));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(polygon({ cube.top, cube.upperRight, cube.lowerRight, cube.bottom,
            cube.lowerLeft, cube.upperLeft }));
    }
    paintWireCube(p, ours, withAlpha(gradientFrom, 190), 1.2);
    paintWireCube(p, theirs, withAlpha(gradientTo, 190), 1.2);

    // A small mark, 16 wide from x 24 to 40, with the name beside it at x 46.
    paintCubeMark(p, cubeAt({ 32, 50 }, 8, 9), 1.0);
    p.setPen(QColor(0xd0, 0xdc, 0xea));
    p.setFont(uiFont(14, QFont::Bold));
    p.drawText(QPointF(46, 55), QStringLiteral("Tessaly"));

    p.setPen(Qt::white);
    p.setFont(uiFont(24, QFont::Bold));
    p.drawText(QPointF(23, 92), QStringLiteral("Partner Edition"));

    QLinearGradient bar(24, 0, 60, 0);
    bar.setColorAt(0, gradientFrom);
    bar.setColorAt(1, gradientTo);
    p.fillRect(QRectF(25, 102, 34, 3), bar);

    p.setPen(QColor(0xa9, 0xbe, 0xd6));
    p.setFont(uiFont(11, QFont::Normal, 1.2));
    p.drawText(QPointF(25, 122), QStringLiteral("RENDERING CLIENT"));
    return image;
}

QImage drawQdnBanner()
{
    const QSize size(160, 206);
    QImage image = transparentImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A portrait card of 160 × 206. Every element is centred on x 80, and the text lines are
    // centred in full-width rectangles.
    paintBackdrop(p, size, { 80, 70 }, 130);
    paintRays(p, { 80, -40 }, { 1.35, 1.5, 1.62, 1.8 }, 200, 20);
    paintGlow(p, { 80, 66 }, 70, accent, 70);
    paintWireCube(p, cubeAt({ 80, 66 }, 40, 44), withAlpha(gradientFrom, 80), 0.8);
    paintSparkles(p, QRectF(20, 14, 120, 100), 18, 3);
    paintCubeMark(p, cubeAt({ 80, 66 }, 26, 29), 1.2, 1.0);

    p.setPen(Qt::white);
    p.setFont(uiFont(40, QFont::Bold));
    p.drawText(QRectF(0, 112, size.width(), 52), Qt::AlignCenter, QStringLiteral("QDN"));

    p.setPen(QColor(0xa9, 0xbe, 0xd6));
    p.setFont(uiFont(12, QFont::Normal, 1.2));
    p.drawText(
        QRectF(0, 166, size.width(), 18), Qt::AlignCenter, QStringLiteral("PARTNER EDITION"));
    return image;
}

// ---------------------------------------------------------------- the .ico

void appendLe16(QByteArray& out, quint16 value)
{
    char bytes[2];
    // qToLittleEndian writes the least significant byte first, the order the icon and bitmap
    // headers use.
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Classic 32-bit DIB entries (BGRA bottom-up plus the 1-bit mask), which every
// Windows version and resource compiler accepts.
QByteArray iconEntry(const QImage& source)
{
    // Straight (not premultiplied) alpha, with each QRgb word laid out as 0xAARRGGBB, so writing
    // it little-endian gives the B, G, R, A bytes of a 32-bit DIB.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // Mask rows hold one bit per pixel, padded to a multiple of 4 bytes: 20 pixels take 4 bytes
    // and 128 take 16.
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    appendLe32(out, 40);
    appendLe32(out, quint32(w));
    // The height is doubled because the colour rows and the mask rows are stacked in one bitmap.
    appendLe32(out, quint32(h * 2));
    appendLe16(out, 1);
    appendLe16(out, 32);
    // No compression. The image size follows, for example 1024 + 64 = 1088 bytes for 16 × 16, and
    // then four zero fields.
    appendLe32(out, 0);
    appendLe32(out, quint32(w * h * 4 + maskStride * h));
    for (int i = 0; i < 4; ++i)
        appendLe32(out, 0);
    // Rows are written from the bottom up, as bitmaps store them.
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            appendLe32(out, line[x]);
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            // Fully transparent pixels set their mask bit, most significant bit first: x 9 sets
            // 0x40 in byte 1.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

QByteArray iconFile(const QList<QImage>& images)
{
    QByteArray directory;
    appendLe16(directory, 0);
    appendLe16(directory, 1);
    appendLe16(directory, quint16(images.size()));
    QByteArray data;
    // Six header bytes and 16 bytes per entry precede the first image, so with seven icons the
    // data starts at 118.
    const int dataStart = 6 + 16 * images.size();
    for (const QImage& image : images) {
        const QByteArray entry = iconEntry(image);
        // Width and height are single bytes, and 0 stands for 256 or more.
        directory.append(char(image.width() >= 256 ? 0 : image.width()));
        directory.append(char(image.height() >= 256 ? 0 : image.height()));
        directory.append(char(0));
        directory.append(char(0));
        appendLe16(directory, 1);
        appendLe16(directory, 32);
        appendLe32(directory, quint32(entry.size()));
        // Each offset is the data start plus the sizes of all earlier entries.
        appendLe32(directory, quint32(dataStart + data.size()));
        data.append(entry);
    }
    return directory + data;
}

// ---------------------------------------------------------------- preview sheet

QImage enlarged(const QImage& image, int factor)
{
    // Fast transformation copies pixels, so each source pixel becomes a sharp factor × factor
    // block.
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The preview sheet, drawn part by part.
class Preview
{
public:
    // Holds a reference to the list, which must outlive the Preview; the painter stays open on the
    // sheet until the Preview is destroyed.
    Preview(const QList<QPair<QString, QImage>>& images, QImage* sheet)
        : images(images)
        , p(sheet)
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
    }

    QImage find(const QString& name) const
    {
        for (const auto& entry : images) {
            if (entry.first == name)
                return entry.second;
        }
        // A missing name yields a null image.
        return QImage();
    }

    void label(int x, int y, const QString& text)
    {
        p.setPen(QColor(0x8a, 0x8a, 0x8a));
        p.setFont(uiFont(12, QFont::Normal));
        p.drawText(QPointF(x, y), text);
    }

    // Banners as the window shows them: scaled into its 308 x 154 label.
    void banners()
    {
        const QSize slot(308, 154);
        int x = 24;
        for (const QString& name : { QStringLiteral("bg.png"), QStringLiteral("bg_third.png"),
                 QStringLiteral("bg_QDN.png") }) {
            // The 324 × 154 banners come out 308 × 146 and the 160 × 206 one roughly 120 × 154;
            // each is centred in its slot.
            const QImage banner
                = find(name).scaled(slot, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            label(x, 30, name);
            p.setPen(QPen(QColor(0x38, 0x38, 0x38), 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // The dashed frame sits on half-pixel coordinates so that its 1-pixel line covers
            // whole pixels just outside the slot.
            p.drawRect(QRectF(x - 0.5, 41.5, slot.width() + 1, slot.height() + 1));
            p.drawImage(x + (slot.width() - banner.width()) / 2,
                42 + (slot.height() - banner.height()) / 2, banner);
            // Slots start at x 24, 356 and 688; the last one ends at 996 on the 1020-wide sheet.
            x += slot.width() + 24;
        }
    }

    // The title bar and the fold-out button in place, at their real size; the
    // logo label is 16 x 16 and stretches its image.
    void titleBar()
    {
        const int y = 236;
        label(24, y, QStringLiteral("in place"));
        const QRect bar(24, y + 12, 586, 40);
        p.fillRect(bar, QColor(0x2c, 0x2c, 0x2c));
        p.drawImage(
            QRect(bar.left() + 12, bar.top() + 12, 16, 16), find(QStringLiteral("logo.png")));
        p.setPen(Qt::white);
        p.setFont(uiFont(12, QFont::Normal));
        p.drawText(QPointF(bar.left() + 36, bar.top() + 25), QStringLiteral("Tessaly"));
        const QImage minImage = find(QStringLiteral("min.png"));
        const QImage closeImage = find(QStringLiteral("close.png"));
        const QRect minButton(bar.right() - 100, bar.top() + 6, 28, 28);
        const QRect closeButton(bar.right() - 68, bar.top() + 6, 28, 28);
        const QRect closeHover(bar.right() - 36, bar.top() + 6, 28, 28);
        // QRect::center rounds down, so a 28-pixel button's centre is 13 pixels in, hence the −1.
        // The 12-pixel close image lands 8 pixels in from each side, and the 20 × 18 minimise
        // image 4 across and 5 down.
        p.drawImage(minButton.center() - QPoint(minImage.width() / 2 - 1, minImage.height() / 2 - 1),
            minImage);
        p.drawImage(
            closeButton.center() - QPoint(closeImage.width() / 2 - 1, closeImage.height() / 2 - 1),
            closeImage);
        // A third close button, painted in its hover colour, shows both states side by side.
        p.fillRect(closeHover, QColor(0xe9, 0x4b, 0x5b));
        p.drawImage(
            closeHover.center() - QPoint(closeImage.width() / 2 - 1, closeImage.height() / 2 - 1),
            closeImage);
        foldButtons(bar);
    }

    void foldButtons(const QRect& bar)
    {
        // The buttons start 30 pixels right of the bar and repeat every 100 pixels.
        int fold = bar.right() + 30;
        for (const QString& name : { QStringLiteral("down.png"), QStringLiteral("up.png") }) {
            const QRect button(fold, bar.top() + 8, 75, 23);
            p.setPen(Qt::white);
            // The text is centred in the button minus 12 pixels on the right, where the chevron
            // goes right-aligned and vertically centred.
            p.drawText(button.adjusted(0, 0, -12, 0), Qt::AlignCenter, QStringLiteral("Custom"));
            const QImage chevron = find(name);
            p.drawImage(button.right() + 1 - chevron.width(),
                button.top() + (button.height() - chevron.height()) / 2, chevron);
            fold += 100;
        }
    }

    // Small images eight times enlarged.
    void enlargedImages()
    {
        const int y = 340;
        int x = 24;
        for (const QString& name : { QStringLiteral("close.png"), QStringLiteral("min.png"),
                 QStringLiteral("down.png"), QStringLiteral("up.png"),
                 QStringLiteral("logo.png") }) {
            const QImage icon = find(name);
            label(x, y - 10, name);
            // A grey backing shows each image's full bounds behind its transparent pixels.
            p.fillRect(QRect(x, y, icon.width() * 8, icon.height() * 8), QColor(0x30, 0x30, 0x30));
            p.drawImage(x, y, enlarged(icon, 8));
            // The next slot starts after the enlarged width plus a 32-pixel gap; the close image
            // takes 96.
            x += icon.width() * 8 + 32;
        }
    }

    void iconSizes(const QList<QImage>& icons)
    {
        const int y = 560;
        int x = 24;
        label(x, y - 10, QStringLiteral("TessalyInstaller.ico"));
        for (const QImage& icon : icons) {
            p.drawImage(x, y + 128 - icon.height(), icon);
            x += icon.width() + 24;
        }
    }

private:
    const QList<QPair<QString, QImage>>& images;
    QPainter p;
};

QImage drawPreview(const QList<QPair<QString, QImage>>& images, const QList<QImage>& icons)
{
    QImage sheet(1020, 720, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(windowBack);
    {
        // The Preview's painter must end before the sheet is returned, hence the inner scope.
        Preview preview(images, &sheet);
        preview.banners();
        preview.titleBar();
        preview.enlargedImages();
        preview.iconSizes(icons);
    }
    return sheet;
}

bool save(const QImage& image, const QString& path)
{
    // PNG is forced whatever the path's extension; a failure is reported and returned, not treated
    // as fatal.
    if (image.save(path, "PNG"))
        return true;
    qCritical() << "cannot write" << path;
    return false;
}

bool saveImages(const QList<QPair<QString, QImage>>& images,
    const QList<QPair<QString, QImage>>& doubled, const QString& outDir)
{
    bool ok = true;
    // save(...) comes before && ok so that every file is still written after a failure; ok only
    // remembers the failure.
    for (const auto& entry : images)
        ok = save(entry.second.convertToFormat(QImage::Format_ARGB32),
                 outDir + QLatin1Char('/') + entry.first)
            && ok;
    for (const auto& entry : doubled) {
        QImage image = entry.second.convertToFormat(QImage::Format_ARGB32);
        image.setDevicePixelRatio(1);
        QString name = entry.first;
        name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        ok = save(image, outDir + QLatin1Char('/') + name) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    // QGuiApplication comes first because fonts and text drawing need it. It also takes its own
    // options out of argc and argv, so they do not count in the check below.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        qCritical("usage: drawimages <resource dir> <preview png>");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString previewPath = QString::fromLocal8Bit(argv[2]);

    // A substitute face would silently change every banner.
    const QFontInfo face(uiFont(12, QFont::Normal));
    // QFontInfo reports the family the font really resolved to, which differs from the request
    // when that family is not installed.
    if (face.family() != fontFamily) {
        qCritical() << "font" << fontFamily << "is missing; got" << face.family();
        return 1;
    }

    // drawAll reads drawingScale through transparentImage, so each call draws the whole set at the
    // scale in force at that moment.
    auto drawAll = [] {
        return QList<QPair<QString, QImage>> {
            { QStringLiteral("min.png"), drawMin() },
            { QStringLiteral("logo.png"), drawLogo() },
            { QStringLiteral("bg.png"), drawBanner() },
            { QStringLiteral("close.png"), drawClose() },
            { QStringLiteral("down.png"), drawChevron(false) },
            { QStringLiteral("up.png"), drawChevron(true) },
            { QStringLiteral("bg_QDN.png"), drawQdnBanner() },
            { QStringLiteral("bg_third.png"), drawThirdBanner() },
        };
    };
    // Every image again at twice its size, as name@2x.png, for screens at 150 %
    // and above: Qt picks those itself for style sheets and icons.
    drawingScale = 2;
    const QList<QPair<QString, QImage>> doubled = drawAll();
    // The scale is reset before the 1x set and the icons, which must come out at their exact pixel
    // sizes; the preview also uses the 1x set.
    drawingScale = 1;
    const QList<QPair<QString, QImage>> images = drawAll();
    bool ok = saveImages(images, doubled, outDir);

    QList<QImage> icons;
    // Seven sizes, largest first. Sizes 24 and below fill their square, while 32 and up get a
    // margin and seams.
    for (int size : { 128, 64, 48, 32, 24, 20, 16 })
        icons.append(drawIcon(size));
    QFile ico(outDir + QStringLiteral("/TessalyInstaller.ico"));
    // QFile::write returns −1 on failure. A failed open or write marks the run as failed, but the
    // preview is still drawn.
    if (!ico.open(QIODevice::WriteOnly) || ico.write(iconFile(icons)) < 0) {
        qCritical() << "cannot write" << ico.fileName();
        ok = false;
    }
    ico.close();

    ok = save(drawPreview(images, icons), previewPath) && ok;
    // Exits 0 only when every file was written, 1 otherwise or for a missing font, and 2 for wrong
    // usage.
    return ok ? 0 : 1;
}
