#pragma once
#include "nfe/EmissorNFe.h"
#include "nfe/RetEnvEventoNFe.h"
#include <QStringList>
#include <memory>

// The emitter that hands the fiscal operations to the external FxMonitor program: a one-line
// command file (Windows-1252, CR LF) goes into the command folder (company record: Enviar), XML
// documents travel through the exchange folder (Aguardando), and the reply, in INI form or a text
// holding "ERRO:", is looked for every half second in the reply folder (Retorno) until it is there
// or the operation's number of checks has passed (300 for a send, 60 for the others). A reply is
// read once whole: it holds something and its size stayed the same from one check to the next.
// A send or look-up whose reply is an "ERRO:" text or lacks the note's status leaves the outcome
// unknown (SemRespostaDaAutoridade), as does one without reply. The wait pumps paint events on the program
// clock under the status window. Any failure inside an operation is raised again as EMavoError
// with the same text, and the status window is hidden on every way out.
class TEmissorFxMonitor : public TEmissorNFe {
public:
    // The folders are checked unless the emitter is wanted for mail only; then the program is told
    // the document model ("Modelo.txt"), without waiting for its answer. Raises with the operator's text.
    static TEmissorNFe *GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao);

    TReturnInteger CancelarNFe(const QString &motivo) override;
    TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const QString &texto) override;
    TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override;
    TReturnBoolean InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie,
                                       int ANumeroInicial, int ANumeroFinal) override;
    // Value true only for an authorised note (100, 150), whose protocol is then filled in;
    // HasError false also for 217 (the authority holds no such note).
    TReturnBoolean VerificarNFe() override;
    // The situation query of this key (an answer naming another key, or none, settles nothing):
    // 101 counts as cancelled (the program's look-up carries no event).
    TReturnBoolean VerificarCancelamento() override;
    // The last send's status code was 204.
    bool DuplicidadeNFe() override;
    TReturnBoolean ManifestacaoDestinario(TfisTpEvento TipoManifestacao, const QString &chave) override;
    // The note's XML by key through the distribution service, whole whatever its length.
    TReturnString DownloadNFe(const QString &chave);
    TReturnBoolean ConsultaServico() override;
    bool ViaOutroPrograma() override { return true; }

    QStringList sRetorno;   // the last reply read, a line an item

protected:
    TEmissorFxMonitor() = default;
    // The event reply the last cancellation or correction letter named, for GravarEvento.
    QString XMLRetornoEvento() override;

private:
    // Writes the command, waits for its reply and leaves its text in sRetorno; false on a
    // time-out, after which a command still in the folder is taken back (m_retirado). The reply
    // file is deleted once read.
    bool Comandar(const QString &arquivo, const QString &comando, int limite);
    bool m_retirado = false;   // the last unanswered command was taken back untaken
    // The event document of the component's event list saved as the exchange file.
    void GravarEventoTroca(const QString &caminho);
    // The event reply file loaded into the reply reader, its whole text as the first item's XML.
    void LerEventoRetorno(const QString &arquivo);

    std::unique_ptr<TRetEventoNFe> m_eventoRetorno;
};
