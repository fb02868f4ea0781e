#pragma once

#include <QPoint>
#include <QWidget>

// Base of every window: the frameless look with its soft outline, and dragging.
class BaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit BaseWidget(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual bool canDrag(QMouseEvent* event);

    QPoint dragOffset;
};
