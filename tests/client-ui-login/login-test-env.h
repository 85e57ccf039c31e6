#pragma once
// What the login and account tests share on top of the API tests' server
// and applet: an answerer for the modal boxes the windows open, and a login
// dialog filled in and submitted.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "../client-api/api-test-env.h"
#include "client/ui/login/login-dialog.h"
#include "client/ui/login/server-address.h"

// Answers every modal box shortly after it opens: message boxes are closed,
// questions get the answer set in yes; the texts are kept in order.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            if (auto *message = qobject_cast<QMessageBox *>(box)) {
                texts << message->text();
                box->close();
                return;
            }
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("label")))
                texts << label->text();
            if (auto *button = box->findChild<QPushButton *>(yes ? QStringLiteral("mOkBtn") : QStringLiteral("no_btn")))
                button->click();
            else
                box->close();
        });
        mTimer.start(20);
    }
    QStringList texts;
    bool yes = true;

private:
    QTimer mTimer;
};

inline void setBuiltinServers(const QUrl &first, const QUrl &second)
{
    QSettings().setValue(QStringLiteral("Login/builtinServers"), QStringList{first.toString(), second.toString()});
}

// Fills the dialog for an own-server login (or a built-in one without
// server) and clicks Login.
inline void submit(LoginDialog &dialog, const QString &server, const QString &user = QString::fromLatin1(kUser),
                   const QString &password = QString::fromLatin1(kPassword))
{
    dialog.enterpriseBox()->setChecked(!server.isNull());
    if (!server.isNull())
        dialog.serverField()->setText(server);
    dialog.usernameField()->setText(user);
    dialog.passwordField()->setText(password);
    dialog.submitButton()->click();
}

inline QString header(const QJsonObject &request, const char *name)
{
    return request.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
}
