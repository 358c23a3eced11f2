#pragma once
#include "tef/CliSiTef.h"
#include "tef/TEF.h"
#include "tef/TEFComponente.h"

class TConexao;

// The card client of a SiTef installation: drives the card component with its SiTef manager,
// answers what the library asks with what the operator already chose (card kind, instalments,
// dates), shows its menus and fields in the SiTef dialogs and its messages in the labels the
// payment dialog lends. No fiscal register is attached: the register reads "N" (a non-fiscal
// receipt open) during payments and "L" during administrative operations, and every register
// command succeeds; receipts printed by an administrative operation are collected for
// GetImpressao. Operations other than the payment wrap their errors as "TSITEF.<operation>" + CR
// + the cause; the payment lets the component's errors pass.
class TSITEF : public ATEF {
public:
    // Reads the store code from the settings table (TEF/CodigoLoja) on `conexao`, the server,
    // terminal and PIN-pad port from the configuration file.
    explicit TSITEF(TConexao &conexao);
    ~TSITEF() override;

    bool InicializaDia() override;
    bool FinalizaDia() override;
    bool EfetuaTransacao(const TTransacao &transacao) override;
    bool Confirmacao(TTipoTransacao tipo, const QString &numeroControle) override;
    bool FinalizaTransacao() override;
    bool CancelarOperacao() override;
    Currency GetDesconto() override;
    TDadosNFCe GetDadosNFCe() override;
    bool CancelamentoPagamento(const QString &NumeroControle) override;
    bool TransacaoResumoVendas(const QString &) override { return true; }
    bool ConsultaParcelas(const QString &) override { return true; }
    bool ReimpressaoCupom() override;
    bool IdentificacaoAutomacaoComercial(const QString &NomeAutomacao, const QString &VersaoAutomacao) override;
    bool TransacaoResgatePremio(const QString &cupom, const QString &numeroControle) override;
    QStringList GetImpressao(const QString &NumeroControle) override;
    bool AguardandoPinpad() override { return bPinPad; }

    TFxTEFD &FxTEFD() { return fFxTEFD; }
    TFxTEFDCliSiTef &Gerenciador() { return *fGerenciador; }
    // Network code (five digits) to name, 277 rows.
    static const QStringList &TabelaRedesAut();
    // The installation setting with the software house's CNPJ sent to the library.
    static constexpr const char *ChaveCNPJSoftwareHouse = "CNPJSoftwareHouse";

    QStringList RelatorioTEF;   // receipt lines of the running administrative operation

protected:
    QString GetComprovante() override { return {}; }

private:
    void AguardaResp(const QString &arquivo, int segundosTimeOut, bool &interromper);
    void ExibeMsg(TFxTEFDOperacaoMensagem operacao, const QString &mensagem, int &modalResult);
    void InfoECF(TFxTEFDInfoECF operacao, QString &retornoECF);
    void ComandaECFImprimeVia(const QStringList &imagem, int &retornoECF);
    void ExibeMenu(const QString &titulo, const QStringList &opcoes, int &itemSelecionado, bool &voltarMenu);
    void ObtemCampo(const QString &titulo, int tamanhoMinimo, int tamanhoMaximo, int tipoCampo,
                    TFxTEFDCliSiTefOperacaoCampo operacao, QString &resposta, bool &digitado, bool &voltarMenu);
    // Runs the manager's administrative function `funcao` in the waiting window; true when it closed with OK.
    bool Administrativa(int funcao);

    TFxTEFD fFxTEFD;
    TFxTEFDCliSiTef *fGerenciador = nullptr;   // owned by the component
    // A copy of the last approved response: the pending list's entry goes when the sale confirms.
    std::unique_ptr<TFxTEFDResp> RespostaTEF;
    int nQtdeParcela = 0;
    QString sData;                             // "ddmmyyyy" or empty
    bool bReimpCancel = false;
    bool bCancelado = false;
    bool bPinPad = false;
};
