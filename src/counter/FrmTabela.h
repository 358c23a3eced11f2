#pragma once
#include <QDialog>
#include <QStandardItemModel>
#include <QStringList>
#include <QTimer>

class QPushButton;
class TConexao;
class TDBGridEx;
class TEditEx;
class TMemoEx;

// The twin pickers of a price table and a stock location: the active rows of the table in a
// read-only grid (ID and a 30-character name), "Ok e Sair" (1) confirms the highlighted row,
// "Cancelar" (2) gives up; the caller reads IdSelecionado() after a 1. The kept SQL holds "%%"
// where the search pattern goes; the pattern is bound, never spliced.
class TfrmTabela : public QDialog {
    Q_OBJECT
public:
    enum { mrOk = 1, mrCancel = 2 };

    // Rows of the query (the fixed first row not counted).
    int RecordCount() const { return m_linhasConsulta; }
    // The ID of the highlighted row; -1 when none.
    int IdSelecionado() const;
    // Runs the kept SQL for the search box's text and fills the list.
    void Atualizar();

    TDBGridEx *Grid() const { return m_grid; }
    TEditEx *EdtConsulta() const { return m_edtConsulta; }
    TMemoEx *Memo() const { return m_memo; }
    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnCancel() const { return m_cancel; }
    QStandardItemModel &Lista() { return m_lista; }
    // "Ok e Sair" needs a row.
    void done(int r) override;

protected:
    TfrmTabela(QWidget *owner, TConexao &conector, const QString &caption, const QString &campoLista, QStringList sql,
               bool primeiraPadrao);
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void SetIdPosicionar(int id) { m_idPosicionar = id; }
    void SetMemoVisivel(bool on);

    TConexao &m_con;
    TDBGridEx *m_grid;
    TEditEx *m_edtConsulta;
    TMemoEx *m_memo;
    QString m_sFiltro;      // the last search text applied

private:
    void posicionar();
    const QString m_campoLista;
    const QStringList m_sql;
    const bool m_primeiraPadrao;
    QStandardItemModel m_lista;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    int m_idPosicionar = -1;
    int m_linhasConsulta = 0;
};

// "Tabela de Preços": "Padrão" (ID 0, the product's own price) first, then the active price
// tables; typing searches after a pause of a second.
class TfrmTabelaPreco : public TfrmTabela {
    Q_OBJECT
public:
    TfrmTabelaPreco(QWidget *owner, TConexao &conector);
    void SetIdTabelaPreco(int id) { SetIdPosicionar(id); }

    // The pause after typing; tests switch to manual ticks and call Timer1Timer().
    static void setManualTimer(bool manual);
    bool TimerAtivo() const { return m_timerAtivo; }
    void Timer1Timer();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void digitar(QKeyEvent *k);
    QTimer m_timer;
    bool m_timerAtivo = false;
};

// "Tabela de Estoque": the active stock locations, a memo under the grid; no typed search.
class TfrmTabelaEstoque : public TfrmTabela {
    Q_OBJECT
public:
    TfrmTabelaEstoque(QWidget *owner, TConexao &conector);
    void SetIdTabelaEstoque(int id) { SetIdPosicionar(id); }
};
