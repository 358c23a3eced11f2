#pragma once
#include "sale/Venda.h"

#include <QDateTime>
#include <QDialog>
#include <QStandardItemModel>

class QDateEdit;
class QPushButton;
class QTimeEdit;
class TConexao;
class TDBGridEx;

// The twin pickers of an issued NFC-e or CF-e of the counter: a read-only list of the issued
// movements ("E") of that kind in a span of issue moments, "OK" (1) takes the highlighted row,
// "Cancelar" (2) gives up; Enter and Esc press them whatever has the focus (Enter on a focused
// button presses that button). After a 1 the caller
// reads Chave (the access key) and Data (its issue month as "yyyymm", the month folder of stored
// CF-e files). The span comes from the program clock and every value is bound. They only read.
class TfrmEscolhaCFe : public QDialog {
    Q_OBJECT
public:
    enum { mrOk = 1, mrCancel = 2 };
    enum Coluna { cDtEmissao, cHrEmissao, cNumero, cValor, cChave, cCliente };

    QString Chave() const { return fChave; }
    QString Data() const { return fData; }

    TDBGridEx *Grid() const { return m_grid; }
    QStandardItemModel &Lista() { return m_lista; }
    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnCancelar() const { return m_cancelar; }
    // OK: the highlighted row's key and month, or the empty-list message and the dialog stays.
    void BtnOkClick();

protected:
    TfrmEscolhaCFe(QWidget *owner, TConexao &conector, TTipoEmissaoDocumento tipo, const QString &tituloData);
    bool eventFilter(QObject *o, QEvent *e) override;
    // Lists the issued documents of the kind issued from inicio to fim, both included; a failed
    // query is shown and leaves the list empty.
    void Consultar(const QDateTime &inicio, const QDateTime &fim);
    bool NFCe() const { return fTipo == TTipoEmissaoDocumento::NFCe; }
    // Placed before the list (the reprint's period bar).
    void InserirAcima(QLayout *barra);
    // The information shown by OK on an empty list.
    virtual QString MensagemVazia() const = 0;

private:
    TConexao &m_con;
    const TTipoEmissaoDocumento fTipo;
    QString fChave, fData;
    QStandardItemModel m_lista;
    TDBGridEx *m_grid;
    QPushButton *m_ok, *m_cancelar;
};

// The documents that may still be cancelled: issued in the last 24 hours (NFC-e) or 30 minutes
// (CF-e) up to now.
class TfrmCancelamentoCFe : public TfrmEscolhaCFe {
    Q_OBJECT
public:
    TfrmCancelamentoCFe(QWidget *owner, TConexao &conector, TTipoEmissaoDocumento tipo);

protected:
    void showEvent(QShowEvent *e) override;
    QString MensagemVazia() const override;
};

// The documents of a period for a reprint: from the first of the month 00:00 to today 23:59:59
// at first, listed again on every change of the period.
class TfrmReimprimirCFe : public TfrmEscolhaCFe {
    Q_OBJECT
public:
    TfrmReimprimirCFe(QWidget *owner, TConexao &conector, TTipoEmissaoDocumento tipo);

    QDateEdit *DtInicio() const { return dtInicio; }
    QTimeEdit *HrInicio() const { return hrInicio; }
    QDateEdit *DtFim() const { return dtFim; }
    QTimeEdit *HrFim() const { return hrFim; }

protected:
    void showEvent(QShowEvent *e) override;
    QString MensagemVazia() const override;

private:
    void periodoAlterado();
    QDateEdit *dtInicio, *dtFim;
    QTimeEdit *hrInicio, *hrFim;
    bool fIniciando = false;
};
