#pragma once
// The header of the browser's tables: each section draws its sort arrow
// right after its title, as a narrow column does by its size alone; at the
// section's far edge, the wide name column's arrow would sit beside the
// next column's title.
#include <QHeaderView>

class TableHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit TableHeaderView(QWidget *parent = nullptr);

    // Where the sort arrow of the section goes, in the header's
    // coordinates; empty for a section that shows none.
    QRect sortArrowRect(int logicalIndex) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QRect arrowIn(const QRect &section, int logicalIndex) const;
    QStyleOptionHeader sectionOption(const QRect &section, int logicalIndex) const;
};
