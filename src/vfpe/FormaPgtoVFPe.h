#pragma once
// A card payment line of an issued receipt together with the receivable rows it stands for.
#include "sale/VendaFormaPgtoDto.h"

#include <QString>
#include <vector>

class TConexao;

class TFormaPgtoVFPe : public TFormaPgtoDto {
public:
    std::vector<qint64> Contas;   // idConta of the rows
    QString sContas;              // the ids as the database joined them
    // sContas when set, else the ids of Contas joined with ", ", "-1" when there are none.
    QString GetIdContas() const;
};

// A plain list: it does not own the lines.
using TListaFormaPgtoVFPe = std::vector<TFormaPgtoVFPe *>;

namespace VFPeContas {
// The receivable rows of an id list (as GetIdContas gives it); raises EMavoError for a list that
// is not ids separated by commas, so no text ever reaches the statement.
std::vector<qint64> Ids(const QString &lista);
// Writes the payment id and the card data of the line into its rows (values bound). Never commits.
void Gravar(TConexao &conexao, const TFormaPgtoVFPe &linha);
// Marks the rows of an id list as reported: IdFila and the terminal. Never commits.
void MarcarEnviadas(TConexao &conexao, const QString &idContas, const QString &idPagamento, int idMaquineta);
}
