#pragma once
#include "tef/TEFLinhas.h"

#include <memory>
#include <vector>

// The kinds of card-payment manager; this program uses gpCliSiTef only.
enum class TFxTEFDTipo {
    gpNenhum, gpTefDial, gpTefDisc, gpHiperTef, gpCliSiTef, gpTefGpu, gpVeSPague, gpBanese, gpTefAuttar,
    gpGoodCard, gpFoxWin, gpCliDTEF, gpPetrocard, gpCrediShop, gpTicketCar, gpConvCard, gpCappta, gpPayGo, gpPayGoWeb
};

enum class TFxTEFRespParceladoPor { parcNenhum, parcADM, parcLoja };
enum class TFxTEFRespTipoOperacao { opOutras, opAvista, opParcelado, opPreDatado };

struct TFxTEFRespParcela {
    QDate Vencimento;
    Currency Valor;
    QString NSUParcela;
};

// The card group of the fiscal document.
struct TFxTEFRespNFCeSAT {
    QString CodCredenciadora, CNPJCredenciadora, Bandeira, Autorizacao, DonoCartao, DataExpiracao, UltimosQuatroDigitos;
};

// One bill paid through a bank agent.
struct TFxTEFRespCB {
    Currency Acrescimo, Desconto, ValorOriginal, ValorPago;
    QDate DataVencimento, DataPagamento;
    QString Documento, NSUCancelamento, NSUTransacaoCB;
    int TipoDocumento = 0;
};

struct TFxTEFRespListaCB {
    std::vector<TFxTEFRespCB> Itens;
    Currency TotalTitulos, TotalTitulosNaoPago;
};

// The typed properties of a response, apart from its lines, so that clearing is one assignment.
class TFxTEFRespCampos {
public:
    QString DocumentoVinculado, Rede, NSU, Finalizacao, StatusTransacao;
    int TipoTransacao = 0;
    QString CodigoAutorizacaoTransacao;
    qint64 NumeroLoteTransacao = 0;
    QString Autenticacao, NomeAdministradora, Instituicao, CodigoRedeAutorizada, CodigoBandeiraPadrao, BIN;

    Currency ValorTotal, ValorOriginal, Saque, Desconto, TaxaServico, ValorEntradaCDC, ValorRecargaCelular;
    int Moeda = 0;

    QDateTime DataHoraTransacaoHost, DataHoraTransacaoLocal, DataHoraTransacaoComprovante, DataHoraTransacaoCancelada;
    QDate DataPreDatado, DataCheque, DataVencimento, DataEntradaCDC;
    QString NSUTransacaoCancelada;

    QString ModalidadePagto, ModalidadePagtoDescrita, ModalidadePagtoExtenso;
    bool Debito = false, Credito = false, Digitado = false;
    TFxTEFRespParceladoPor ParceladoPor = TFxTEFRespParceladoPor::parcNenhum;
    TFxTEFRespTipoOperacao TipoOperacao = TFxTEFRespTipoOperacao::opOutras;
    int TipoParcelamento = 0, QtdParcelas = 0;
    std::vector<TFxTEFRespParcela> Parcelas;

    QString CMC7, Banco, Agencia, AgenciaDC, Conta, ContaDC, Cheque, ChequeDC;
    QChar TipoPessoa = QLatin1Char(' ');
    QString DocumentoPessoa;

    int QtdLinhasComprovante = 0;
    QStringList ImagemComprovante1aVia, ImagemComprovante2aVia;   // customer's copy, shop's copy
    bool ViaClienteReduzida = false;
    QString TextoEspecialOperador, TextoEspecialCliente;

    QString CodigoOperadoraCelular, NomeOperadoraCelular, NumeroRecargaCelular;
    QString IdCarteiraDigital, NomeCarteiraDigital, QRCode;
    TFxTEFRespNFCeSAT NFCeSAT;
    TFxTEFRespListaCB CorrespBancarios;

    QString Trailer;
    bool Confirmar = false;   // the transaction must be confirmed
    QString ArqRespPendente;
    int IdPagamento = 0, IdRespostaFiscal = 0;
    QString SerialPOS, Estabelecimento;

protected:
    QString fHeader;
    int fID = 0;
    bool fCNFEnviado = false;
    QString fArqBackup;
};

// Everything a card transaction produced, held as its line file (Conteudo) and read into the
// typed properties by ConteudoToProperty. Reused by its manager: cleared before each function.
class TFxTEFResp : public TFxTEFRespCampos {
public:
    TFxTEFResp() = default;
    virtual ~TFxTEFResp() = default;
    TFxTEFResp(const TFxTEFResp &) = delete;
    TFxTEFResp &operator=(const TFxTEFResp &) = delete;

    virtual bool TransacaoAprovada() const { return true; }
    // The lines copied, the properties read from them, ArqBackup and ViaClienteReduzida copied.
    virtual void Assign(const TFxTEFResp &source);
    virtual void ConteudoToProperty() {}
    virtual void ProcessarTipoInterno(TFxTEFLinha &linha);
    virtual void Clear();

    // Clear, the lines of the file (EFxTEFArquivo when missing), ConteudoToProperty.
    void LeArquivo(const QString &nomeArquivo);
    TFxInformacao LeInformacao(int identificacao, int sequencia = 0) { return Conteudo.LeInformacao(identificacao, sequencia); }

    QString Header() const { return fHeader; }
    int ID() const { return fID; }
    bool CNFEnviado() const { return fCNFEnviado; }
    void SetCNFEnviado(bool v);   // also writes line 899-001
    QString ArqBackup() const { return fArqBackup; }
    void SetArqBackup(const QString &v) { fArqBackup = v.trimmed(); }

    TFxTEFArquivo Conteudo;
};

// The component's response: the manager kind that made it and its place among the receipt's payments.
class TFxTEFDResp : public TFxTEFResp {
public:
    void Assign(const TFxTEFResp &source) override;
    void ProcessarTipoInterno(TFxTEFLinha &linha) override;
    void Clear() override;

    int OrdemPagamento() const { return fOrdemPagamento; }
    void SetOrdemPagamento(int v);        // also writes line 899-003
    QString IndiceFPG_ECF() const { return fIndiceFPG_ECF; }
    void SetIndiceFPG_ECF(const QString &v);   // also writes line 899-002

    TFxTEFDTipo TipoGP = TFxTEFDTipo::gpNenhum;

private:
    int fOrdemPagamento = 0;
    QString fIndiceFPG_ECF;
};

// The CliSiTef manager's response: fields of the library stored escaped, read by the library's codes.
class TFxTEFDRespCliSiTef : public TFxTEFDResp {
public:
    TFxTEFDRespCliSiTef() { TipoGP = TFxTEFDTipo::gpCliSiTef; }
    void ConteudoToProperty() override;
    // A field type ConteudoToProperty reads: only such a typed answer is kept in the response.
    static bool LeTipo(int tipo);
    // Repeating codes take the first free sequence from 1; bytes outside 32..127 of the
    // Windows-1252 text are stored as "\x" and two hexadecimal digits.
    void GravaInformacao(int identificacao, const QString &informacao);
};

// "\x41" back to its byte (Windows-1252); an incomplete "\x" stays.
QString TEFDesescapar(const QString &valor);
QString TEFEscapar(const QString &valor);

// Approved responses not yet confirmed or undone (the list owns them).
class TFxTEFRespostasPendentes {
public:
    virtual ~TFxTEFRespostasPendentes() = default;
    int Count() const { return int(fItens.size()); }
    TFxTEFResp *Objects(int i) const { return fItens.at(size_t(i)).get(); }
    int Add(std::unique_ptr<TFxTEFResp> r);
    void Insert(int i, std::unique_ptr<TFxTEFResp> r);
    void Delete(int i) { fItens.erase(fItens.begin() + i); }
    void Clear() { fItens.clear(); }
    // Sum of ValorTotal - Saque, to cents.
    Currency TotalPago() const;
    // Sum of the discounts to cents, sign reversed.
    Currency TotalDesconto() const;

protected:
    std::vector<std::unique_ptr<TFxTEFResp>> fItens;
};

class TFxTEFDRespostasPendentes : public TFxTEFRespostasPendentes {
public:
    Currency SaldoAPagar;   // of the receipt, set by the payment check
    // SaldoAPagar less the requested amounts not yet registered as payments of the receipt.
    Currency SaldoRestante() const;
};

// A new empty response of the kind's class.
std::unique_ptr<TFxTEFDResp> CriarRespostaTEF(TFxTEFDTipo tipo);
