#pragma once
#include "core/ReturnRecords.h"
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "sale/EmissorNFe.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TConexao;
class TFxNFe;
class TFxMail;
class TFxIntegrador;
class TFxNFeDANFeRL;
class TFxNFeDANFCeFortes;
class TFxNFeDANFeESCPOS;
class IFxNFeDANFe;
class TresDFe;

using TTipoVendaXML = EmissorNFe::TTipoVendaXML;
using TTipoXML = EmissorNFe::TTipoXML;

// The one emitter of NF-e and NFC-e for the run: what every back-end shares (configuration of the
// shared NF-e component, filing and finding notes and events by key, printing, mail, the status
// window) and the exchanges a back-end supplies. The first back-end's GetInstance creates it and
// it is never replaced; the NF-e component, the DANFE components, the mail and Integrador
// components are made once per process beside it and outlive it.
//
// Each GetInstance reconfigures the shared component for the model asked for. While an operation
// with the authority, the mail server or the printer runs (an event loop keeps windows painted),
// the factory answers none and GetInstance is refused, so a timer can never switch the component
// under a running send. Result records start with HasError true; exceptions are noted per operation.
class TEmissorNFe : public IEmissorNFe {
public:
    // The two refusals of a construction or destruction outside CreatePrivate / DeleteInstance.
    [[noreturn]] static void Create();
    [[noreturn]] void Destroy();
    // Clears the singleton and frees it; errors while freeing are swallowed.
    static void DeleteInstance();
    // The singleton, or none before the first back-end's GetInstance.
    static TEmissorNFe *Instancia();

    // True while an operation runs (see above).
    static bool EmOperacao();
    // Marks an operation for its scope; back-ends put one around every exchange.
    class TOperacao {
    public:
        TOperacao();
        ~TOperacao();
        TOperacao(const TOperacao &) = delete;
        TOperacao &operator=(const TOperacao &) = delete;
    };

    bool bCarregarLogo = false;   // printing and mail load the logo files

    // Where a request (a send, a cancellation) went: nothing left (a check failed before it);
    // taken back untaken from an outside program's folder; left to the authority; or taken by an
    // outside program (a file emitter, the Integrador) that may still carry it out.
    enum class TSaida { NadaSaiu, Retirado, Saiu, ComOPrograma };

    // Slot 0: the stored file of a note (txNFe) or its event by access key. Not found in the key's
    // month, the later month folders up to today's are searched (a note built before a month's end
    // is filed in the next); with no file anywhere the key's month path is returned.
    virtual TReturnString GetCaminhoPelaChave(TTipoXML TipoXML, const QString &chave, const QString &numCCe);
    TReturnInteger CancelarNFe(const QString &motivo) override = 0;
    virtual TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const QString &texto) = 0;
    TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override = 0;
    // Slot 6: every loaded note through the note list (empty: its own folder and name). An
    // authorised note only as its nfeProc (raises otherwise); one whose protocol's digest is not
    // its own is filed apart, as <key>-nfe-digest-diferente.xml, told and logged.
    bool GravarXML(const QString &PathNomeArquivo) override;
    // Slot 7: the last event reply into the loaded note's month folder, named by the event type.
    virtual bool GravarEvento(TfisTpEvento TipoEvento, const QString &PathNomeArquivo);
    bool GravarEvento(TTipoXML TipoEvento, const QString &PathNomeArquivo) override;
    virtual TReturnBoolean InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo,
                                               int ASerie, int ANumeroInicial, int ANumeroFinal) = 0;
    TReturnBoolean VerificarNFe() override = 0;
    bool DuplicidadeNFe() override = 0;
    bool SemRespostaDaAutoridade() override { return fSemResposta; }
    int CStatEnvio() override { return fCStatEnvio; }
    bool DenegadaNFe() override { return fDenegada; }
    bool PedidoTomadoSemResposta() override { return fPedidoTomado; }
    bool PedidoComOutroPrograma() override { return fComOPrograma; }
    // Slot 12: one recipient-manifestation event at the national environment; the component's
    // exceptions pass.
    virtual TReturnBoolean ManifestacaoDestinario(TfisTpEvento TipoManifestacao, const QString &chave);
    // Slot 11: the notes addressed to the company since UltNSU, newest first, one per key; at most
    // 49 requests, 2 s apart on the program clock (the wait keeps windows painted). UltNSU changes
    // only when the run ends well; the component's exceptions pass.
    virtual TReturnList<TresDFe> GetNFeDistribuicao(QString &UltNSU);
    // Slot 13: one note by its access key (checked before any exchange), as the service holds it.
    virtual TReturnString DownloadNFe(const QString &chave);
    TReturnBoolean ConsultaServico() override = 0;
    // Slot 15: the token back-end, the user's pick, its serial number; the certificate is unloaded
    // in every case and the component's exceptions pass.
    virtual TReturnString SelecionarCertificado();
    // Slot 16: the month folders of NFe, NFCe and MDFe that exist in the period.
    virtual TReturnList<QString> GetXMLsPeriodo(const QDate &aInicio, const QDate &aFim);

    TReturnBoolean CarregarPelaChave(TTipoXML TipoXML, const QString &chave, const QString &numCCe) override;
    TReturnBoolean LerArquivoXML(const QString &fileName) override;
    TReturnBoolean LerArquivoEvento(const QString &fileName);
    bool ValidarRegrasdeNegocios(QString &Erros) override;
    // The note of a stock movement built by the document assembly and saved in the temporary folder.
    TReturnString GerarXMLMovimentacao(qint64 idMovimentacao) override;
    // Mails the note with its DANFE; the mail exchange's exceptions pass to the caller.
    TReturnBoolean EnviarEmail(const QString &xml, const QString &email) override;
    TFxNFe &GetFxNFe();
    // The first loaded note's XML as read or built; "Xml não carregada." without one.
    TReturnString GetXML();
    // Printing never raises: failures are shown in a box.
    void Imprimir() override;
    void ImprimirCancelado() override;
    void ImprimirCCE();
    // Hands a file to the external DANFE program, as one argument "a=<file>"; nothing when either is missing.
    void ImprimirUniDANFE(const QString &arquivo);
    // The status handler of the NF-e component; from another thread it is delivered on the GUI thread.
    void FxNFeStatusChange();

    // The last note file and event file read or written ("" after GetInstance).
    QString ArquivoNota() const;
    QString ArquivoEvento() const;

    // The document assembly that builds a movement's note into the shared component and saves it,
    // answering the file name; until one is registered GerarXMLMovimentacao reports it missing.
    using TGeradorXML = std::function<QString(TFxNFe &fxNFe, TConexao &conexao, qint64 idMovimentacao)>;
    static void RegistrarGeradorXML(TGeradorXML gerador);
    // How ImprimirUniDANFE starts the program (by default without waiting for it); empty: the default.
    using TIniciarPrograma = std::function<bool(const QString &programa, const QStringList &argumentos)>;
    static void RegistrarIniciarPrograma(TIniciarPrograma iniciar);

    // The shared components, for the program's own checks and for tests.
    static TFxMail *Mail();
    static TFxIntegrador *Integrador();
    static TFxNFeDANFeRL *DANFeRL();
    static TFxNFeDANFCeFortes *DANFCeFortes();
    static TFxNFeDANFeESCPOS *DANFeESCPOS();
    // The connection of the last GetInstance.
    static TConexao *Conexao();

protected:
    // CreatePrivate: the shared components when the unit has none yet, then bCarregarLogo.
    TEmissorNFe();
    virtual ~TEmissorNFe();
    TEmissorNFe(const TEmissorNFe &) = delete;
    TEmissorNFe &operator=(const TEmissorNFe &) = delete;

    // Makes `novo` the singleton unless one exists (then `novo` is freed); answers the singleton.
    static TEmissorNFe *Adotar(TEmissorNFe *novo);
    // The shared configuration step of every back-end's GetInstance; raises with the operator's text.
    static void GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao);

    // The reply of the last event exchange whose first result GravarEvento stores.
    virtual QString XMLRetornoEvento();
    // Back-ends tell what the last look-up read of the note: the code (0 when none was read) and
    // whether the answer was definite; a denial is marked from the code.
    void MarcarConsulta(int cStat, bool definitiva);
    // The one mark of a request. `cStat` is the code read for this key (0 when none) and
    // `definitiva` whether it is a definite answer for this key (an authorisation, a denial, a
    // refusal; 105 never is). A request that left without a definite answer is taken: its outcome
    // stays unknown whatever a look-up answers. One taken back is looked up, and a 217 then counts.
    void MarcarEnvio(TSaida saida, int cStat, bool definitiva);
    // A readable code that only a refusal carries (the published rejections start at 200).
    static bool CodigoDeRecusa(int cStat) { return cStat >= 200; }
    void DefinirArquivoNota(const QString &arquivo);
    void DefinirArquivoEvento(const QString &arquivo);

private:
    // The DANFE that prints the loaded document now, prepared for it; none prints nothing.
    IFxNFeDANFe *PrepararDANFE(bool &liberar);
    bool SelecionarXMLNota();
    bool SelecionarXMLEvento();
    void imprimirCom(int documento);

    bool fSemResposta = false;
    bool fDenegada = false;
    int fCStatEnvio = 0;
    bool fPedidoTomado = false;
    bool fComOPrograma = false;
};
