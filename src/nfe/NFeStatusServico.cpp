/*
 * Asks the authority whether its service is running and reads the answer into the object's fields.
 * The request takes environment and state from the configuration, and the reply then overwrites
 * tpAmb and cUF. Handling the reply can also change the configuration: the mean response time may
 * become the wait before a receipt is first polled.
 */
#include "nfe/NFeStatusServico.h"
#include "core/Clock.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/ConsStatServ.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/RetConsStatServ.h"
#include "sat/Integrador.h"

namespace {
QString dataHoraLog(const QDateTime &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}
} // namespace

TNFeStatusServico::TNFeStatusServico(TFxNFe &owner) : TNFeWebService(owner)
{
    m_classe = QStringLiteral("TNFeStatusServico");
    definirNomes(QStringLiteral("NFeStatusServico4"), QStringLiteral("/nfeStatusServicoNF"),
                 QStringLiteral("NfeStatusServico2"), QStringLiteral("NfeStatusServico2Soap12"));
    Status = stNFeStatusServico;
    ArqEnv = QStringLiteral("ped-sta");
    ArqResp = QStringLiteral("sta");
}

QStringList TNFeStatusServico::ElementosResposta() const
{
    return {QStringLiteral("nfeStatusServicoNF2Result"), QStringLiteral("NfeStatusServicoNFResult"),
            QStringLiteral("nfeResultMsg")};
}

void TNFeStatusServico::Clear()
{
    TNFeWebService::Clear();
    Status = stNFeStatusServico;
    Layout = LayNfeStatusServico;
    ArqEnv = QStringLiteral("ped-sta");
    ArqResp = QStringLiteral("sta");
    versao.clear();
    verAplic.clear();
    xMotivo.clear();
    xObs.clear();
    cStat = 0;
    TMed = 0;
    dhRecbto = QDateTime();
    dhRetorno = QDateTime();
    tpAmb = m_configuracoesNFe.WebServices().Ambiente;
    cUF = m_configuracoesNFe.WebServices().UFCodigo();
}

// Reads the configuration and not the tpAmb and cUF fields, since those may hold the values of the
// last reply.
void TNFeStatusServico::DefinirDadosMsg()
{
    TConsStatServ c(VersaoServico, nfemsg::AtributoNamespaceNFe(), QString(), true);
    c.tpAmb = m_configuracoesNFe.WebServices().Ambiente;
    c.cUF = m_configuracoesNFe.WebServices().UFCodigo();
    CopiarOpcoesGerador(c.Gerador);
    c.GerarXML();
    DadosMsg = c.Gerador.ArquivoFormatoXML.toUtf8();
}

void TNFeStatusServico::DefinirParametrosIntegrador()
{
    TNFeWebService::DefinirParametrosIntegrador();
    versaoDadosConfigurada();
}

// True only for status 107; with another code the fields and Msg are still filled.
bool TNFeStatusServico::TratarResposta()
{
    ExtrairResposta();
    TRetConsStatServ r;
    r.Leitor.Arquivo = DecodificarResposta(RetWS);
    if (!r.LerXml())
        naoReconhecida(RetWS);
    versao = r.versao;
    tpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    cUF = r.cUF;
    dhRecbto = r.dhRecbto;
    const QDateTime agora = Clock::now();
    // The isEmpty test matters because contains() finds an empty text in any URL. Whole minutes
    // are compared: a reply of 15:00 against a clock of 14:00 differs by 60, more than 50, and is
    // stored as 14:00, while a drift of a few minutes is left alone.
    if (!DominioSVRS.isEmpty() && URL.contains(DominioSVRS, Qt::CaseInsensitive) && dhRecbto.isValid() &&
        qAbs(dhRecbto.secsTo(agora) / 60) > 50 && !HorarioDeVeraoUF(CodigoUFToStr(cUF), agora))
        // That authority's clock runs an hour ahead outside daylight-saving time.
        dhRecbto = dhRecbto.addSecs(-3600);
    TMed = r.tMed;
    dhRetorno = r.dhRetorno;
    xObs = r.xObs;
    Msg = xMotivo + QStringLiteral("\r\n") + xObs;
    TWebServicesConf &ws = m_configuracoesNFe.WebServices();
    // The mean time is scaled by 1000 for a wait in milliseconds: 3 gives 3000. A negative value
    // is held at 0, as the cast to quint32 would otherwise turn it into a huge wait.
    if (ws.AjustaAguardaConsultaRet)
        ws.AguardarConsultaRet = quint32(qMax(0, TMed)) * 1000;
    return cStat == 107;
}

QString TNFeStatusServico::MontarMsgLog()
{
    // Qt reads %10 as marker ten, not as %1 followed by a zero.
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2\r\nVersão Aplicativo: %3 \r\nStatus Código: %4\r\n"
                          "Status Descrição: %5\r\nUF: %6\r\nRecebimento: %7\r\nTempo Médio: %8\r\nRetorno: %9\r\n"
                          "Observação: %10\r\n")
        .arg(versao, TipoAmbienteToStr(tpAmb), verAplic, QString::number(cStat), xMotivo, CodigoUFToStr(cUF),
             dataHoraLog(dhRecbto), QString::number(TMed), dataHoraLog(dhRetorno), xObs);
}

// The exception is not looked at, so each failure gives the same text.
QString TNFeStatusServico::MontarMsgErro(std::exception_ptr)
{
    return QStringLiteral("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");
}
