#pragma once
#include "core/ReturnRecords.h"

#include <QString>
#include <functional>

class TConexao;

// What the sale screens ask of the NF-e/NFC-e emitter. The emitter lives in a folder above
// them, which registers its factory at start-up; until then GetEmissorNFe answers none, and
// callers treat none as "this station issues no NF-e". The emitter is the run's one object:
// callers borrow it and never keep it past the step that asked for it.
namespace EmissorNFe {
enum class TTipoVendaXML { toNFe, toNFCe };                        // document model 55 or 65
enum class TTipoOperacao { toEmissao, toDownload, toEnvioEmail };  // what the emitter is wanted for
enum class TTipoXML { txNFe, txCancelamento, txCCe };              // the note, its cancellation, its correction
}

class IEmissorNFe {
public:
    virtual ~IEmissorNFe() = default;

    // The authority's service status.
    virtual TReturnBoolean ConsultaServico() = 0;
    // Builds the note of a stock movement and saves it as XML; Value = the saved file, HasError
    // when nothing was built.
    virtual TReturnString GerarXMLMovimentacao(qint64 idMovimentacao) = 0;
    virtual TReturnBoolean LerArquivoXML(const QString &fileName) = 0;
    // The loaded note's local business-rule checks; false with the rejections in erros.
    virtual bool ValidarRegrasdeNegocios(QString &erros) = 0;
    virtual TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) = 0;
    // The last send was refused as a duplicate (204: this key is already authorised).
    virtual bool DuplicidadeNFe() = 0;
    // The last send or look-up got no definite answer after the request left (no reply, one that
    // cannot be read, an error text in its place, a batch still in processing), so the note may
    // stand authorised or not.
    virtual bool SemRespostaDaAutoridade() { return false; }
    // The last request (a send, a cancellation) left and no definite answer for this key came (no
    // reply, one that cannot be read, an error text, another key's protocol, a batch still in
    // processing): the authority may still act on it, so its not holding the note yet (217)
    // settles nothing. False when nothing left or the request was taken back untaken.
    virtual bool PedidoTomadoSemResposta() { return false; }
    // ... and an outside program (a file emitter, the Integrador) holds it: it may carry it out
    // later, whatever a look-up answers now.
    virtual bool PedidoComOutroPrograma() { return false; }
    // This station's requests go through an outside program's folders (a file emitter, the
    // Integrador): a failure there is the station's, not the authority's.
    virtual bool ViaOutroPrograma() { return false; }
    // The code the authority gave the note in the last send, as far as one was read: its
    // protocol's, a refusal of the whole batch, 105 for a batch still in processing; else 0.
    virtual int CStatEnvio() { return 0; }
    // The last send or look-up found the note denied (110, 301, 302, 303): the authority keeps it
    // and its number is spent, so it is filed and never given back.
    virtual bool DenegadaNFe() { return false; }
    // Looks the loaded note up at the authority. Value true: authorised (100, 150). HasError false
    // with Value false: the authority answered that it holds no such note (217). HasError true:
    // anything else (denied, cancelled, no readable answer).
    virtual TReturnBoolean VerificarNFe() = 0;
    virtual bool GravarXML(const QString &PathNomeArquivo) = 0;
    // Mails the note with its DANFE; raises on a configuration failure.
    virtual TReturnBoolean EnviarEmail(const QString &xml, const QString &email) = 0;
    virtual void Imprimir() = 0;
    virtual void ImprimirCancelado() = 0;
    // Loads a stored note (txNFe) or event by its access key.
    virtual TReturnBoolean CarregarPelaChave(EmissorNFe::TTipoXML TipoXML, const QString &chave, const QString &numCCe) = 0;
    // Sends the cancellation event of the loaded note; Value = the answer's status code.
    virtual TReturnInteger CancelarNFe(const QString &motivo) = 0;
    // Looks the loaded note's cancellation up at the authority; only an answer naming this key
    // counts. Value true: cancelled (101) with its registered cancellation event, which
    // GravarEvento(txCancelamento) then files. HasError false with Value false: the authority
    // holds the note, not cancelled. HasError true: anything else (no readable answer, another
    // key's, no event with the cancellation).
    virtual TReturnBoolean VerificarCancelamento() { return {}; }
    // Stores the last event reply (txCancelamento or txCCe).
    virtual bool GravarEvento(EmissorNFe::TTipoXML TipoEvento, const QString &PathNomeArquivo) = 0;
};

namespace EmissorNFe {
using Fabrica = std::function<IEmissorNFe *(TTipoVendaXML, TConexao &, TTipoOperacao)>;
// The emitter folder's factory; an empty one removes it.
void Registrar(Fabrica fabrica);
// The configured emitter, reconfigured for the model asked for, or nullptr when none is
// registered or configured. The factory's errors reach the caller.
IEmissorNFe *GetEmissorNFe(TTipoVendaXML TipoVenda, TConexao &Conector, TTipoOperacao TipoOperacao);

// What a sale makes of a send. Only an authorisation (100, 150) finishes it, also one a look-up
// read whatever failed after it. A denial spends the number: the note is filed, never given back.
// A duplicate of this key (204) and a send without a definite answer are looked up by key; 539
// (the number authorised under another key) keeps the sale pending. The number may be given back
// only after a definite refusal, after nothing left, or when the look-up of a request taken back
// untaken answers that the authority holds no such note (217): a request that left without a
// definite answer is taken (PedidoTomadoSemResposta), and the note stays pending whatever the
// look-up answers short of finding it.
struct TDesfechoEnvio {
    bool Autorizada = false;
    bool Denegada = false;       // the authority denied the note; it is to be filed as it stands
    bool PodeCancelar = false;   // failed, and the authority surely holds no note of this number
    QString Mensage;             // the reason of a failure; beside Autorizada, what failed after the protocol
};
// `enviado` is Enviar's result; runs VerificarNFe when the outcome needs it.
TDesfechoEnvio ConferirEnvio(IEmissorNFe &emissor, const TReturnBoolean &enviado);

// What a sale makes of a cancellation request. The sale is cancelled exactly when the peer holds
// the cancellation: the registered event (135, 155), or a look-up of this key finding the note
// cancelled with its event. The note is looked up before every request, so a cancellation an
// earlier attempt left unconfirmed is found and never sent again. Only a definite refusal of this
// request leaves the sale as refused; 573, 218, 580, any code after a look-up that failed, a lost,
// unreadable or late reply, an error text, a request an outside program took: unknown, looked up at
// once; a failed look-up leaves the cancellation unconfirmed.
struct TDesfechoCancelamento {
    bool Cancelada = false;
    bool Incerto = false;        // unknown: the peer may hold it cancelled; the next attempt looks it up
    bool ComOPrograma = false;   // an outside program took the request unanswered: it may still run it
    bool Autorizada = false;     // unanswered, then looked up: the note stands authorised, not cancelled
    bool PorPrograma = false;    // the request went through an outside program's folders
    int CStat = 0;               // the request's code, as far as one was read
    QString Mensage;             // the reason of a failure
};
TDesfechoCancelamento ConferirCancelamento(IEmissorNFe &emissor, const QString &motivo);
}
