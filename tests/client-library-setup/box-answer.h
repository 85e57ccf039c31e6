#pragma once
// Answers the modal boxes a page opens, from a timer, as a user would.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Answers every modal box that opens: message boxes are closed (kept by
// text); other boxes get the chosen button clicked, or are closed (Escape).
class BoxAnswer : public QObject
{
public:
    explicit BoxAnswer(QStringList buttons = {}) : mButtons(std::move(buttons))
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (auto *message = qobject_cast<QMessageBox *>(box)) {
                texts << message->text();
                box->close();
                return;
            }
            texts << box->objectName();
            for (const QString &name : mButtons) {
                if (auto *button = box->findChild<QPushButton *>(name)) {
                    button->click();
                    return;
                }
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        mTimer.start(20);
    }
    QStringList texts;

private:
    QStringList mButtons;
    QTimer mTimer;
};

