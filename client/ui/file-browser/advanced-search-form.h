#pragma once
// The advanced search form of the browser window: a keyword narrowed by
// location, a range of dates of recent changes, a size range and one file
// type. A plain widget: the window reads its controls when "Search" is
// pressed; the form itself only keeps the enabling rules between its
// switches, options and fields.
#include <QCalendarWidget>
#include <QWidget>

#include "client/ui/file-browser/search-query.h"
#include "ui_advanced-search-form.h"

// The calendar of the form's date fields: the chosen day is a light disc
// with its number in green.
class CalendarWidget : public QCalendarWidget
{
public:
    explicit CalendarWidget(QWidget *parent = nullptr);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
};

class FileBrowserAdvanceSearch : public QWidget, public Ui::FileBrowserAdvanceSearch
{
    Q_OBJECT
public:
    explicit FileBrowserAdvanceSearch(QWidget *parent = nullptr);

    // What the form asks for, as the window's search reads it.
    AdvancedSearchForm formState() const;

private:
    void buildForm();
    void connectRules();
    QList<QRadioButton *> fileTypeOptions() const;
};
