#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TComboBoxEx2;
class TConexao;
class TEditEx;
class TEditQuery;
class TRadioGroupEx;

// The settings window of the shop and the station ("Configurações"): the company row of the data
// module, the settings table, the configuration file and the SAT settings in one page control.
// Opening puts the company row into edit (insert when the table is empty) and loads every control;
// nothing is written until "Salvar", which runs every check before the first write, then writes
// each store, posts the company row and closes. Closing by any way cancels a pending company edit
// and commits the connection. Controls carry the names the stores are mapped by (findChild).
class TfrmConfiguracoes : public QWidget {
    Q_OBJECT
public:
    explicit TfrmConfiguracoes(QWidget *parent = nullptr);   // creation: the lists
    ~TfrmConfiguracoes() override;

    // Showing: opens the company row and loads every page, then applies the page rules once.
    void FormShow();
    // "Salvar": true when everything was written and the window closes.
    bool BtnOkClick();
    void BtnCancelClick();

    // Page rules.
    void rgEmissorNFeClick();
    void cbCRTChange();
    void cbNFCeClick();
    void cbFabricanteChange();
    void cbTefClick();
    void rgTEFClick();
    void rgRedeTipoInterClick();
    void rgRedeTipoLanClick();
    void cbRedeProxyChange();
    void cbEstoqueProducaoClick();

    // Pickers and lists.
    void btnCidadeClick();
    void BitBtn2Click();
    void BitBtn9Click();
    void btnCnaesAddClick();
    void btnCnaesDeleteClick();
    void tsNFSeShow();
    void CarregarRegimesISS();
    void CarregarCnaesSecundarios();
    void btnImportarConfigUniNfeClick();
    void escolherPasta(const QString &botao);   // the folder buttons by name

    TEditQuery *ZQMestre() const { return m_mestre; }
    QTabWidget *Paginas() const { return m_paginas; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct CampoEmpresa {
        QLineEdit *edit;
        QString coluna;
    };
    void criarPaginas();
    QWidget *paginaEmpresa();
    QWidget *paginaContador();
    QWidget *paginaConexao();
    QWidget *paginaNFe();
    QWidget *paginaSat();
    QWidget *paginaNFSe();
    QWidget *paginaImpressora();
    QWidget *paginaRecarga();
    QWidget *paginaTef();
    QWidget *paginaBalanca();
    QWidget *paginaGeral();
    void preencherListas();

    TEditEx *caixa(const QString &nome, bool maiusculas = true);
    TEditEx *senha(const QString &nome);
    TEditEx *caixaEmpresa(const QString &nome, const QString &coluna, bool somenteLeitura = false, bool maiusculas = true);
    QPushButton *botao(const QString &nome, const QString &texto);
    TComboBoxEx2 *combo(const QString &nome, const QStringList &itens = {});
    QSpinBox *spin(const QString &nome, int minimo, int maximo);
    QCheckBox *check(const QString &nome, const QString &texto);
    TRadioGroupEx *radio(const QString &nome, const QString &titulo, const QStringList &itens);
    template <class T> T *w(const QString &nome) const { return findChild<T *>(nome); }

    // The company row's columns.
    QVariant campo(const QString &coluna) const;
    QString texto(const QString &coluna) const;
    void setCampo(const QString &coluna, const QVariant &valor);
    void mostrarEmpresa();                                 // every company box from the row
    void gravarCaixasEmpresa();                            // typed texts into the row
    bool escolherCidade(const QString &cod, const QString &uf, const QString &cidade);
    QString escolherCnae(const QString &colId, const QString &colDescricao);
    QStringList cnaesSecundarios() const;

    void carregar();
    bool verificar();
    void gravar();
    void gravarSat();
    void atualizarDadosEmpresa();
    void mensagem(const QString &texto, int flags);

    TConexao &m_con;
    TEditQuery *m_mestre = nullptr;
    QTabWidget *m_paginas = nullptr;
    QList<CampoEmpresa> m_camposEmpresa;
    QStandardItemModel *m_cnaes = nullptr;
    bool m_mostrado = false;
    bool m_carregando = false;
    bool m_trocarCRT = false;
    bool m_emitirSomenteImprimir = false;   // InfoGeral/EmitirSomenteImprimirVenda, written back as loaded
};
