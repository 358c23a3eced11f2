#pragma once
#include <QStringList>
#include <QWidget>
#include <memory>

class QListWidget;
class QPushButton;
class TConexao;
class TDBMemoEx;
class TEditQuery;
class TQueryFieldLink;

// "Contrato de Vendas": the shop's sales contract template, the `mala_direta` row of `tipo` 1
// (made and committed on first use), edited in place. A double click on a field name writes its
// marker "<<" + name + ">>" where the caret last was in the text. "Salvar" posts and commits,
// then closes; a failed save rolls back, keeps the window and the typed text. "Cancelar" (Esc)
// leaves without posting once the operator confirms. The query is the data module's, borrowed.
class TfrmTextoContrato : public QWidget {
    Q_OBJECT
public:
    // Raises EMavoError when the template cannot be read or made.
    TfrmTextoContrato(TConexao &conexao, TEditQuery *malaDireta, QWidget *parent = nullptr);
    ~TfrmTextoContrato() override;

    // The sale, customer and shop fields a contract can name, read from the columns of their select.
    static QStringList Campos(TConexao &conexao);

    void BtnSalvarClick();
    void BtnCancelarClick();
    // Writes the field's marker at the caret's last place in the text.
    void InserirCampo(const QString &nome);
    // The caret's line and column when the text was last left.
    int Linha() const { return m_linha; }
    int Coluna() const { return m_coluna; }

    TDBMemoEx *Texto() const { return m_texto; }
    QListWidget *ListaCampos() const { return m_campos; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void guardarCursor();
    void fechar();

    TConexao &m_con;
    TEditQuery *m_query;
    std::unique_ptr<TQueryFieldLink> m_link;
    int m_linha = 0;
    int m_coluna = 0;
    bool m_liberada = false;
    QListWidget *m_campos;
    TDBMemoEx *m_texto;
    QPushButton *m_salvar;
    QPushButton *m_cancelar;
};
