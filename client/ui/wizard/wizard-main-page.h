#pragma once
// The wizard's main page: upload a local folder as a new library, download
// a library into a new folder, or synchronise a folder with a library. Each
// option's panel folds open to show its description and "Select" button;
// the chosen page opens above this one and, when it reports success, the
// done page follows.
#include <QDialog>
#include <functional>

#include "ui_wizard-main-page.h"

class QCheckBox;
class QLabel;
class QRadioButton;

class Wizard_main_page : public QDialog, public Ui::Wizard_main_page
{
    Q_OBJECT
public:
    enum Option { Upload = 0, Download = 1, Synchronize = 2 };

    explicit Wizard_main_page(QWidget *parent = nullptr);
    ~Wizard_main_page() override;

    // A new main page without parent on the main window's stack, marked as
    // the wizard's start (the account view's wizard button and the
    // libraries tab's wizard action); it is deleted when it closes.
    static Wizard_main_page *openOnStack();

    // The most recently made main page (null when none exists).
    static Wizard_main_page *lastCreated();
    // Download, else Synchronize, else Upload (also when nothing is chosen).
    int selectedOption() const;
    // Shows Back, which closes this page and runs `back` (the page that
    // opened this one opens again).
    void offerBack(std::function<void()> back);

signals:
    void refresh();

public slots:
    void doSubmit();
    void selectUpload();
    void selectDownload();
    void selectSynchro();
    void changeSelect();
    void allHide();
    void showDone();
    void quit();
    void goBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    // The widgets of one option, in the order upload, download, synchronise.
    struct OptionWidgets {
        QRadioButton *radio;
        QCheckBox *fold;
        QLabel *description;
        QWidget *buttonRow;
    };
    OptionWidgets option(int which) const;
    void select(int which);
    void onFoldClicked(int which);
    void showOnly(int which);
    template <typename Page> void openPage(Page *page);

    QWidget *mParent;
    std::function<void()> mBack;
    bool mExpanded[3] = {false, false, false};
};
