#pragma once
#include "nfe/EmissorNFe.h"

// The emitter that hands every exchange to the external UniNFe program over its folders (company
// record: Enviar, Enviadas, Recusadas, Retorno, Aguardando): a request file is written into the
// sending folder, then the success, refusal and error files are looked for once a second until one
// is there or the operation's number of checks has passed (150 for a send, 30 for the others). The
// wait pumps paint events on the program clock under the status window, which holds the operator's
// input. Requests are UTF-8 with CR LF lines; every text value is escaped. Only a stored
// authorisation, or a refusal chain whose code reads, is a definite answer to a send; an error text,
// an unreadable chain or no reply leaves the outcome unknown (SemRespostaDaAutoridade). An event's
// or void's reply that tells it registered (135, 136, 155; a void 102) is a success, also when the
// stored document comes late. Any failure inside an
// operation is raised again as EMavoError with the same text, and the status window is hidden on
// every way out.
class TEmissorUniNFe : public TEmissorNFe {
public:
    // The folders (and for toDownload the certificate) are checked unless the emitter is wanted
    // for mail only; raises with the operator's text.
    static TEmissorNFe *GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao);

    TReturnString GetCaminhoPelaChave(TTipoXML TipoXML, const QString &chave, const QString &numCCe) override;
    TReturnInteger CancelarNFe(const QString &motivo) override;
    TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const QString &texto) override;
    TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override;
    // UniNFe files the documents itself.
    bool GravarXML(const QString &PathNomeArquivo) override;
    bool GravarEvento(TfisTpEvento TipoEvento, const QString &PathNomeArquivo) override;
    using TEmissorNFe::GravarEvento;
    TReturnBoolean InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie,
                                       int ANumeroInicial, int ANumeroFinal) override;
    // Value true only for an authorised note (100, 150), which is then filed with its protocol;
    // HasError false also for 217 (the authority holds no such note).
    TReturnBoolean VerificarNFe() override;
    // The situation query; a 101 counts with the cancellation's procEventoNFe it carries, which
    // GravarEvento then files where UniNFe keeps it (unless UniNFe filed it already).
    TReturnBoolean VerificarCancelamento() override;
    // The last send's status code was 204.
    bool DuplicidadeNFe() override;
    TReturnBoolean ConsultaServico() override;
    bool ViaOutroPrograma() override { return true; }
    TReturnList<QString> GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim) override;

    // The period subfolder of a date in the system's date notation (yyyy, yy, mm month, dd, hh,
    // nn minutes, ss); other characters are kept.
    static QString FormatarSubPasta(const QString &formato, const QDateTime &data);

protected:
    TEmissorUniNFe() = default;

private:
    QString m_cancelamentoConsultado;   // the procEventoNFe the last VerificarCancelamento found
};
