#pragma once
#include "tef/TEF.h"

class TDPOSBiblioteca;

// The card client over the DPOS library, which runs the terminal's dialogue on its own: the library
// is loaded for each operation and released after it (the configuration file's TEF/BibliotecaDPOS),
// fields go as fixed-width texts, receipts come back as files "<control>.<station>" and "ULTIMO.PRN"
// in TEF/CaminhoCupom, the card data from the library's log of the last transaction. Operations
// other than the payment wrap their errors as "TDPOS.<operation>" + CR + the cause.
class TDPOS : public ATEF {
public:
    TDPOS();
    ~TDPOS() override;

    bool InicializaDia() override;
    bool FinalizaDia() override;
    bool EfetuaTransacao(const TTransacao &transacao) override;
    bool Confirmacao(TTipoTransacao tipo, const QString &numeroControle) override;
    bool FinalizaTransacao() override;
    bool CancelarOperacao() override { return false; }   // the terminal has its own cancel key
    Currency GetDesconto() override { return vDesconto; }
    TDadosNFCe GetDadosNFCe() override;
    bool CancelamentoPagamento(const QString &NumeroControle) override;
    bool TransacaoResumoVendas(const QString &NumeroControle) override;
    bool ConsultaParcelas(const QString &NumeroControle) override;
    bool ReimpressaoCupom() override;
    bool IdentificacaoAutomacaoComercial(const QString &NomeAutomacao, const QString &VersaoAutomacao) override;
    bool TransacaoResgatePremio(const QString &cupom, const QString &numeroControle) override;
    QStringList GetImpressao(const QString &NumeroControle) override;
    bool AguardandoPinpad() override { return false; }

    // The confirmations that never reached the library (it could not be loaded): their sales
    // record them, so the library's undo, which takes every open transaction at once, waits for
    // them. FinalizaTransacao confirms them first; the start-up asks the sales about them as about
    // the pending file's. The file beside the pending one, in its format.
    static QString ArquivoConfirmacoesDevidas();
    // That file's confirmations, appended to `lista` (which then writes and deletes that file).
    static void LerConfirmacoesDevidas(TListaTransacoesEfetuadas &lista);

    // Acquirer code (four digits) to name, 128 rows.
    static const QStringList &TabelaRedesAut();
    // The library's brand code as the fiscal document's.
    static int BandeiraNFCe(int codigoBiblioteca);

    int nRetorno = 0;   // the library's last return code

protected:
    QString GetComprovante() override;

private:
    QString arquivoComprovante(const QString &controle) const;
    QString lerComprovante(const QString &arquivo) const;
    QStringList linhasComprovante(const QString &arquivo) const;
    // Runs `f` with the library loaded (entry points unbound when it is missing), released after.
    template <typename F> auto comBiblioteca(F f);
    void GetDadosTransacao(TDPOSBiblioteca &lib);
    // An entry point that takes a control number and answers only its code.
    bool operacaoDeControle(const char *operacao, int (TDPOSBiblioteca::*entrada)(char *), const QString &numeroControle);
    // The library's undo of every open transaction, the owed confirmations made first: every undo
    // goes through it.
    int desfazer(TDPOSBiblioteca &lib);
    // The kind's confirmation entry point's answer.
    int confirmar(TDPOSBiblioteca &lib, TTipoTransacao tipo, const QString &numeroControle);

    Currency vDesconto;
    QString sNumeroAutorizacao;
    int nBandeira = 0;
    QString sCnpj, sBinCartao, sInstituicaoFinanceira, sDonoCartao, sDataExpiracao, sUltimosQuatroDigitos;
};
