#pragma once
// The client's frameless one-line text input: a title bar, an optional
// label, the line edit and "Cancel"/"OK".
#include <QDialog>
#include <QLineEdit>

class TitleWidget;

class CustomInputDialog : public QDialog
{
    Q_OBJECT
public:
    CustomInputDialog(const QString &title, const QString &label, QLineEdit::EchoMode mode,
                      const QString &text);
    ~CustomInputDialog() override;

    QString text() const { return mLineEdit->text(); }

private:
    QWidget *buildTitleBar(const QString &title);
    QLayout *buildButtonRow();

    TitleWidget *mTitleBar = nullptr;
    QLineEdit *mLineEdit = nullptr;
};
