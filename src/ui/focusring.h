#pragma once

#include <QPointer>
#include <QWidget>

// The keyboard focus made visible: a thin ring around the control that Tab
// moved to. The windows' style sheets draw no focus of their own, and a click
// needs none, so the ring shows only for focus that came from the keyboard.
class FocusRing : public QWidget
{
    Q_OBJECT
public:
    // Watches every control of `window` that can take the focus.
    explicit FocusRing(QWidget* window);

    // The control the ring surrounds; none while it is hidden.
    QWidget* target() const { return isVisible() ? watched.data() : nullptr; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void surround(QWidget* control);
    void place();

    QPointer<QWidget> watched;
};
