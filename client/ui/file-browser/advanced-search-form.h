#pragma once
// The advanced search form of the browser window: a keyword narrowed by
// location, a range of dates of recent changes, a size range and one file
// type. A plain widget: the window reads its controls when "Search" is
// pressed; the form itself only keeps the enabling rules between its
// switches, options and fields.
#include <QCalendarWidget>
#include <QWidget>

#include "client/ui/file-browser/search-query.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The calendar of the form's date fields: the chosen day is a light disc
// with its number in green.
class CalendarWidget : public QCalendarWidget
{
public:
    explicit CalendarWidget(QWidget *parent = nullptr);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
};

class FileBrowserAdvanceSearch : public QWidget
{
    Q_OBJECT
public:
    explicit FileBrowserAdvanceSearch(QWidget *parent = nullptr);

    // What the form asks for, as the window's search reads it.
    AdvancedSearchForm formState() const;

    QLabel *lIconHist;
    QLineEdit *mSearchText;
    QPushButton *mSearchHide;
    QCheckBox *mUseRBLoc;
    QCheckBox *mRBsearchInAll;
    QCheckBox *mRBsearchInLib;
    QCheckBox *mRBsearchInFolder;
    QCheckBox *mUseRBRec;
    QDateEdit *mDateEditBegin;
    QDateEdit *mDateEditEnd;
    QCheckBox *mUseRBSiz;
    QWidget *sizeMin;
    QWidget *sizeMax;
    QLineEdit *mSizeMin;
    QComboBox *mSizeMinUnit;
    QLineEdit *mSizeMax;
    QComboBox *mSizeMaxUnit;
    QCheckBox *mUseRBAFT;
    QCheckBox *mUseRBUFT;
    QRadioButton *mRBImage;
    QRadioButton *mRBText;
    QRadioButton *mRBPDF;
    QRadioButton *mRBAudio;
    QRadioButton *mRBVideo;
    QRadioButton *mRBDocs;
    QRadioButton *mRBMd;
    QPushButton *mOkBtn;

private:
    void buildForm();
    void connectRules();
    QList<QRadioButton *> fileTypeOptions() const;
};
