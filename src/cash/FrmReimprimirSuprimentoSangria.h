#pragma once
#include "cash/ControleCaixa.h"
#include "core/Currency.h"

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QTimeEdit;
class TConexao;

// Picks a supply or withdrawal of the station's register to print its voucher again.
class TfrmReimprimirSuprimentoSangria : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReimprimirSuprimentoSangria(QWidget *parent = nullptr);
    TConexao *fConector = nullptr;

    // The voucher of the chosen row, filled by OK.
    TSuprimentoSangria fTipo = TSuprimentoSangria::ssSangria;
    QDateTime fData;
    Currency fValor;
    int fCaixaOrigem = 0, fCaixaDestino = 0, fOperador = 0;
    QString fLogin, fDescricaoPG;

    QDateEdit *dtInicio, *dtFim;
    QTimeEdit *hrInicio, *hrFim;
    QComboBox *cbTipo;
    QTableView *grid;
    QPushButton *btnOk, *btnCancelar;
    QSqlQueryModel *Model() const { return model; }

public slots:
    // Runs the search again; a failed one is shown and leaves the grid empty.
    void Consultar();
    void BtnOkClick();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void consultar();
    QString fSQL;
    QString sCodCaixaSangria, sCodCaixaSuprimento;
    QSqlQueryModel *model;
    bool fCarregando = false;
};

// The counter-sale menu's reprint: shows the window and prints the chosen voucher on OK.
// True when a voucher was printed (or would be, with no printer configured).
bool ReimprimirSuprimentoSangria(TConexao &conexao, QWidget *parent = nullptr);
