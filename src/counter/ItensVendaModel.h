#pragma once
#include "core/Currency.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The counter sale's items as the window shows them: one row per item added, in order. Rows are
// appended and edited, never removed while a sale is open; the whole list is emptied when the
// window is cleared. Cancelled rows are struck out.
class TItensVendaModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns, in order; Index and Cancelado are not shown.
    enum Coluna { Item, Nome, Qtde, ValorUn, VAcrescimo, VDesconto, Total, Index, Cancelado, NColunas };
    struct Linha {
        QString Item;        // the item number, "0"-padded to 3
        QString Nome;        // product id + " - " + name
        Currency Qtde, ValorUn, VAcrescimo, VDesconto, Total;
        int Index = -1;      // position of the item in the sale's item list
        bool Cancelado = false;
    };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(fLinhas.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : NColunas; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Append(const Linha &linha);
    void EmptyDataSet();
    const Linha &At(int row) const { return fLinhas.at(row); }
    void SetCancelado(int row, bool cancelado);

private:
    QList<Linha> fLinhas;
};
