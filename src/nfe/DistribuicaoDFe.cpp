/*
 * Asks the national service for fiscal documents and files what comes back. DefinirURL settles the
 * layout version that DefinirDadosMsg then puts into the request, so the address must be resolved
 * before the body is built. TratarResposta reads the reply twice: the first reading names and
 * saves the documents, the second fills the m_retorno that Msg, the log text and the callers use.
 * Clear puts back the service's own settings and drops the last reply, but leaves the search
 * fields alone.
 */
#include "nfe/DistribuicaoDFe.h"
#include "core/Clock.h"
#include "nfe/DistDFeInt.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/RetDistDFeInt.h"
#include "sat/Integrador.h"

TDistribuicaoDFe::TDistribuicaoDFe(TFxNFe &owner)
    : TNFeWebService(owner), m_retorno(std::make_unique<TRetDistDFeInt>(QStringLiteral("NFe")))
{
    m_classe = QStringLiteral("TDistribuicaoDFe");
    definirNomes(QStringLiteral("NFeDistribuicaoDFe"), QStringLiteral("/nfeDistDFeInteresse"),
                 QStringLiteral("NFeDistribuicaoDFe"), QString());
    // Clear sets this same group of values again after the base class's Clear; a setting changed
    // here has to be changed there as well.
    Status = stDistDFeInt;
    Layout = LayDistDFeInt;
    ArqEnv = QStringLiteral("con-dist-dfe");
    ArqResp = QStringLiteral("dist-dfe");
    BodyElement = QStringLiteral("nfeDistDFeInteresse");
    HeaderElement.clear();
}

TDistribuicaoDFe::~TDistribuicaoDFe() = default;

QStringList TDistribuicaoDFe::ElementosResposta() const
{
    // The first of these elements with content that is not blank supplies RetWS, so the second is
    // used only when the first is missing or empty.
    return {QStringLiteral("nfeDistDFeInteresseResult"), QStringLiteral("nfeResultMsg")};
}

void TDistribuicaoDFe::Clear()
{
    TNFeWebService::Clear();
    Status = stDistDFeInt;
    Layout = LayDistDFeInt;
    ArqEnv = QStringLiteral("con-dist-dfe");
    ArqResp = QStringLiteral("dist-dfe");
    BodyElement = QStringLiteral("nfeDistDFeInteresse");
    HeaderElement.clear();
    // A new reader replaces the old one, so a reference taken earlier from retDistDFeInt() is no
    // longer valid after Clear, nor after TratarResposta, which does the same.
    m_retorno = std::make_unique<TRetDistDFeInt>(QStringLiteral("NFe"));
    ListaArqs.clear();
}

void TDistribuicaoDFe::DefinirURL()
{
    TConfiguracoesNFe &c = m_configuracoesNFe;
    VersaoServico.clear();
    URL.clear();
    // With a key the model comes from the key itself; without one, from the configuration.
    const TfisModeloDF modelo = chNFe.trimmed().isEmpty() ? c.Geral().ModeloDF() : ModeloPelaChave(chNFe);
    double versao = VersaoDFToDbl(c.Geral().VersaoDF);
    // The address is looked up under "AN" and not under the shop's state. The version is read back
    // from versao after the call, and 4.0 becomes "4.00".
    m_fxNFe.TFxDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), QStringLiteral("AN"), c.WebServices().Ambiente,
                                       LayOutToServico(Layout), versao, URL, Servico, SoapAction);
    VersaoServico = QString::number(versao, 'f', 2);
}

void TDistribuicaoDFe::DefinirServicoEAction()
{
    Servico = ObterUrlWsdl() + QStringLiteral("NFeDistribuicaoDFe");
    SoapAction = Servico + QStringLiteral("/nfeDistDFeInteresse");
}

void TDistribuicaoDFe::DefinirDadosMsg()
{
    TDistDFeInt d(VersaoServico, nfemsg::AtributoNamespaceNFe(), QStringLiteral("nfeDadosMsg"), QStringLiteral("consChNFe"),
                  QStringLiteral("chNFe"), true);
    d.tpAmb = m_configuracoesNFe.WebServices().Ambiente;
    d.cUFAutor = cUFAutor;
    d.CNPJCPF = CNPJCPF;
    // The three searches are copied as they stand; GerarXML sends just one of them, so an NSU left
    // filled hides a key given in chNFe.
    d.ultNSU = ultNSU.trimmed();
    d.NSU = NSU.trimmed();
    d.Chave = chNFe.trimmed();
    // The writer's options have to be in place before GerarXML, which formats the fields as it
    // writes them.
    CopiarOpcoesGerador(d.Gerador);
    d.GerarXML();
    DadosMsg = d.Gerador.ArquivoFormatoXML.toUtf8();
}

// No method of its own: an NFC-e of the Integrador is refused there ("NomeMetodo não definido").
void TDistribuicaoDFe::DefinirParametrosIntegrador()
{
    TDFeWebService::DefinirParametrosIntegrador();
    if (TFxIntegrador *integrador = m_fxNFe.Integrador())
        integrador->NomeComponente = m_fxNFe.GetNomeModeloDFe().toUpper();
}

namespace {
// A reply's key names a file only when it is what a key is, 44 digits: a reply never chooses a path.
QString chaveDoNome(const QString &chave)
{
    // A text such as "../x" or a key with a letter in it gives an empty name, and the document is
    // then neither listed nor written.
    return chave.size() == 44 && nfemsg::Digitos(chave) == chave ? chave : QString();
}
} // namespace

QString TDistribuicaoDFe::nomeDoDocumento(const TdocZipCollectionItem &item) const
{
    // An empty result means that the document gets no file. The note and its summary share the key
    // but differ in suffix, so both can lie in one folder.
    const QString chave = chaveDoNome(item.resDFe.chDFe);
    switch (item.schema) {
    case schresNFe:
        return chave.isEmpty() ? QString() : chave + QStringLiteral("-resNFe.xml");
    case schresEvento:
        // Event type, key and sequence are joined and cut down to digits, with the sequence padded
        // to two places: sequence 1 ends the number in "01".
        return nfemsg::Digitos(TpEventoToStr(item.resEvento.tpEvento) + item.resEvento.chDFe +
                               QString::number(item.resEvento.nSeqEvento).rightJustified(2, QLatin1Char('0'))) +
               QStringLiteral("-resEventoNFe.xml");
    case schprocNFe:
        return chave.isEmpty() ? QString() : chave + QStringLiteral("-nfe.xml");
    case schprocEventoNFe:
        return nfemsg::Digitos(item.procEvento.Id) + QStringLiteral("-procEventoNFe.xml");
    default:
        return QString();
    }
}

QString TDistribuicaoDFe::pastaDownload(const TdocZipCollectionItem &item)
{
    TArquivosConfNFe &arquivos = m_configuracoesNFe.Arquivos();
    QDateTime data = Clock::now();
    // With the switch on, the folder follows the document's own date, tried in order: note
    // emission, event summary, full event. If none of them is valid, the invalid date is what
    // reaches the path functions. With the switch off, the program clock decides.
    if (arquivos.EmissaoPathNFe) {
        data = item.resDFe.dhEmi;
        if (!data.isValid())
            data = item.resEvento.dhEvento;
        if (!data.isValid())
            data = item.procEvento.dhEvento;
    }
    QString pasta;
    switch (item.schema) {
    case schresNFe:
    case schprocNFe:
        pasta = arquivos.GetPathDownload(item.resDFe.xNome, item.resDFe.CNPJCPF, item.resDFe.IE, data);
        break;
    case schresEvento:
        pasta = arquivos.GetPathDownloadEvento(item.resEvento.tpEvento, item.resDFe.xNome, item.resEvento.CNPJCPF,
                                               item.resDFe.IE, data);
        break;
    case schprocEventoNFe:
        pasta = arquivos.GetPathDownloadEvento(item.procEvento.tpEvento, item.resDFe.xNome, item.procEvento.CNPJ,
                                               item.resDFe.IE, data);
        break;
    default:
        return QString();
    }
    // The separator is added only when absent, because callers append the file name directly.
    return pasta.endsWith(QLatin1Char('/')) ? pasta : pasta + QLatin1Char('/');
}

bool TDistribuicaoDFe::TratarResposta()
{
    ExtrairResposta();
    // The documents are named and written from the body as it came; the callers read it decoded.
    m_retorno->Leitor.Arquivo = QString::fromUtf8(RetWS);
    // naoReconhecida throws, so nothing is named or saved from a body with an unexpected root.
    if (!m_retorno->LerXml())
        naoReconhecida(RetWS);
    TArquivosConfNFe &arquivos = m_configuracoesNFe.Arquivos();
    for (int i = 0; i < m_retorno->docZip.Count(); ++i) {
        TdocZipCollectionItem &item = m_retorno->docZip.Items(i);
        // Cleared for each document, so one skipped below does not keep the name of the one before
        // it.
        NomeArq.clear();
        if (item.XML.isEmpty())
            continue;
        NomeArq = nomeDoDocumento(item);
        if (!NomeArq.isEmpty())
            ListaArqs << NomeArq;
        const QString pasta = pastaDownload(item);
        item.NomeArq = pasta + NomeArq;
        if (!arquivos.Salvar || NomeArq.isEmpty())
            continue;
        // Notes and summaries need only Salvar; the two event schemas need SalvarEvento as well.
        const bool evento = item.schema == schresEvento || item.schema == schprocEventoNFe;
        if (!evento || arquivos.SalvarEvento)
            m_fxNFe.Gravar(NomeArq, item.XML.toUtf8(), pasta);
    }
    m_retorno = std::make_unique<TRetDistDFeInt>(QStringLiteral("NFe"));
    // This reading starts from the decoded text and builds its own document list; the items
    // handled in the loop above are gone.
    m_retorno->Leitor.Arquivo = DecodificarResposta(RetWS);
    m_retorno->LerXml();
    Msg = m_retorno->xMotivo;
    return m_retorno->cStat == 137 || m_retorno->cStat == 138;
}

QString TDistribuicaoDFe::MontarMsgLog()
{
    const TRetDistDFeInt &r = *m_retorno;
    // All eight values go into a single arg call, which replaces the markers in one pass, so a
    // "%1" inside the authority's text is left as it is. An invalid reply time prints as an empty
    // text.
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nResposta: %6 \r\nÚltimo NSU: %7 \r\nMáximo NSU: %8 \r\n")
        .arg(r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, QString::number(r.cStat), r.xMotivo,
             r.dhResp.isValid() ? r.dhResp.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(), r.ultNSU,
             r.maxNSU);
}

QString TDistribuicaoDFe::MontarMsgErro(std::exception_ptr)
{
    // The exception is not looked at here, since the base class adds the caught message after this
    // line.
    return QStringLiteral("WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.");
}
