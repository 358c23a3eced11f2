#pragma once
#include <QStyledItemDelegate>
#include <QTableView>

// The program's grid: odd rows painted in CorZebrado, text 2 pixels from the cell's edges,
// memo fields shown whole.
class TDBGridEx : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridEx(QWidget *parent = nullptr);
    QColor CorZebrado() const { return m_zebra; }
    void SetCorZebrado(const QColor &c) { m_zebra = c; viewport()->update(); }

private:
    QColor m_zebra;
};

class TZebraDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TZebraDelegate(TDBGridEx *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TDBGridEx *m_grid;
};
