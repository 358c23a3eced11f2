/*
 * Paints a table view with its own delegate: the grid holds the stripe colour, and the delegate
 * reads it back for each cell, so a new colour shows on the next repaint. The delegate draws
 * background and text itself without calling the base paint, so icons, check marks and font or
 * colour roles of the model do not appear.
 */
#include "ui/DBGridEx.h"

#include <QApplication>
#include <QPainter>
#include <QToolTip>

TDBGridEx::TDBGridEx(QWidget *parent) : QTableView(parent), m_zebra(QToolTip::palette().color(QPalette::ToolTipBase))
{
    // The view does not own its delegate; the grid, as the delegate's parent, deletes it, so
    // m_grid stays valid while it paints.
    setItemDelegate(new TZebraDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(false);
}

TZebraDelegate::TZebraDelegate(TDBGridEx *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void TZebraDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Drawing errors must never stop the grid from painting the rest.
    try {
        const bool selected = option.state & QStyle::State_Selected;
        // Rows count from 0, so the second row on screen is the first striped one; a selected row
        // loses its stripe.
        QColor back = (index.row() % 2 == 1) ? m_grid->CorZebrado() : m_grid->palette().color(QPalette::Base);
        if (selected) back = option.palette.color(QPalette::Highlight);
        painter->save();
        painter->fillRect(option.rect, back);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::ButtonText));
        painter->setFont(option.font);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect.adjusted(2, 2, -2, 0);
        // Memo texts (several lines) are shown whole, not as a marker.
        painter->drawText(r, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        painter->restore();
    } catch (...) {
    }
}
