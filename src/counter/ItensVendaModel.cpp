/*
 * Feeds the sale's rows to a Qt view as text, with amounts to two decimals and quantities to
 * three. Append, EmptyDataSet and SetCancelado each pair their change to the stored rows with the
 * matching model signal, which keeps an attached view in step. Cell values, alignment and titles
 * all depend on the order of Coluna.
 */
#include "counter/ItensVendaModel.h"

#include "core/Conversion.h"

#include <QBrush>
#include <QFont>

namespace {
QString moeda(Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffNumber, 2); }
}

QVariant TItensVendaModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= fLinhas.size()) return {};
    const Linha &l = fLinhas.at(index.row());
    if (role == Qt::FontRole && l.Cancelado) {
        QFont f;
        f.setStrikeOut(true);
        return f;
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Qtde ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // An editor gets the same formatted text as the display, so a caller that needs the exact
    // Currency values reads them through At.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (Coluna(index.column())) {
    case Item: return l.Item;
    case Nome: return l.Nome;
    case Qtde: return CurrencyToTextFmt(l.Qtde, TFloatFormat::ffNumber, 3);
    case ValorUn: return moeda(l.ValorUn);
    case VAcrescimo: return moeda(l.VAcrescimo);
    case VDesconto: return moeda(l.VDesconto);
    case Total: return moeda(l.Total);
    case Index: return l.Index;
    case Cancelado: return l.Cancelado;
    case NColunas: break;
    }
    return {};
}

QVariant TItensVendaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Titles are looked up by column number, so they must stay in the order of Coluna.
    static const char *const titulos[NColunas] = {"ITEM", "Produto", "Qtde. Unid.", "Valor Un.", "Acréscimo", "Desconto",
                                                  "Sub Total", "Index", "Cancelado"};
    return section >= 0 && section < NColunas ? QString::fromUtf8(titulos[section]) : QVariant();
}

void TItensVendaModel::Append(const Linha &linha)
{
    // First and last are the same because one row goes in: with 3 rows stored, the new one is row
    // 3.
    beginInsertRows({}, int(fLinhas.size()), int(fLinhas.size()));
    fLinhas.append(linha);
    endInsertRows();
}

void TItensVendaModel::EmptyDataSet()
{
    beginResetModel();
    fLinhas.clear();
    endResetModel();
}

void TItensVendaModel::SetCancelado(int row, bool cancelado)
{
    // The row must already exist. The whole row is signalled since the strike-out font applies to
    // each of its cells.
    fLinhas[row].Cancelado = cancelado;
    emit dataChanged(index(row, 0), index(row, NColunas - 1));
}
