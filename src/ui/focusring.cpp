/*
 * Draws a ring around the control that keyboard focus moved to. The constructor filters the events
 * of the window's tab-focusable children present at that time. On a focus-in, surround gives the
 * ring that control's parent so both share coordinates, and place sets it two pixels larger on
 * each side. The filter follows moves, resizes, hiding and enable changes of the watched control,
 * and never consumes an event.
 */
#include "ui/focusring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace
{
const QColor ringColour(0x73, 0xb6, 0xff);
constexpr int ringGap = 2;
} // namespace

FocusRing::FocusRing(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control != this && control->focusPolicy() & Qt::TabFocus)
            control->installEventFilter(this);
    }
}

bool FocusRing::eventFilter(QObject* object, QEvent* event)
{
    auto* control = static_cast<QWidget*>(object);
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A click hides the ring, while window activation and popups leave it as it was.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
            surround(control);
        else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            hide();
        break;
    }
    case QEvent::FocusOut:
        if (control == watched
            && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (control == watched)
            place();
        break;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (control == watched)
            hide();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::surround(QWidget* control)
{
    watched = control;
    setParent(control->parentWidget());
    place();
    raise();
    show();
}

void FocusRing::place()
{
    if (watched)
        setGeometry(watched->geometry().adjusted(-ringGap, -ringGap, ringGap, ringGap));
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ringColour, 1.5));
    painter.setBrush(Qt::NoBrush);
    // An inset of half the 1.5 pen width keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
}
