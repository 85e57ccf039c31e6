#pragma once
// The last page of a set-up flow: "Done!" with "Restart Wizard" and
// "Finish Wizard". It lives on the main window's page stack.
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

class Ui_wizard_done
{
public:
    QVBoxLayout *verticalLayout;
    QWidget *container;
    QVBoxLayout *verticalLayout_2;
    QLabel *mTitle;
    QLabel *mDetail;
    QSpacerItem *verticalSpacer;
    QLabel *mLogo;
    QSpacerItem *verticalSpacer_2;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    QPushButton *mCancelBtn;
    QSpacerItem *horizontalSpacer_2;
    QPushButton *mSubmitBtn;
    QSpacerItem *horizontalSpacer_3;

    void setupUi(QDialog *wizard_done);
    void retranslateUi(QDialog *wizard_done);
};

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
