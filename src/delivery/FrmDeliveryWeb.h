#pragma once
#include "core/Currency.h"
#include "sale/StatusDelivery.h"

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class TConexao;

namespace delivery {

class TfrmEntregaDelivery;

// One open delivery sale as the delivery window lists it.
struct TLinhaDelivery {
    QString idVenda;
    QString Nome;
    Currency Valor;                // the sale's subtotal
    QString Tempo;                 // opening time and waiting time
    QString cel;
    QString Situacao;              // status letter of vendas.status
    int tipo = -1;                 // vendas.tpDelivery
    int tpDeliveryWeb = -1;        // platform ordinal, -1 for none
    QString correlationId;
    Currency TaxaEntrega;          // the route's fee
    int idEntregador = 0;
    QString nomeEntregador, nomeRota, Logradouro, Numero, Complemento, Bairro, Tel, Obs;
    Currency Descontos, Acrescimos, Troco;   // never filled by the load
    Currency Total() const { return Valor + TaxaEntrega; }
};

struct TLinhaItemDelivery {
    qint64 idVenda = 0;
    QString Item;                  // item number, three digits
    QString Nome;                  // product id, " - ", name
    double Qtde = 0, ValorUn = 0;
    Currency VAcrescimo, VDesconto, Total;
    bool Cancelado = false;
    QString Obs;
};

// The sales shown on the selected tab (Id. Venda, Nome, Total, Tempo, Cel); "E" rows in green.
class TDeliverysModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setLinhas(const std::vector<TLinhaDelivery> *linhas, std::vector<int> visiveis);
    int rowCount(const QModelIndex & = {}) const override { return int(m_visiveis.size()); }
    int columnCount(const QModelIndex & = {}) const override { return 5; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    const TLinhaDelivery *linha(int row) const;

private:
    const std::vector<TLinhaDelivery> *m_linhas = nullptr;
    std::vector<int> m_visiveis;
};

// The items of the selected sale (Item, Nome, Qtde, ValorUn, Total, Obs); cancelled ones struck through.
class TItensDeliveryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setItens(std::vector<TLinhaItemDelivery> itens);
    int rowCount(const QModelIndex & = {}) const override { return int(m_itens.size()); }
    int columnCount(const QModelIndex & = {}) const override { return 6; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    const std::vector<TLinhaItemDelivery> &itens() const { return m_itens; }

private:
    std::vector<TLinhaItemDelivery> m_itens;
};

// The delivery window ("Delivery Web"): the open delivery sales by tab, their items and totals;
// a web order is approved or rejected at its platform before the sale changes, a dispatch is
// committed locally before the platform is told; "Fechar Delivery" hands the sale to the
// counter-sale window through IVendaBalcaoForm. Reloaded on every activation; released through
// the window manager when it closes. Handlers raise; the connections guard them.
class TfrmDeliveryWeb : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDeliveryWeb(TConexao &conexao, QWidget *parent = nullptr);
    ~TfrmDeliveryWeb() override;

    void CarregarDeliverys();
    // tab: 1 "Para Levar", 2 "Entregar", 3 "Pendentes".
    void SelecionarTipo(int tab);
    int TipoDelivery() const { return fTipoDelivery; }
    QString Filtro() const;
    void BuscarDelivery();
    void btnAprovarClick();
    void btnRejeitarClick();
    void btnEntregarClick();
    void btnFecharDeliveryClick();
    void FormActivate();

    // The rows of the selected tab, and the current one (nullptr without rows).
    int Linhas() const { return cdsDeliverysModel.rowCount(); }
    const TLinhaDelivery *LinhaAtual() const;
    void IrPara(int linhaVisivel);
    const std::vector<TLinhaItemDelivery> &ItensAtuais() const { return cdsItensModel.itens(); }
    // Whole 49-pixel rows the item panel shows.
    int LinhasItens() const { return fLinhasItens; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void montarTela();
    bool tecla(QKeyEvent *k);
    void aplicarFiltro();
    void cdsDeliverysAfterScroll();
    // Approve or reject: the platform first, then the status.
    void mudarStatusWeb(const QString &pergunta, TStatusOrder status, const QString &situacao);
    void gravar(const QString &sql, const QVariantMap &valores);

    TConexao &fConexao;
    int fTipoDelivery = 2;
    int fLinhasItens = 0;
    std::vector<TLinhaDelivery> cdsDeliverys;
    std::vector<TLinhaItemDelivery> cdsItens;
    TDeliverysModel cdsDeliverysModel;
    TItensDeliveryModel cdsItensModel;
    QMetaObject::Connection fAtivacao;

public:
    QPushButton *sbPedidoWeb = nullptr, *sbParaLevar = nullptr, *sbEntregar = nullptr;
    QTableView *cxGrid1 = nullptr;
    QTableView *dbcgItens = nullptr;
    QLabel *lDelivery = nullptr, *lAtendente = nullptr, *lCliente = nullptr, *lAbertura = nullptr, *lRota = nullptr,
           *lTelefone = nullptr, *lEntregador = nullptr, *lEndereco = nullptr, *lTipoDeliveryWeb = nullptr, *lObs = nullptr;
    QWidget *pnlAtendente = nullptr, *pnlRota = nullptr, *pnlEndereco = nullptr, *pnlTelefone = nullptr,
            *pnlEntregador = nullptr, *pnlTipoDeliveryWeb = nullptr, *pnlObs = nullptr;
    QLabel *lleSubTotalDelivery = nullptr, *lleDescontoDelivery = nullptr, *lleTaxaEntregaDelivery = nullptr,
           *lleTotalDelivery = nullptr;
    QPushButton *btnSair = nullptr, *btnBuscar = nullptr, *btnLocalizar = nullptr, *btnFecharDelivery = nullptr,
                *btnAprovar = nullptr, *btnRejeitar = nullptr, *btnEntregar = nullptr;
};

// "Tempo" of a sale opened at that moment: "dd/MM/yyyy hh:mm TEMPO: HH:MM" of the time waited.
QString TempoDelivery(const QDateTime &abertura, const QDateTime &agora);
// A total line: the label, the amount with two decimals right-aligned in 10 characters, two blanks.
QString LinhaTotal(const QString &rotulo, Currency valor);

}  // namespace delivery
