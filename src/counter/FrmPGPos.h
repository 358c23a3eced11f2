#pragma once
#include "counter/FrmOperacaoCartao.h"

#include <vector>

class QListWidget;
class QStackedWidget;
class QTableWidget;
class TConexao;
class TEditEx;

// "Tipo de Operação" for one card payment on a stand-alone POS terminal: the operator picks the
// terminal (table maquineta_pos), the brand and, for the fiscal payment validator, types the
// authorisation code and NSU the terminal printed. A single integrated terminal closes at once.
// Accepted when done (the out fields hold the choice), Rejected when cancelled.
class TfrmPGPos : public TfrmOperacaoCartao {
    Q_OBJECT
public:
    enum class TEtapaOperacao { eoBandeira, eoNSU, eoMaquina };

    explicit TfrmPGPos(TConexao &conexao, QWidget *parent = nullptr);
    ~TfrmPGPos() override;

    Currency ValorOperacao;
    TTipoTransacao TipoCD = TTipoTransacao::ttCredito;
    bool VFPe = false;   // the payment must carry authorisation code and NSU
    // Out.
    int IdMaquineta = 0;
    int Bandeira = 0;
    QString CodigoAutorizacao, NSU, ChaveRequisicao, Serial, CodigoEstabelecimento, Adquirente;
    bool PosIntegrado = false;

    void BtnOkClick() override;
    void BtnCancelarClick() override;
    // Closes a single integrated terminal's dialog.
    void Timer1Timer() override;

    TEtapaOperacao Etapa() const { return EtapaOperacao; }
    QListWidget *ListaBandeiras() const { return lstBandeira; }
    QTableWidget *GradeMaquinas() const { return grdMaquina; }
    TEditEx *EdtCodigo() const { return edtCodigo; }
    TEditEx *EdtNSU() const { return edtNSU; }

protected:
    void showEvent(QShowEvent *e) override;
    bool tecla(QObject *alvo, QKeyEvent *k) override;

private:
    struct TMaquina {
        int idMaquinetaPOS = 0;
        QString Descricao, Adquirente, Serial, CodigoEstabelecimento, ChaveRequisicao;
        int tpMaquineta = 0;
    };
    void preparar();
    void irPara(TEtapaOperacao etapa);
    void tomarMaquina(const TMaquina &m);

    TConexao &fConexao;
    TEtapaOperacao EtapaOperacao = TEtapaOperacao::eoMaquina;
    std::vector<TMaquina> fMaquinas;   // the terminals, read when the dialog shows
    bool fPreparado = false;
    bool fFecharPeloTimer = false;
    QStackedWidget *pnlCartoes = nullptr;
    QListWidget *lstBandeira = nullptr;
    TEditEx *edtCodigo = nullptr, *edtNSU = nullptr;
    QTableWidget *grdMaquina = nullptr;
};
