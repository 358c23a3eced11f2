#pragma once
#include "core/Currency.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QTableView>

class QPushButton;

// One payment type of the blind count.
struct TBatimentoLinha {
    QString codTipopg;
    QString descricao;
    Currency ValorSistema;
    bool informado = false;   // an empty "Valor Caixa" is not an amount
    Currency ValorInformado;
    QString motivo;
    // 0 no difference, 1 shortage (counted less), 2 surplus; an empty count counts as 0.
    int batimento() const
    {
        const Currency v = informado ? ValorInformado : Currency();
        return v == ValorSistema ? 0 : (ValorSistema > v ? 1 : 2);
    }
};

// The count's records: code, description, system value, counted value, reason, and the calculated
// difference kind. The grid shows code, description, counted value and reason.
class TBatimentoModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { colCodTipopg = 0, colDescricao, colValorSistema, colValorInformado, colMotivo, colBatimento, colCount };
    // The reason goes after "Batimento Caixa: " into a history of 100 characters.
    static constexpr int kMotivoMax = 83;

    explicit TBatimentoModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void Append(const QString &cod, const QString &descricao, const Currency &valorSistema);
    const QList<TBatimentoLinha> &Linhas() const { return m_linhas; }
    void SetConferencia(bool on);
    void SetValorBloqueado(bool on);

    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_linhas.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : colCount; }
    QVariant data(const QModelIndex &i, int role) const override;
    bool setData(const QModelIndex &i, const QVariant &v, int role) override;
    Qt::ItemFlags flags(const QModelIndex &i) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QList<TBatimentoLinha> m_linhas;
    bool m_conferencia = false;
    bool m_valorBloqueado = false;
};

// The grid of the count: Enter walks the rows, nothing ever appends or deletes one.
class TBatimentoGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    void ConfirmarEdicao();   // hands an open editor's text to its record
signals:
    void enterPressionado();
protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// The blind count at closing: first the amounts, then (when asked) the reasons of the red rows.
class TfrmBatimentoCaixa : public QDialog {
    Q_OBJECT
public:
    // resumido: no reasons asked (the setting InformarMotivoDiferenca off).
    explicit TfrmBatimentoCaixa(bool resumido, QWidget *parent = nullptr);
    TBatimentoModel *Model() const { return model; }
    TBatimentoGrid *Grid() const { return grid; }
    QPushButton *BtnSalvar() const { return btnSalvar; }
    QPushButton *BtnCancelar() const { return btnCancelar; }
    bool bInformacoes = false;
    bool bConferencia = false;
    bool bResumido = true;

public slots:
    void Salvar();
    void Proximo();   // Enter: next record, after the last one "Salvar"
    void ProximoDe(QWidget *editor);   // Enter in a cell's editor: the record after its own

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void irPara(int row, int col);
    // Each row's "Valor Caixa" editor, open for the whole count step.
    void editoresDoValor(bool abertos);
    // Wide enough for every column, "Motivo" included.
    void ajustarLargura();
    TBatimentoModel *model;
    TBatimentoGrid *grid;
    QPushButton *btnSalvar, *btnCancelar;
};
