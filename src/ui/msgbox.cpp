#include "ui/msgbox.h"

#include "ui/focusring.h"
#include "app/installlog.h"
#include "app/runoptions.h"
#include "ui_msgbox.h"

#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLayout>
#include <QWindow>

namespace
{
constexpr int infoPointSize = 12;
constexpr int minimumInfoPointSize = 8;
} // namespace

MsgBox::Texts MsgBox::Texts::inLanguage(bool chinese)
{
    if (chinese)
        return { QStringLiteral("提示"), QStringLiteral("确定"), QStringLiteral("取消"),
            QStringLiteral("提示"), QStringLiteral("关闭") };
    // The title bar says nothing in English and the window's title is "Form".
    return { QString(), QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Message"),
        QStringLiteral("Close") };
}

MsgBox::MsgBox(int type, const Texts& texts, QWidget* parent)
    : BaseWidget(parent)
    , ui(new Ui::MsgBox)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    if (type == 1)
        ui->noBtn->hide();
    raise();
    show();
    ui->title->setText(texts.title);
    ui->okBtn->setText(texts.ok);
    ui->noBtn->setText(texts.cancel);
    // A screen reader gets a name of its own, and the message as description.
    setAccessibleName(texts.name);
    ui->closeButton->setAccessibleName(texts.close);
    setTabOrder(ui->okBtn, ui->noBtn);
    setTabOrder(ui->noBtn, ui->closeButton);
    new FocusRing(this);
    ui->okBtn->setFocus();
    activateWindow();
}

void MsgBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A focused button answers for itself; otherwise OK is the default.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused && focused->isVisible() ? focused : ui->okBtn)->click();
        return;
    }
    case Qt::Key_Escape:
        finish(1);
        return;
    default:
        BaseWidget::keyPressEvent(event);
    }
}

MsgBox::~MsgBox()
{
    loop.exit(0);
    delete ui;
}

void MsgBox::setInfo(QString text)
{
    ui->info->setText(text);
    setAccessibleDescription(text);
    fitInfo();
}

void MsgBox::fitInfo()
{
    // The dialog keeps its size; a message too long for it (a failure with its
    // cause and the log's path) gets a smaller font rather than lose its last lines.
    layout()->activate();
    const QRect room = ui->info->contentsRect();
    QFont font = ui->info->font();
    for (int size = infoPointSize; size > minimumInfoPointSize; --size) {
        font.setPointSize(size);
        const QRect needed = QFontMetrics(font).boundingRect(
            QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, ui->info->text());
        if (needed.height() <= room.height())
            break;
        font.setPointSize(size - 1);
    }
    ui->info->setFont(font);
}

bool MsgBox::isShown() const
{
    if (qEnvironmentVariableIsSet("INSTALLER_DIALOG_FAULT"))
        return false;
    return isVisible() && windowHandle() && windowHandle()->handle();
}

void MsgBox::exec()
{
    if (!answered)
        loop.exec(QEventLoop::AllEvents);
}

void MsgBox::on_okBtn_clicked()
{
    finish(0);
}

void MsgBox::on_noBtn_clicked()
{
    finish(1);
}

void MsgBox::on_closeButton_clicked()
{
    finish(1);
}

void MsgBox::closeEvent(QCloseEvent* event)
{
    // A close request from the window system answers like the close button;
    // the dialog then goes away through its deferred deletion.
    event->ignore();
    if (!answered)
        finish(1);
}

void MsgBox::finish(int value)
{
    if (answered)
        return;
    answered = true;
    answer = value;
    loop.exit(0);
    // Out of sight at once; the object itself goes when an event loop next runs.
    hide();
    deleteLater();
}

int MsgTool::showMessage(int type, QString text, bool chinese)
{
    // Nobody is there to answer: a silent run goes on as if OK had been pressed,
    // and its caller ends it with the code of that path.
    if (RunOptions::current().silent) {
        InstallLog::write(
            QStringLiteral("message (silent, not shown): ") + QString(text).remove(QChar(0x200b)));
        return 0;
    }
    auto* box = new MsgBox(type, MsgBox::Texts::inLanguage(chinese));
    box->setInfo(text);
    if (!box->isShown()) {
        qDebug().noquote() << "message could not be shown:" << QString(text).remove(QChar(0x200b));
        delete box;
        return notShown;
    }
    InstallLog::write(QStringLiteral("message shown: ") + QString(text).remove(QChar(0x200b)));
    box->exec();
    InstallLog::write(box->result() == 0 ? QStringLiteral("message answered: OK")
                                         : QStringLiteral("message answered: Cancel or closed"));
    return box->result();
}

int MsgTool::information(QString text, bool chinese)
{
    return showMessage(1, text, chinese);
}

int MsgTool::question(QString text, bool chinese)
{
    return showMessage(2, text, chinese);
}
