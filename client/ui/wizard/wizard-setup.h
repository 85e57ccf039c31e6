#pragma once
// The wizard's first page: "Simple set-up" syncs the user's default library
// into the wizard folder, "Advanced set-up" goes on to the main page, "Skip"
// leaves without setting anything up.
#include <QDialog>

#include "ui_wizard-setup.h"

class Wizard_setup : public QDialog, public Ui::Wizard_setup
{
    Q_OBJECT
public:
    explicit Wizard_setup(QWidget *parent = nullptr);

    // A new start page on the main window's stack, marked as the wizard's
    // start (after the first login); it is deleted when it closes.
    static Wizard_setup *openOnStack();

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
