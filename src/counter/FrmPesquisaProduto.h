#pragma once
#include "core/Currency.h"
#include "lists/LstAuxiliar.h"
#include "sale/PlanoVendasDto.h"

#include <QPixmap>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTransposeProxyModel;
class TComboBoxEx2;
class TConexao;
class TControleAcesso;
class TDBGridEx;
class TEditEx;
class TGradeDto;
template <class T> class TObjLst;

// "Pesquisa de Produtos": the shop-floor price enquiry. The active products with their price in
// the chosen price table, stock, brand and location, the highlighted product's picture and grid
// variants, and a purchase of it simulated on a sale plan (quantity, discount and surcharge
// within the plan's limits or released by a supervisor, a down payment of at least the plan's
// minimum, the instalments). Nothing is written but two display choices, each committed at once.
// The main menu sets Connector, then calls Execute once. The search of the run is remembered on
// the main window (a TConsulta named after it, the operator and the caption).
class TfrmPesquisaProduto : public QWidget {
    Q_OBJECT
    Q_PROPERTY(void *Connector READ Connector WRITE SetConnector)
public:
    explicit TfrmPesquisaProduto(QWidget *parent = nullptr);
    ~TfrmPesquisaProduto() override;

    void *Connector() const { return m_con; }
    void SetConnector(void *conector) { m_con = static_cast<TConexao *>(conector); }
    // Fills the combos from the settings and runs the first search; errors are shown.
    Q_INVOKABLE void Execute();

    // The simulation of the highlighted product; a text that is no number stops it silently.
    void Calcular();
    // Leaving a field of the simulation (each also runs when the field's editing finishes).
    void QtdeExit();
    void DescontoValorExit();
    void DescontoPercentualExit();
    void AcrescimoValorExit();
    void AcrescimoPercentualExit();
    void EntradaValorExit();
    void EntradaPercentualExit();

    // The pause after typing a search; tests switch to manual ticks and call TimerPesquisaTimer().
    static void setManualTimer(bool manual);
    bool TimerAtivo() const { return m_timerAtivo; }
    void TimerPesquisaTimer();

    TDBGridEx *Grid() const { return m_grid; }
    const QStandardItemModel &Produtos() const { return m_produtos; }
    // The grid-variant panel's records (none while grids are off or no product is highlighted).
    const TObjLst<TGradeDto> *Grade() const { return m_grade.get(); }
    TConsulta *Consulta() const { return m_consulta; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct TFiguras {
        Currency bruto, vDesconto, vAcrescimo, liquido;
    };

    void montarTela();
    void executar();
    void restaurarConsulta();
    void Pesquisar();
    void linhaMudou();
    void carregarImagem();
    void carregarGrade();
    void mostrarImagem();
    void ordenarPor(int coluna);
    void aplicarOrdem();
    void digitar(QKeyEvent *k);
    void PlanoVendasChange();
    void TabelaPrecoChange();
    void calcular();
    // Steps 2 to 4 of the simulation; false for a gross of 0.
    bool figuras(TFiguras &f) const;
    TPlanoVendasDto PlanoContas() const;
    static int GetQtdeParcelas(const QString &intervalo);
    // Leaving a value or percentage field writes its twin against the gross (or the net total),
    // then checks the limit and simulates again; a text that is no number stops there.
    void converter(TEditEx *origem, TEditEx *par, bool deValor, bool sobreLiquido, void (TfrmPesquisaProduto::*verificar)());
    void VerificarDesconto();
    void VerificarAcrescimo();
    void VerificarEntrada();
    // The supervisor release of a limit; a refusal shows the prompt's message.
    bool liberar(const QString &texto);
    const TControleAcesso &acesso();
    QVariant celula(const QString &coluna) const;
    Currency valorCelula(const QString &coluna) const;

    TConexao *m_con = nullptr;
    std::unique_ptr<TControleAcesso> m_acessoLocal;
    int idTabela = 0;
    bool bEmBranco = false;        // setting InfoGeral/OtimizarListaProdutos
    bool bUsarGrade = false;       // setting infoGeral/usarGrade "S"
    QString sFiltro;               // the last search text applied
    bool EntradaMenor = false, DescontoMenor = false, AcrescimoMaior = false;
    bool EntradaDigitada = false;  // the operator typed the down payment (not the one shown by the simulation)
    QString m_vEntradaMostrada, m_pEntradaMostrada;   // the down payment the simulation last showed
    bool m_sair = false;
    bool m_timerAtivo = false;
    QString m_campoOrdem;          // the sort column's caption; empty: the query's order
    int m_ordem = -1;              // -1 the query's order, else Qt::SortOrder
    QPointer<TConsulta> m_consulta;
    QTimer m_timer;
    QStandardItemModel m_produtos;
    std::shared_ptr<TObjLst<TGradeDto>> m_grade;
    QTransposeProxyModel *m_gradeVertical = nullptr;
    QPixmap m_imagem;

    TDBGridEx *m_grid = nullptr;
    QTableView *grdGrade = nullptr;
    TEditEx *edtPesquisa = nullptr;
    TComboBoxEx2 *cbPlanoVendas = nullptr, *cbTabelaPreco = nullptr;
    TEditEx *edtProduto = nullptr, *edtPreco = nullptr, *edtQtde = nullptr;
    TEditEx *edtPDesconto = nullptr, *edtVDesconto = nullptr, *edtPAcrescimo = nullptr, *edtVAcrescimo = nullptr;
    TEditEx *edtPEntrada = nullptr, *edtVEntrada = nullptr;
    TEditEx *edtDescontoMax = nullptr, *edtAcrescimoMax = nullptr, *edtEntradaMin = nullptr;
    TEditEx *edtQtdeParcelas = nullptr, *edtValorParcela = nullptr, *edtValorTotal = nullptr, *edtCustoTotal = nullptr;
    QLabel *lblCustoTotal = nullptr;
    QLabel *imgProduto = nullptr;
    QCheckBox *chkVisualizarImagem = nullptr, *chkArmazenarConsulta = nullptr;
    QPushButton *btnSair = nullptr;
};
