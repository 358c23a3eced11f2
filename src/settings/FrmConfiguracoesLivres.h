#pragma once
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TComboBoxEx2;
class TConexao;
class TEditEx;
class TRadioGroupEx;

// "Configurações" (general): the shop-wide business settings of the settings table and the
// configuration file, loaded when the window is created. "Salvar" runs every check before the
// first write, writes every store, the matrix printers kept in the grid and the emission type of
// the external emitter's file, commits once and closes; "Cancelar" and Esc leave with nothing
// written to the database. Secrets are kept protected (the release passwords in the cipher their
// reader uses). Controls carry the names the stores are mapped by (findChild).
class TfrmConfiguracoesLivres : public QWidget {
    Q_OBJECT
public:
    explicit TfrmConfiguracoesLivres(QWidget *parent = nullptr);
    ~TfrmConfiguracoesLivres() override;

    // "Salvar": true when everything was written and the window closes.
    bool BtnOkClick();
    void BtnCancelClick();

    // Rules.
    void cbControleDoCaixaClick();
    void cbBatimentoCaixaClick();
    void cbAtivarCartaoFidelidadeClick();
    void cbNatOpFidelidadeChange();
    void cbUsarUniDanfeClick();
    void cbAtivaDeliveryWebClick();

    // Pickers.
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void btnArquivoCAsClick();
    void btnModuloPKCS11Click();
    void btnArqConfigUniNFeClick();
    void btnCaminhoUniDANFEClick();
    void btnClienteClick();

    // Matrix printers: the grid's rows (name, address) until "Salvar".
    QStandardItemModel *Impressoras() const { return m_impressoras; }
    // Adds a row as the grid's insert does; the row check runs when it is posted.
    void NovaImpressora(const QString &nome, const QString &endereco);
    void ExcluirImpressora(int linha);
    QTabWidget *Paginas() const { return m_paginas; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *paginaGeral();
    QWidget *paginaNFe();
    QWidget *paginaContas();
    QWidget *paginaVendas();
    QWidget *paginaEstoque();
    QWidget *paginaEmail();
    QWidget *paginaImpressoras();
    QWidget *paginaDelivery();

    TEditEx *caixa(const char *nome, bool maiusculas = true, bool senha = false);
    QCheckBox *check(const char *nome, const QString &texto);
    TComboBoxEx2 *combo(const char *nome, const QStringList &itens = {});
    TRadioGroupEx *radio(const char *nome, const QString &titulo, const QStringList &itens);
    QPushButton *botao(const char *nome, const QString &texto);
    template <class T> T *w(const char *nome) const { return findChild<T *>(QString::fromLatin1(nome)); }

    void carregar();
    void carregarMaquinas();
    void carregarImpressoras();
    // The row check of the grid: false, with its message, for a row without name or address.
    bool conferirImpressora(int linha);
    bool verificar();
    void gravar();
    void gravarImpressoras();
    void atualizarUniNFe(const QString &tpEmis);
    void fechar();

    TConexao &m_con;
    QTabWidget *m_paginas = nullptr;
    QStandardItemModel *m_impressoras = nullptr;
    QTableView *m_grade = nullptr;
    // Carried through unchanged: written back as loaded.
    bool m_ratearDesconto = false, m_giroAtivo = false, m_calcPerda = true;
    int m_tempoEstoque = 0, m_qtdeLoteABS = 30;
};
