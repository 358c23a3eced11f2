#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

class QLabel;
class QPushButton;
class TCheckBoxEx;
class TConexao;
class TDBGridEx;
class TDBMemoEx;
class TEditEx;

// The rows of a lookup query, read at once, sortable by one column.
class TAuxiliarModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void load(QStringList columns, QList<QVariantList> rows);
    int rowCount(const QModelIndex & = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex & = {}) const override { return int(m_columns.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sortBy(int column, Qt::SortOrder order);
    int columnOf(const QString &name) const;   // exact, then case-insensitive; -1 when absent
    QVariant value(int row, const QString &column) const;
    const QStringList &columns() const { return m_columns; }

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

// A remembered search: lives on the calling window (a hidden child object named after the window,
// the operator and the list caption) until the list closes with "Armazenar Consulta" unticked.
class TConsulta : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Texto;
    QString Campo;                  // the sort field, in single quotes
    int Ordem = -1;                 // -1 ignored, else Qt::SortOrder
    int Posicao = -1;               // the chosen row
};

// The name of the remembered search an owner window keeps for a window caption: the owner's
// name, the logged operator's id and the caption without accents, blanks as "_", joined by "_".
QString NomeConsulta(const QObject *owner, const QString &caption);


// The lookup list: the caller fills SQL() with "%%" wherever the search text belongs (inside a
// double-quoted LIKE pattern) and "?" wherever a value of its own belongs (AddParametro, in the
// order of the "?"), shows it modally and reads the chosen row with Valor(column). Every value
// reaches the server bound, never inside the SQL text.
class TlstAuxiliar : public QDialog {
    Q_OBJECT
public:
    TlstAuxiliar(QWidget *owner, TConexao &conector, bool telaCheia);
    ~TlstAuxiliar() override;

    // The query's SQL lines as the caller writes them.
    QStringList &SQL() { return m_sqlQuery; }
    void SetEmBranco() { m_emBranco = true; }
    void SetOcultarCampo(const QString &campo) { m_ocultar << campo; }
    // The value of the next "?" of SQL(); kept for every search of the list.
    void AddParametro(const QVariant &valor) { m_parametros << valor; }
    void SetFiltro(const QString &valor, bool bloquear);
    void Open();

    // The chosen row's column (by alias), invalid when no row.
    QVariant Valor(const QString &coluna) const;
    int RecordCount() const { return m_model.rowCount(); }
    QString SQLExecutado() const { return m_sqlExecutado; }

    // The LIKE pattern bound in place of "%%" for a search text.
    static QString Padrao(const QString &filtro, bool emBranco, bool preview);
    static QString Sentinela();

    void Pesquisar(bool preview);
    // The pause after typing (1.5 s); tests switch to manual ticks and call Timer1Timer().
    static void setManualTimer(bool manual);
    bool TimerAtivo() const { return m_timerAtivo; }
    void Timer1Timer();
    void TitleClick(int column);

    // The window's controls, built the first time one is asked for or the window is shown: a
    // lookup answered by its preview alone (a barcode, a single match) never builds them.
    TDBGridEx *DBGrid1() const { return montar().m_grid; }
    TEditEx *EdtConsulta() const { return montar().m_edtConsulta; }
    TCheckBoxEx *CbConsulta() const { return montar().m_cbConsulta; }
    QPushButton *BtnOk() const { return montar().m_ok; }
    QPushButton *BtnCancel() const { return montar().m_cancel; }
    bool JanelaMontada() const { return m_grid != nullptr; }
    TConsulta *Consulta() const { return m_consulta; }
    QString NomeConsulta() const;

    void done(int r) override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    const TlstAuxiliar &montar() const;
    void ajustarColunas();
    QString textoConsulta() const;
    void restaurarConsulta(bool preview);
    void armazenarClicado();
    void digitar(QKeyEvent *e);
    void iniciarTimer();
    void pararTimer();
    void aplicarOrdem();

    QPointer<QWidget> m_owner;
    TConexao &m_con;
    QStringList m_sqlQuery;   // what the caller writes
    QStringList m_fSQL;       // stored with its placeholders
    QStringList m_ocultar;
    QVariantList m_parametros;
    QStringList m_tamanhoCampo;
    QString m_sFiltro;
    QString m_sqlExecutado;
    bool m_fixo = false;
    bool m_emBranco = false;
    bool m_timerAtivo = false;
    bool m_mostrado = false;
    QString m_campoOrdem;
    int m_ordem = -1;
    QString m_textoConsulta;  // the search line's text while the controls are not built
    TAuxiliarModel m_model;
    TDBGridEx *m_grid = nullptr;
    TDBMemoEx *m_memo = nullptr;
    TEditEx *m_edtConsulta = nullptr;
    TCheckBoxEx *m_cbConsulta = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer m_timer;
    QPointer<TConsulta> m_consulta;
};
