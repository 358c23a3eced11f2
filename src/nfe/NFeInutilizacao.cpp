/*
 * Asks the authority to void a range of note numbers and turns its answer into a proof document.
 * DefinirURL has to run first, because it fills VersaoServico, which DefinirDadosMsg writes into
 * the signed request and TratarResposta into the proof. DefinirDadosMsg also sets ID, from which
 * the proof's file name and the file prefix are taken. TratarResposta reads DadosMsg again, so the
 * signed request must stay untouched until the reply has been handled.
 */
#include "nfe/NFeInutilizacao.h"
#include "nfe/FxNFe.h"
#include "nfe/InutNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/RetInutNFe.h"
#include "sat/Integrador.h"

TNFeInutilizacao::TNFeInutilizacao(TFxNFe &owner) : TNFeWebService(owner)
{
    m_classe = QStringLiteral("TNFeInutilizacao");
    definirNomes(QStringLiteral("NFeInutilizacao4"), QStringLiteral("/nfeInutilizacaoNF"),
                 QStringLiteral("NfeInutilizacao2"), QStringLiteral("NfeInutilizacao2Soap12"));
    Status = stNFeInutilizacao;
    Layout = LayNfeInutilizacao;
    ArqEnv = QStringLiteral("ped-inu");
    ArqResp = QStringLiteral("inu");
}

QStringList TNFeInutilizacao::ElementosResposta() const
{
    return {QStringLiteral("nfeInutilizacaoNF2Result"), QStringLiteral("nfeInutilizacaoNFResult"),
            QStringLiteral("nfeResultMsg")};
}

// The old value stays when the new one is refused, as the field is assigned last. Length is
// counted after trimming: "  erro de numero  " leaves 14 characters and is refused.
void TNFeInutilizacao::setJustificativa(const QString &justificativa)
{
    const QString texto = justificativa.trimmed();
    if (texto.isEmpty())
        falhar(QStringLiteral("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"));
    if (texto.size() < 15)
        falhar(QStringLiteral("A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
                              "minimo 15 caracteres"));
    m_justificativa = texto;
}

// ID and NomeArquivo also stay as they were, next to the inputs; environment and state are read
// afresh from the configuration.
void TNFeInutilizacao::Clear()
{
    TNFeWebService::Clear();
    Status = stNFeInutilizacao;
    Layout = LayNfeInutilizacao;
    ArqEnv = QStringLiteral("ped-inu");
    ArqResp = QStringLiteral("inu");
    verAplic.clear();
    xMotivo.clear();
    versao.clear();
    Protocolo.clear();
    XML_ProcInutNFe.clear();
    cStat = 0;
    dhRecbto = QDateTime();
    TpAmb = m_configuracoesNFe.WebServices().Ambiente;
    cUF = m_configuracoesNFe.WebServices().UFCodigo();
}

void TNFeInutilizacao::DefinirURL()
{
    TConfiguracoesNFe &c = m_configuracoesNFe;
    VersaoServico.clear();
    URL.clear();
    // Raised before the lookup, with VersaoServico and URL already emptied, so a wrong model
    // leaves no address of an earlier call behind.
    if (Modelo != 55 && Modelo != 65)
        throw EFxNFeException(QStringLiteral("Modelo Inválido: ") + QString::number(Modelo));
    double versao = VersaoDFToDbl(c.Geral().VersaoDF);
    m_fxNFe.TFxDFe::LerServicoDeParams(Modelo == 65 ? QStringLiteral("NFCe") : QStringLiteral("NFe"),
                                       c.WebServices().UF(), c.WebServices().Ambiente, LayOutToServico(Layout), versao,
                                       URL, Servico, SoapAction);
    // Formatted after the lookup, with two decimals: 4 becomes "4.00".
    VersaoServico = QString::number(versao, 'f', 2);
}

void TNFeInutilizacao::DefinirDadosMsg()
{
    TConfiguracoesNFe &c = m_configuracoesNFe;
    TinutNFe inut;
    CopiarOpcoesGerador(inut.Gerador);
    inut.tpAmb = c.WebServices().Ambiente;
    inut.cUF = c.WebServices().UFCodigo();
    inut.ano = Ano;
    inut.CNPJ = CNPJ;
    inut.modelo = Modelo;
    inut.serie = Serie;
    inut.nNFIni = NumeroInicial;
    inut.nNFFin = NumeroFinal;
    inut.xJust = m_justificativa;
    inut.Versao = VersaoServico;
    // The writer's alerts are the authority's to judge (a range ending below its start is sent).
    inut.GerarXML();
    // The signature covers infInut inside inutNFe, so each field has to be in place before this; a
    // change made later would invalidate it.
    AssinarDados(inut.Gerador.ArquivoFormatoXML.toUtf8(), QStringLiteral("inutNFe"), QStringLiteral("infInut"),
                 QStringLiteral("Falha ao assinar Inutilização Nota Fiscal Eletrônica "));
    ID = inut.IDInutilizacao;
}

void TNFeInutilizacao::DefinirParametrosIntegrador()
{
    TNFeWebService::DefinirParametrosIntegrador();
    versaoDadosConfigurada();
}

// The reply's fields are copied before its status is judged, so a refusal still shows its code and
// reason in Msg and the log.
bool TNFeInutilizacao::TratarResposta()
{
    ExtrairResposta();
    TRetInutNFe r;
    r.Leitor.Arquivo = DecodificarResposta(RetWS);
    if (!r.LerXml())
        naoReconhecida(RetWS);
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    cUF = r.cUF;
    dhRecbto = r.dhRecbto;
    Protocolo = r.nProt;
    Msg = xMotivo;
    if (cStat != 102 && cStat != 563)
        return false;
    // A proof counts only for the range asked for: a reply naming another one voids nothing here.
    const int anoPedido = Ano > 2000 ? Ano - 2000 : Ano;
    // CNPJs are compared by digits alone, so punctuation makes no difference. The year is compared
    // in two digits: a request for 2024 is matched as 24, and one for 24 stays 24. When this check
    // fails, cStat and xMotivo keep the reply's values and Msg alone is replaced.
    if (nfemsg::Digitos(r.CNPJ) != nfemsg::Digitos(CNPJ) || r.Modelo != Modelo || r.Serie != Serie
        || r.nNFIni != NumeroInicial || r.nNFFin != NumeroFinal || r.ano != anoPedido) {
        Msg = QStringLiteral("Resposta de inutilização de outra faixa: CNPJ %1, modelo %2, série %3, números %4 a %5, ano %6")
                  .arg(r.CNPJ)
                  .arg(r.Modelo)
                  .arg(r.Serie)
                  .arg(r.nNFIni)
                  .arg(r.nNFFin)
                  .arg(r.ano, 2, 10, QLatin1Char('0'));
        return false;
    }
    // Request and reply are joined as text, not rebuilt from parsed fields, because rewriting
    // signed XML could break its signature.
    XML_ProcInutNFe = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"") +
                      VersaoServico + QStringLiteral("\" ") + nfemsg::AtributoNamespaceNFe() + QLatin1Char('>') +
                      QString::fromUtf8(DadosMsg) + QString::fromUtf8(RetWS) + QStringLiteral("</ProcInutNFe>");
    TArquivosConfNFe &arquivos = m_configuracoesNFe.Arquivos();
    QString pasta = arquivos.GetPathInu(arquivos.SepararPorCNPJ ? CNPJ : QString());
    if (!pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    NomeArquivo = pasta + nfemsg::Digitos(ID) + QStringLiteral("-procInutNFe.xml");
    if (arquivos.Salvar)
        m_fxNFe.Gravar(NomeArquivo, XML_ProcInutNFe.toUtf8());
    return cStat == 102;
}

QString TNFeInutilizacao::MontarMsgLog()
{
    // The values go in through one arg() call, so a percent sign in xMotivo is not taken for a
    // marker. An invalid dhRecbto prints as empty.
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nUF: %6 \r\nRecebimento: %7 \r\n")
        .arg(versao, TipoAmbienteToStr(TpAmb), verAplic, QString::number(cStat), xMotivo, CodigoUFToStr(cUF),
             dhRecbto.isValid() ? dhRecbto.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString());
}

QString TNFeInutilizacao::MontarPrefixoArquivo() { return nfemsg::Digitos(ID).trimmed(); }
