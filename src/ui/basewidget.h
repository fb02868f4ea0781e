#pragma once

#include "edition/edition.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QSettings;

// Base of every window: the frameless look with its soft outline, dragging,
// the edition configuration and the registry keys the windows work with.
class BaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit BaseWidget(QWidget* parent = nullptr);
    ~BaseWidget() override;

    QSettings* settings() const { return settingsReg; }
    bool detectLanguage();
    static QString readThird();
    static QString editionKey();
    // The edition as this window holds it; its `name` is the display name once the
    // installer window has chosen the language.
    Edition edition() const;
    QString programsDir() const;
    QString desktopDir() const;


    // The Installer's own directory. Tests point it at a sandbox folder.
    static QString applicationDir();
    static void setApplicationDirForTesting(const QString& dir);

    static QString exe;
    static QString third;
    static bool isChinese;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual bool canDrag(QMouseEvent* event);

    QPoint dragOffset;
    QString name;
    QString nameEN;
    QString mark;
    QString lang;
    QString appDir;
    QString installDir;
    QSettings* uninstallReg = nullptr;
    QSettings* runReg = nullptr;
    QSettings* settingsReg = nullptr;
    QSettings* companyReg = nullptr;

private:
    void loadFromRegistry();
    void apply(const Edition& edition);
};
