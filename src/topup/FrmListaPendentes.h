#pragma once
#include "topup/JanelaRecarga.h"
#include "topup/RecargaOnline.h"

#include <memory>

class QDateEdit;
class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace topup {

// "Lista de recargas pendentes": the sales of one day the provider still holds unsettled, each
// marked by clicks on its last column to be confirmed (1) or undone (2); "OK" sends the marks in
// table order, posts every sale confirmed to the cash book as the sale dialog does, reports the
// outcome of each and closes. The rows live only in memory.
class TfrmListaPendentes : public TJanelaRecarga {
    Q_OBJECT
public:
    explicit TfrmListaPendentes(QWidget *parent = nullptr);
    ~TfrmListaPendentes() override;

    enum Coluna { IDVenda, Data, Face, Valor, NSU, DDD, Fone, Loja, Operadora, Finalizar };

    void btnAtualizarPendentesClick();
    void btnOkClick();
    void DBGrid1CellClick(const QModelIndex &celula);

    QStandardItemModel *cdsPendentes() const { return m_tabela; }

protected:
    bool FormKeyDown(QKeyEvent *e) override;

private:
    void ConsultarPendentes();

    TRVRecargaOnline m_recarga;
    std::unique_ptr<TRVConsultaPendentes> m_consPendentes;
    QStandardItemModel *m_tabela;
    QLabel *lblTituloPendentes;
    QDateEdit *DateTimePicker1;
    QTableView *DBGrid1;
    QPushButton *btnAtualizarPendentes, *btnOk;
    QLabel *imgConfirmar, *imgCancelar;
};

}
