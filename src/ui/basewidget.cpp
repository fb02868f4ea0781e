/*
 * Gives every window a frameless, translucent look with a drawn outline, and lets the mouse drag
 * the window. The constructor loads the image resources once per process. A left-button press
 * records where the pointer sits in the window, moves follow it, and a release ends the drag. A
 * subclass can refuse a drag through canDrag.
 */
#include "ui/basewidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

// The images live in a static library, whose resources the linker keeps only
// when something asks for them by name.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

BaseWidget::BaseWidget(QWidget* parent)
    : QWidget(parent)
{
    // A function-local static initialises once, so the resources load for the first window only.
    static const bool resourcesReady = (initResources(), true);
    Q_UNUSED(resourcesReady)
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool BaseWidget::canDrag(QMouseEvent*)
{
    return true;
}

void BaseWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && canDrag(event))
        dragOffset = event->globalPos() - pos();
    QWidget::mousePressEvent(event);
}

void BaseWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A zero x offset stands for no drag; a release resets the offset to zero.
    if (dragOffset.x() != 0)
        move(event->globalPos() - dragOffset);
    QWidget::mouseMoveEvent(event);
}

void BaseWidget::mouseReleaseEvent(QMouseEvent*)
{
    dragOffset = QPoint(0, 0);
}

void BaseWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color(40, 40, 40);
    // Draws three outlines inset by 3, 2 and 1 pixels, with alpha 150, 80 and 51 from the
    // outermost line inward.
    for (int i = 0; i < 3; ++i) {
        const int d = 3 - i;
        const QRectF rect(d, d, width() - 2 * d, height() - 2 * d);
        // Roundness 1 on the 0..100 scale, scaled down along the longer side.
        int xRound = 1;
        int yRound = 1;
        if (rect.width() > rect.height())
            xRound = int(rect.height() / rect.width());
        else
            yRound = int(rect.width() / rect.height());
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(rect, xRound, yRound, Qt::RelativeSize);
        color.setAlpha(int(150 - qSqrt(i) * 70));
        painter.setPen(color);
        painter.drawPath(path);
    }
}
