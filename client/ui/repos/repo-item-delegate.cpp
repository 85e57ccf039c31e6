/*
 * Draws the library tree's rows and finds what a click on them hit. sizeHint, paint and
 * editorEvent all go through itemOf, which leads from the view's index back to the tree item. The
 * static zone functions repeat the geometry that paintRepo draws with, so the two must change
 * together. The mouse position links events to painting: editorEvent stores it and asks for a
 * repaint, and paintRepo reads it for the tool tips. Rows of a hidden category get height zero,
 * which painting and click handling both check for.
 */
#include "client/ui/repos/repo-item-delegate.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QToolTip>
#include <cmath>

#include "client/services/repo-service.h"
#include "client/services/settings-manager.h"
#include "client/ui/repos/repo-row-state.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/share-badge.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/font-scale.h"
#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"
#include "client/widgets/menu-dots.h"

namespace {

constexpr int kRadius = 12;

// The status line rectangle of the last row whose shortened status was kept
// for a tool tip; shared by every delegate.
QRect gStatusRect;

// The share badge and the menu button are placed from this area's right edge. For a row at x 0 and
// 290 wide, right() is 275.
QRect badgeArea(const QRect &row)
{
    return row.adjusted(20, 0, -14, -10);
}

// The card's texts in the sizes of the 12 px design, on the desktop's font.
struct CardFonts {
    QFont body;
    QFont title;
    QFont small;
};

CardFonts cardFonts(const QFont &base)
{
    QFont body = designSizedFont(base, 12);
    // The other two fonts are built from body, so this weight has to be set first.
    body.setWeight(QFont::Medium);
    QFont small = designSizedFont(body, 10);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return {body, designSizedFont(body, 14), small};
}

// The status line starts below the title, whatever the font's height.
int statusTop(const QRect &row, const CardFonts &fonts)
{
    return row.top() + 10 + QFontMetrics(fonts.title).height() + 2;
}

// Title, status and date, with the card's margin and the gap below it: the
// design's height, more for a large desktop font.
int rowHeightFor(const CardFonts &fonts)
{
    // An empty QRect has top 0, so statusTop gives the height used above the status line. With a
    // title height of 20 and a small height of 14, texts is 32 + 28 + 2 = 62 and the row gets 84;
    // with 17 and 12 the sum is 77, so the minimum of 80 holds.
    const int texts = statusTop(QRect(), fonts) + 2 * QFontMetrics(fonts.small).height() + 2;
    return qMax(int(RepoItemDelegate::kRowHeight), texts + 22);
}

QString titleOf(const ServerRepo &repo)
{
    if (!repo.isSubfolder())
        return repo.name;
    const ServerRepo parent = RepoService::instance()->getRepo(repo.parentRepoId);
    // A name of Work and a path of /Docs give Work/Docs. Both go into one arg() call, so a %2
    // inside the parent's name stays literal.
    return QObject::tr("%1%2").arg(parent.name, repo.parentPath);
}

} // namespace

RepoItemDelegate::RepoItemDelegate(SettingsManager *settings, QObject *parent)
    : QStyledItemDelegate(parent), mSettings(settings)
{
}

// Null when the delegate's parent is not a RepoTreeView; callers then skip the drop target and the
// repaints, and count actions as enabled.
RepoTreeView *RepoItemDelegate::view() const
{
    return qobject_cast<RepoTreeView *>(parent());
}

bool RepoItemDelegate::actionsEnabled() const
{
    return !view() || view()->actionsEnabled();
}

QStandardItem *RepoItemDelegate::itemOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // The view may sit on a proxy, whose rows are numbered differently from the tree's, so the
    // index is mapped back first. One proxy level is undone; if that does not lead to a
    // RepoTreeModel, the result is null.
    auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model());
    const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
    auto *tree = qobject_cast<const RepoTreeModel *>(source.model());
    QStandardItem *item = tree ? tree->itemFromIndex(source) : nullptr;
    return repoItemOf(item) || categoryItemOf(item) ? item : nullptr;
}

int RepoItemDelegate::syncErrorOf(const RepoItem *item) const
{
    return SyncErrorStore::instance()->getRepoSyncError(item->localRepo().id);
}

QString RepoItemDelegate::stateIconName(const RepoItem *item, int errorId) const
{
    const bool autoSync = !mSettings || mSettings->autoSync();
    const QString id = item->localRepo().id;
    // The last icon name stored under the id is an input to the next choice, so it has to be read
    // before insert() replaces it.
    const QString name = repoStateIconName(*item, errorId, autoSync, mIconNames.value(id));
    mIconNames.insert(id, name);
    return name;
}

QSize RepoItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStandardItem *item = itemOf(index);
    if (!item)
        return QStyledItemDelegate::sizeHint(option, index);
    if (categoryItemOf(item))
        return QSize(0, kCategoryHeight);
    auto *tree = qobject_cast<RepoTreeModel *>(item->model());
    const int hiding = repoHidingCategory(repoItemOf(item)->repo());
    // A negative category hides nothing. Height zero takes the row out of sight while it stays in
    // the model.
    if (tree && hiding >= 0 && !tree->categoryVisible(hiding))
        return QSize(kRowWidth, 0);
    return QSize(kRowWidth, rowHeightFor(cardFonts(option.font)));
}

void RepoItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStandardItem *item = itemOf(index);
    if (auto *repo = repoItemOf(item))
        paintRepo(painter, option, index, repo);
    else if (categoryItemOf(item))
        paintCategory(painter, option);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

void RepoItemDelegate::paintCategory(QPainter *painter, const QStyleOptionViewItem &option) const
{
    painter->fillRect(option.rect, themeColor(SecondaryBackgroundColor));
}

void RepoItemDelegate::paintRepo(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index, const RepoItem *item) const
{
    const QRect row = option.rect;
    // A zero height is sizeHint's sign for a hidden row. Returning before save() keeps save and
    // restore paired.
    if (row.height() == 0)
        return;
    painter->save();
    const CardFonts fonts = cardFonts(option.font);
    painter->setFont(fonts.body);
    const int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    painter->fillRect(row, themeColor(SecondaryBackgroundColor));

    // Card.
    const QRect card = row.adjusted(15, 0, -18, -10);
    const bool highlighted = (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
                             || (view() && index == QModelIndex(view()->dropTargetIndex));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(themeColor(highlighted ? ZelvoLightColor : PrimaryBackgroundColor));
    painter->drawRoundedRect(card, kRadius, kRadius);

    const int errorId = syncErrorOf(item);
    const RepoRowStatus status = repoRowStatus(*item, errorId);
    const bool syncing = status.kind == RepoStatusKind::Syncing;
    const int step = index.data(RepoSyncAnimationRole).toInt();
    if (syncing) {
        // The gradient spans the whole card while the rectangle grows over it, so the colours stay
        // in place. The fill restarts every 100 steps, and multiplying before dividing keeps the
        // fraction: step 150 on a card 257 wide gives 50 * 257 / 100 = 128.
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, QColor(66, 215, 95, 30));
        gradient.setColorAt(0.6, QColor(66, 215, 95, 30));
        gradient.setColorAt(1, QColor(66, 215, 95, 80));
        painter->setBrush(gradient);
        painter->drawRoundedRect(QRect(card.topLeft(), QSize((step % 100) * card.width() / 100,
                                                            card.height())),
                                 kRadius, kRadius);
    }

    painter->drawPixmap(row.topLeft() + QPoint(25, 18), item->repo().getPixmap(40));

    // Title.
    const int width = row.width() - 147;
    const QFont &titleFont = fonts.title;
    const QString title = titleOf(item->repo());
    const QRect titleRect(row.left() + 75, row.top() + 10, width, textHeightInFont(title, titleFont));
    painter->setFont(titleFont);
    painter->setPen(themeColor(PrimaryForegroundColor));
    painter->drawText(titleRect, textFlags, elideText(title, titleFont, width));

    // Status line.
    const QFont &smallFont = fonts.small;
    auto *tree = qobject_cast<RepoTreeModel *>(item->model());
    const bool lastKnown = status.text.isEmpty() && tree && repoRowIsLastKnown(*item, tree->listLastKnown());
    const QString statusText = !status.text.isEmpty() ? status.text
                               : lastKnown            ? repoLastKnownText(*item)
                                                      : relativeTimeText(repoRowModifiedTime(*item));
    const QRect statusRect(titleRect.left(), statusTop(row, fonts), width, textHeightInFont(statusText, smallFont));
    painter->setFont(smallFont);
    // For a row 290 wide, width is 143 and 60 less leaves 83, so a text that starts at 75 ends at
    // 158, left of the menu button at 202.
    const QString shown = elideText(statusText, smallFont, width - 60);
    if (status.kind == RepoStatusKind::Normal && !lastKnown) {
        painter->drawText(statusRect, textFlags, shown);
    } else {
        const QRect badge(statusRect.left(), statusRect.top() + 8,
                          boundedTextWidth(statusText, smallFont, width - 60) + 10,
                          statusRect.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(themeColor(SecondaryBackgroundColor));
        painter->drawRoundedRect(badge, 4, 4);
        // With NoPen the text would not show, so a pen is set again before drawing it.
        painter->setPen(themeColor(PrimaryForegroundColor));
        painter->drawText(badge.adjusted(5, 0, 0, 0), textFlags, shown);
    }

    // Tool tip of a shortened status under the mouse.
    if (tree) {
        const bool record = statusRect.contains(mMousePos)
                            && (statusRect != gStatusRect || !QToolTip::isVisible())
                            && elideText(statusText, smallFont, width).endsWith(QLatin1String("..."));
        tree->setRowToolTip(index.row(), record ? statusText : QString());
        if (record)
            gStatusRect = statusRect;
    }

    if (status.kind == RepoStatusKind::Normal && !lastKnown) {
        const QRect dateRect(statusRect.left(), statusRect.top() + statusRect.height() + 2, width,
                             statusRect.height());
        painter->drawText(dateRect, textFlags,
                          QDateTime::fromMSecsSinceEpoch(repoRowModifiedTime(*item) * 1000)
                              .toString(QStringLiteral("dd.MM.yyyy, HH:mm")));
    }

    // Share badge and menu button.
    const QRect area = badgeArea(row);
    painter->drawPixmap(area.right() - 72, area.top() + 1,
                        QPixmap(!themeIsDark() ? QStringLiteral(":/images/main-panel/badge-backdrop.png")
                                             : QStringLiteral(":/images/main-panel/badge-backdrop-darktheme.png")));
    const QString share = repoShareIconName(item->repo());
    if (!share.isEmpty())
        painter->drawPixmap(area.right() - 34, area.top() + 12,
                            QIcon(shareBadgePath(share)).pixmap(20, 20));
    if (actionsEnabled())
        paintMenuDots(painter, QRect(area.right() - 73, row.center().y() - 10, 36, 18));

    // stateIconName runs for syncing rows too, although their border ignores the name, so the
    // stored name stays current.
    paintBorder(painter, card, syncing, stateIconName(item, errorId), step);
    painter->restore();
}

void RepoItemDelegate::paintBorder(QPainter *painter, const QRect &card, bool syncing,
                                   const QString &iconName, int step) const
{
    // drawPath and drawRoundedRect fill with the current brush, which would paint over the
    // finished card.
    painter->setBrush(Qt::NoBrush);
    if (syncing) {
        QPainterPath outline;
        outline.addRoundedRect(card, kRadius, kRadius);
        painter->setPen(QPen(Qt::gray, 1));
        painter->drawPath(outline);
        // A trail that runs once around the card every 20 s.
        const double head = step / 200.0;
        QPointF previous;
        // Draws 100 short segments, from 0.05 of the outline behind head to 0.05 ahead of it.
        // Their alpha rises from 2 to 200, so the trail fades out at its tail. Step 150 puts head
        // at 0.75.
        for (int i = -50; i <= 50; i++) {
            double t = head + i * 0.001;
            // pointAtPercent takes 0 to 1, so positions wrap round the closed outline: at step 0
            // the tail's -0.05 becomes 0.95.
            t -= std::floor(t);
            const QPointF point = outline.pointAtPercent(t);
            if (i > -50) {
                QColor color = themeColor(AccentTextColor);
                color.setAlpha((50 + i) * 2);
                painter->setPen(QPen(color, 3));
                painter->drawLine(previous, point);
            }
            previous = point;
        }
        return;
    }
    // Without settings this is false, and a row with the "pause" icon keeps the thin grey frame.
    const bool allowInvalid = mSettings && mSettings->allowInvalidWorktree();
    // A state's frame in the shade of its colour that stands out on the
    // theme's cards.
    QPen pen(Qt::gray, 1);
    if (iconName == QLatin1String("exclamation"))
        pen = QPen(themeColor(ErrorColor), 2);
    else if (iconName == QLatin1String("cloud-synced"))
        pen = QPen(themeColor(AccentTextColor), 3);
    else if (iconName == QLatin1String("pause") && allowInvalid)
        pen = QPen(themeColor(WarningColor), 3);
    painter->setPen(pen);
    // Drawn one pixel inside the card, since a wide pen is centred on its line.
    painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), kRadius, kRadius);
}

// The result is in the same coordinates as row. A row at the origin, 290 by 80, has its centre at
// y 39 and gives x 202, y 29, 30 wide and 15 high.
QRect RepoItemDelegate::menuButtonZone(const QRect &row)
{
    return QRect(badgeArea(row).right() - 73, row.center().y() - 10, 30, 15);
}

// Reaches to the pixel before the menu button, so the two zones cannot overlap: x 75 to 201 for a
// row 290 wide. It spans that width whatever the length of the shown text.
QRect RepoItemDelegate::errorZone(const QRect &row, const QFont &font)
{
    // Where the status badge is painted.
    const CardFonts fonts = cardFonts(font);
    const int top = statusTop(row, fonts) + 8;
    const QRect button = menuButtonZone(row);
    return QRect(QPoint(row.left() + 75, top),
                 QPoint(button.left() - 1, top + QFontMetrics(fonts.small).height() + 1));
}

bool RepoItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    auto *item = repoItemOf(itemOf(index));
    if (!item || !actionsEnabled() || option.rect.height() == 0)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() == QEvent::MouseMove) {
        mMousePos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!gStatusRect.contains(mMousePos))
            QToolTip::hideText();
        // paintRepo compares mMousePos with the status line, so a move has no effect on the tool
        // tips until a repaint.
        if (view())
            view()->viewport()->update();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton) {
            // The position is in the viewport's coordinates, as option.rect is. Returning true
            // marks the release as handled, and the base class does not see it.
            if (menuButtonZone(option.rect).contains(pos)) {
                emit tool_button_clicked(item, pos);
                return true;
            }
            if (errorZone(option.rect, option.font).contains(pos)
                && repoRowHasClickableError(*item, syncErrorOf(item))) {
                emit error_description_clicked(item);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void RepoItemDelegate::showRepoItemToolTip(const RepoItem *item, const QPoint &globalPos,
                                           QWidget *viewport, const QRect &rect) const
{
    QToolTip::showText(globalPos, repoItemToolTip(item), viewport, rect);
}

QString RepoItemDelegate::repoItemToolTip(const RepoItem *item) const
{
    auto *tree = qobject_cast<RepoTreeModel *>(item->model());
    // The note about an outdated list replaces the row's own tool tip, a sync error included.
    if (tree && repoRowIsLastKnown(*item, tree->listLastKnown()))
        return tr("The library list could not be updated: this library is shown as last listed.");
    return repoRowToolTip(*item, syncErrorOf(item));
}
