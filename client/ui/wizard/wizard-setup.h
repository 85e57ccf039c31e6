#pragma once
// The wizard's first page: "Simple Setup" syncs the user's default library
// into the wizard folder, "Advanced Setup" goes on to the main page, "Skip"
// leaves without setting anything up.
#include <QDialog>

class ClickableWidget;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class WrapLabel;

class Ui_Wizard_setup
{
public:
    QVBoxLayout *verticalLayout;
    QWidget *container;
    QVBoxLayout *verticalLayout_3;
    QScrollArea *scrollArea;
    QWidget *mainContainer;
    QVBoxLayout *verticalLayout_4;
    QVBoxLayout *verticalLayout_2;
    QLabel *mTitle;
    QGridLayout *gridLayout;
    QWidget *SimpleArea;
    QGridLayout *gridLayout_2;
    ClickableWidget *mClickableWidget_1;
    QHBoxLayout *horizontalLayout;
    QRadioButton *mSimple;
    QWidget *widget;
    QVBoxLayout *verticalLayout_5;
    WrapLabel *lSimple;
    QLabel *SText;
    QWidget *AdvancedArea;
    QGridLayout *gridLayout_3;
    ClickableWidget *mClickableWidget_2;
    QHBoxLayout *horizontalLayout_3;
    QRadioButton *mAdvanced;
    QWidget *widget_2;
    QVBoxLayout *verticalLayout_6;
    WrapLabel *lAdvanced;
    QLabel *AText;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *mCacnelBtn;
    QPushButton *mSubmitBtn;
    QButtonGroup *buttonGroup;

    void setupUi(QDialog *Wizard_setup);
    void retranslateUi(QDialog *Wizard_setup);

private:
    // One option panel: a framed area with a radio button, a bold title and
    // a description, all of it one clickable surface.
    struct OptionParts {
        QWidget *area;
        QGridLayout *grid;
        ClickableWidget *clickable;
        QHBoxLayout *row;
        QRadioButton *radio;
        QWidget *texts;
        QVBoxLayout *textColumn;
        WrapLabel *title;
        QLabel *description;
    };
    static OptionParts makeOption(QWidget *parent, const char *const names[9], int titleHeight);
};

namespace Ui {
class Wizard_setup : public Ui_Wizard_setup {};
} // namespace Ui

class Wizard_setup : public QDialog, public Ui::Wizard_setup
{
    Q_OBJECT
public:
    explicit Wizard_setup(QWidget *parent = nullptr);

signals:
    void refresh();

public slots:
    void doSubmit();
    void quit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void startSimpleSetup();
};
