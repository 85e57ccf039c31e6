#pragma once
// The last page of a set-up flow: "Done!" with "Restart wizard" and
// "Finish wizard". It lives on the main window's page stack.
#include <QDialog>

class Ui_wizard_done;

class wizard_done : public QDialog
{
    Q_OBJECT
public:
    explicit wizard_done(QWidget *parent = nullptr);
    ~wizard_done() override;
    // A sentence under "Done!" on what was set up and what to do next.
    void setDetail(const QString &text);
    QString detail() const;
signals:
    void quit();
public slots:
    void doSubmit();
protected:
    void keyPressEvent(QKeyEvent *event) override;
private:
    void leaveStack();
    Ui_wizard_done *ui;
};
