#pragma once
// Answers the modal boxes a page opens, in order, as a user would: each box
// gets the next button of the script clicked (Escape when the script has
// run out or names no button of the box). The boxes' texts are kept.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QTimer>

class BoxScript : public QObject
{
public:
    explicit BoxScript(QStringList buttons = {}) : mButtons(std::move(buttons))
    {
        connect(&mTimer, &QTimer::timeout, this, &BoxScript::answer);
        mTimer.start(20);
    }
    QStringList texts;

private:
    void answer()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box == mLast)
            return;
        mLast = box;
        if (auto *message = qobject_cast<QMessageBox *>(box))
            texts << message->text();
        else if (auto *label = box->findChild<QLabel *>("label"))
            texts << label->text();
        else
            texts << box->objectName();
        const QString button = mButtons.isEmpty() ? QString() : mButtons.takeFirst();
        if (auto *target = button.isEmpty() ? nullptr : box->findChild<QPushButton *>(button)) {
            target->click();
            return;
        }
        if (auto *message = qobject_cast<QMessageBox *>(box))
            message->close();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    }

    QStringList mButtons;
    QTimer mTimer;
    QPointer<QWidget> mLast;
};
