#pragma once
#include "tef/CliSiTefAPI.h"
#include "tef/TEFGerenciador.h"

#include <QDateTime>
#include <QStringList>
#include <functional>

enum class TFxTEFDCliSiTefOperacaoCampo { tcString, tcDouble, tcCMC7, tcBarCode, tcStringMask };

// The manager over the SiTef client library: each operation starts one library function and then
// drives the library's dialogue, answering it through the component's events and the two of its
// own (menus and fields, both required). An approved payment joins the component's pending list
// with a backup file and waits for the sale's confirmation or undo; an administrative function
// prints its receipt and is finished at once. Each document is finished once per function, the
// dialogue's backup file never outlives it, and keyboard and mouse are blocked for the whole
// dialogue except around menus and fields. Errors raise EFxTEFDErro (loading: EFxTEFErro).
class TFxTEFDCliSiTef : public TFxTEFDClass {
public:
    // `owner` is the component; the library's file name comes from the configuration file
    // (TEF/BibliotecaSiTef) unless given.
    explicit TFxTEFDCliSiTef(QObject *owner, const QString &nomeBiblioteca = {});

    QString EnderecoIP, CodigoLoja, NumeroTerminal;
    QString CNPJEstabelecimento, CNPJSoftwareHouse;   // both set: sent as "[ParmsClient=...]"
    QString Operador;
    int PortaPinPad = 0;                 // above 0: the client parameter "PortaPinPad="
    QStringList ParametrosAdicionais;    // "name=value" lines, the library's client parameters
    QString Restricoes;                  // menu options the next function hides
    int OperacaoATV = 111, OperacaoADM = 110, OperacaoCRT = 0, OperacaoCHQ = 1, OperacaoCNC = 200, OperacaoPRE = 115;
    int OperacaoReImpressao = 112;
    bool ExibirErroRetorno = false;
    QStringList Respostas;               // "field type=answer", offered when the library asks for it
    QString PinPadChaveAcesso, PinPadIdentificador;

    std::function<void(const QString &titulo, const QStringList &opcoes, int &itemSelecionado, bool &voltarMenu)> OnExibeMenu;
    std::function<void(const QString &titulo, int tamanhoMinimo, int tamanhoMaximo, int tipoCampo,
                       TFxTEFDCliSiTefOperacaoCampo operacao, QString &resposta, bool &digitado, bool &voltarMenu)>
        OnObtemCampo;

    // Empty: the current time "hhmmss".
    QString DocumentoFiscal() const;
    void SetDocumentoFiscal(const QString &v) { fDocumentoFiscal = v; }
    // Invalid: now.
    QDateTime DataHoraFiscal() const;
    void SetDataHoraFiscal(const QDateTime &v) { fDataHoraFiscal = v; }
    QString PathDLL() const { return fSiTefAPI.PathDLL(); }
    void SetPathDLL(const QString &v) { fSiTefAPI.SetPathDLL(v); }
    TFxTEFCliSiTefAPI &SiTefAPI() { return fSiTefAPI; }

    void SetNumVias(int) override {}   // the library always gives two copies

    void Inicializar() override;
    void DesInicializar() override;
    void VerificarRequisicaoIniciada() override;
    void CopiarResposta(QString &nomeArquivo) override;

    void ATV();
    bool ADM() override;
    bool CRT(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado, int moeda) override;
    bool CHQ(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado, const QString &cmc7,
             QChar tipoPessoa, const QString &documentoPessoa, const QDate &dataCheque, const QString &banco,
             const QString &agencia, const QString &agenciaDC, const QString &conta, const QString &contaDC,
             const QString &cheque, const QString &chequeDC, const QString &compensacao);
    bool CNC(const QString &rede, const QString &nsu, const QDateTime &dataHoraTransacao, Currency valor) override;
    bool PRE(Currency valor, const QString &documentoVinculado, int moeda);
    void CNF(const QString &rede, const QString &nsu, const QString &finalizacao, const QString &documentoVinculado) override;
    void NCN(const QString &rede, const QString &nsu, const QString &finalizacao, Currency valor,
             const QString &documentoVinculado) override;
    using TFxTEFDClass::CNF;
    using TFxTEFDClass::NCN;
    // A document typed at the PIN pad: "F" CPF, "J" CNPJ, anything else a mobile number.
    bool CDP(const QString &entidadeCliente, QString &resposta);
    [[noreturn]] void AtivarGP();
    void VerificaAtivo() {}

    int DefineMensagemPermanentePinPad(const QString &mensagem) { return fSiTefAPI.DefineMensagemPermanentePinPad(mensagem); }
    int ObtemQuantidadeTransacoesPendentes(const QDateTime &data, const QString &cupomFiscal)
    {
        return fSiTefAPI.ObtemQuantidadeTransacoesPendentes(data, cupomFiscal);
    }
    int EnviaRecebeSiTefDireto(short redeDestino, short funcaoSiTef, short offsetCartao, const QString &dadosTx,
                               QString &dadosRx, short &codigoResposta, short tempoEsperaRx, const QString &cupomFiscal,
                               bool confirmar, const QString &operador);
    int ValidaCampoCodigoEmBarras(const QString &dados, short &tipo);
    bool VerificaPresencaPinPad();
    QString ObtemDadoPinPadDiretoEx(int tipoDocumento, const QString &chaveAcesso, const QString &identificador)
    {
        return fSiTefAPI.ObtemDadoPinPadDiretoEx(tipoDocumento, chaveAcesso, identificador);
    }

    // The program handles the subtotal step itself: the component names a software house, has a
    // subtotal event and does not register payments on its own.
    bool AutomacaoTrataSubtotal() const;
    // The library's status of the start; the response is cleared and gets its internal lines.
    int IniciarFuncaoSiTef(int funcao, const QString &operacao, QString restricoes, QString documento, Currency valor);
    // Runs the dialogue until the library ends it; its final status.
    int ContinuarFuncaoSiTef();
    void FinalizarTransacao(bool confirma, const QString &documentoVinculado, const QString &paramAdic);
    void ProcessarResposta();
    bool ProcessarRespostaPagamento(const QString &indiceFPG_ECF, Currency valor);
    void ExibirErroSiTef(int sts);

    // "@" and "/n" become line breaks.
    static QString FormatarMensagemSiTef(const QString &mensagem);
    // 1234.5 gives "1.234,50".
    static QString FormatarValor(Currency valor);
    // The field type the library asks with the input masked.
    static constexpr int CampoSenha = 500;

private:
    // Starts the function, runs its dialogue when the library asks for one; the final status.
    int executar(int funcao, const QString &operacao, const QString &restricoes, const QString &documento, Currency valor);
    QString resposta(int tipoCampo) const;
    void definirResposta(int tipoCampo, const QString &valor);

    TFxTEFCliSiTefAPI fSiTefAPI;
    QString fDocumentoFiscal;
    QDateTime fDataHoraFiscal;
    bool fIniciouRequisicao = false;
    bool fReimpressao = false;
    bool fCancelamento = false;
    QString fDocumentosProcessados;   // each followed by "|"
    QString fArqBackUp;               // the backup file of the running dialogue
};
