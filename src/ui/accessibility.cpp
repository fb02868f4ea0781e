// What the window offers beyond the mouse: keys, tab order, a visible focus,
// and names and descriptions for screen readers in the window's language.
#include "ui/focusring.h"
#include "ui/widget.h"
#include "ui_widget.h"

#include <QKeyEvent>

namespace
{

struct Texts {
    const char* chinese;
    const char* english;
};

void describe(QWidget* control, bool chinese, Texts name, Texts description)
{
    control->setAccessibleName(QString::fromUtf8(chinese ? name.chinese : name.english));
    control->setAccessibleDescription(
        QString::fromUtf8(chinese ? description.chinese : description.english));
}

bool canPress(const QWidget* button)
{
    return button && button->isVisible() && button->isEnabled();
}

} // namespace

void Widget::makeKeyboardReachable()
{
    // The title is "Widget" for the window system; a screen reader says the edition.
    setAccessibleName(name);
    describe(ui->minBtn, isChinese, { "最小化", "Minimize" },
        { "将安装窗口最小化", "Minimizes the installer window" });
    describe(ui->closeBtn, isChinese, { "关闭", "Close" },
        { "关闭安装程序，不安装", "Closes the installer without installing" });
    describe(ui->para, isChinese, { "自定义安装选项", "Custom install options" },
        { "显示或隐藏安装目录和选项", "Shows or hides the install folder and the options" });
    describe(ui->progressBar, isChinese, { "安装进度", "Installation progress" },
        { "正在解压并安装客户端", "Unpacking and setting up the client" });
    describe(ui->path, isChinese, { "安装目录", "Install folder" },
        { "客户端安装到此目录，可用“浏览”选择其他目录",
            "The client is installed in this folder; choose another one with Browse" });
    ui->label->setAccessibleName(name);
    ui->label_bg->setAccessibleName(name);

    // Tab follows the eye: the main action first, the title bar's buttons last.
    const QList<QWidget*> order { ui->install, ui->para, ui->path, ui->browse, ui->startMenu,
        ui->autoRun, ui->installModrake, ui->minBtn, ui->closeBtn };
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    ui->install->setFocus();
    new FocusRing(this);
}

void Widget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A focused button is the one meant; otherwise the install or finish button.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = canPress(focused) ? focused : ui->install;
        if (canPress(target))
            target->click();
        return;
    }
    case Qt::Key_Escape:
        // Closing is allowed exactly when the close button is offered.
        if (canPress(ui->closeBtn))
            ui->closeBtn->click();
        return;
    default:
        BaseWidget::keyPressEvent(event);
    }
}
