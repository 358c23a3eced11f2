#pragma once
#include "nfe/EmissorNFe.h"

class NotaFiscal;

// The back-end that issues in process (setting NFe/EmissorNFe = 0): the shared NF-e component signs,
// validates and exchanges the loaded note with the authority's web services, and this class turns
// its outcome into the emitter's result records.
//
// A note counts as issued only with an authorisation (100, 150); a denial is reported as a failure
// and DenegadaNFe tells the sale, which files the note's nfeProc (its number is spent at the
// authority). Once the request left, only a protocol attached to the note (its key and digest
// checked) or a readable refusal is a definite answer; anything else (no reply, HTTP errors, a body
// that cannot be read, a batch still in processing, a protocol of another key) marks
// SemRespostaDaAutoridade, so the sale looks the note up and never gives its number back while the
// outcome is unknown.
//
// Enviar, VerificarNFe, ConsultaServico and InutilizarSequencia report the component's own errors in
// Mensage and raise any other error again with its text; CancelarNFe and CartaCorrecaoEletronica let
// the exchange's errors pass. Runs on the GUI thread; the exchanges pump events while they wait.
class TEmissorFxNFe : public TEmissorNFe {
public:
    // The singleton (made when absent); unless only mail is wanted, the company's folders, the schema
    // folder and the certificate setting are checked first, raising with the operator's text.
    static TEmissorNFe *GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao);

    TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override;
    bool DuplicidadeNFe() override;
    TReturnBoolean VerificarNFe() override;
    TReturnBoolean ConsultaServico() override;
    TReturnInteger CancelarNFe(const QString &motivo) override;
    TReturnBoolean VerificarCancelamento() override;
    // Through the Integrador (an NFC-e of Ceará beside an MF-e).
    bool ViaOutroPrograma() override;
    TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const QString &texto) override;
    TReturnBoolean InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie,
                                       int ANumeroInicial, int ANumeroFinal) override;

protected:
    TEmissorFxNFe() = default;
    static TEmissorFxNFe *CreatePrivate();

    // The cancellation a look-up found, else the last event exchange's reply.
    QString XMLRetornoEvento() override;

private:
    // After a send that failed: what the authority definitely answered for the note, if anything.
    void avaliarEnvio(NotaFiscal &nota);

    QString m_cancelamentoConsultado;   // the procEventoNFe of the last VerificarCancelamento that found one
};
