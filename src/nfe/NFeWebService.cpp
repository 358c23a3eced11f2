/*
 * Runs the steps that NF-e service calls share around the base class's exchange. PrepararServico
 * saves the SSL type and the header element and shows the service's status on the component;
 * EncerrarServico puts them back, so the two belong together. DefinirURL must come before
 * DefinirServicoEAction, which fills the names the address table left blank with those given
 * through definirNomes. The last helpers check the key of an answered protocol against the notes
 * sent and file the processed note.
 */
#include "nfe/NFeWebService.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "sat/Integrador.h"
#include <QFile>

NotaFiscal *NotaDaChave(TNotasFiscais &notas, const QString &chave)
{
    // NumID holds digits alone, so the key is reduced the same way: a key with the "NFe" prefix of
    // the Id attribute finds the same note as the bare 44 digits.
    const QString digitos = nfemsg::Digitos(chave);
    for (int i = 0; i < notas.Count(); ++i)
        if (notas.GetItem(i).NumID() == digitos)
            return &notas.GetItem(i);
    return nullptr;
}

TNFeWebService::TNFeWebService(TFxNFe &owner)
    : TDFeWebService(owner), m_fxNFe(owner), m_configuracoesNFe(owner.Configuracoes())
{
    m_classe = QStringLiteral("TNFeWebService");
}

void TNFeWebService::definirNomes(const QString &wsdl40, const QString &acao40, const QString &wsdl310,
                                  const QString &metodoIntegrador)
{
    m_wsdl40 = wsdl40;
    m_acao40 = acao40;
    m_wsdl310 = wsdl310;
    m_metodoIntegrador = metodoIntegrador;
}

TfisVersaoDF TNFeWebService::versaoLayout() { return m_configuracoesNFe.Geral().VersaoDF; }

void TNFeWebService::Clear()
{
    TDFeWebService::Clear();
    Status = stIdle;
    m_fxNFe.SSL().setUseCertificateHTTP(true);
}

void TNFeWebService::PrepararServico()
{
    TDFeWebService::PrepararServico();
    m_oldSSLType = m_fxNFe.SSL().SSLType();
    // Saved before the header is cleared for 4.00; the other way round EncerrarServico would
    // restore an empty header for a later 3.10 call.
    m_oldHeaderElement = HeaderElement;
    // Layout 4.00 has no SOAP header.
    if (m_configuracoesNFe.Geral().VersaoDF == ve400)
        HeaderElement.clear();
    m_fxNFe.SetStatus(Status);
}

void TNFeWebService::EncerrarServico()
{
    m_fxNFe.SSL().setSSLType(m_oldSSLType);
    HeaderElement = m_oldHeaderElement;
    m_fxNFe.SetStatus(stIdle);
}

void TNFeWebService::DefinirURL()
{
    // Emptied first because DefinirServicoEAction takes a blank name to mean that the table gave
    // none; a value left from an earlier call would pass for the table's.
    VersaoServico.clear();
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    double versao = 0;
    m_fxNFe.LerServicoDeParams(Layout, versao, URL, Servico, SoapAction);
    // Two fixed decimals, as the version is written in the messages: 4 becomes "4.00" and 3.1
    // becomes "3.10".
    VersaoServico = QString::number(versao, 'f', 2);
}

void TNFeWebService::DefinirServicoEAction()
{
    if (versaoLayout() == ve310) {
        // In 3.10 the action is the service name itself and replaces whatever the table gave.
        Servico = ObterUrlWsdl() + m_wsdl310;
        SoapAction = Servico;
        return;
    }
    // A state's section of the table may give its own names.
    if (Servico.isEmpty())
        Servico = ObterUrlWsdl() + m_wsdl40;
    // Built on Servico, so it must follow the default above: the suffix then joins the final name,
    // whether from the table or from definirNomes.
    if (SoapAction.isEmpty())
        SoapAction = Servico + m_acao40;
}

void TNFeWebService::DefinirParametrosIntegrador()
{
    TDFeWebService::DefinirParametrosIntegrador();
    if (TFxIntegrador *integrador = m_fxNFe.Integrador())
        integrador->NomeComponente = m_fxNFe.GetNomeModeloDFe().toUpper();
    definirMetodoIntegrador();
}

void TNFeWebService::definirMetodoIntegrador()
{
    if (TFxIntegrador *integrador = m_fxNFe.Integrador())
        integrador->SetNomeMetodo(m_metodoIntegrador, m_configuracoesNFe.WebServices().Ambiente == taHomologacao);
}

void TNFeWebService::versaoDadosConfigurada()
{
    if (TFxIntegrador *integrador = m_fxNFe.Integrador())
        integrador->SetParametro(QStringLiteral("versaoDados"), VersaoDFToStr(m_configuracoesNFe.Geral().VersaoDF));
}

QString TNFeWebService::GerarVersaoDadosSoap()
{
    // DefinirURL may not have run yet; then the version is read from the table for this layout.
    const QString versao = VersaoServico.isEmpty() ? m_fxNFe.LerVersaoDeParams(Layout) : VersaoServico;
    return QStringLiteral("<versaoDados>") + versao + QStringLiteral("</versaoDados>");
}

void TNFeWebService::TransmitirEnvelope()
{
    TFxIntegrador *integrador = m_fxNFe.Integrador();
    if (!integrador || m_configuracoesNFe.Geral().ModeloDF() != moNFe) {
        TDFeWebService::TransmitirEnvelope();
        return;
    }
    // The Integrador serves NFC-e only: an NF-e goes straight to the authority.
    m_fxNFe.setIntegrador(nullptr);
    // The pointer is put back on both ways out, since an exception that left it null would cut the
    // Integrador off from later NFC-e calls.
    try {
        TDFeWebService::TransmitirEnvelope();
    } catch (...) {
        m_fxNFe.setIntegrador(integrador);
        throw;
    }
    m_fxNFe.setIntegrador(integrador);
}

TfisModeloDF TNFeWebService::ModeloPelaChave(const QString &chave)
{
    // In the 44-digit key the model follows the state (2), year and month (4) and CNPJ (14), so it
    // starts at index 20.
    const QString modelo = chave.trimmed().mid(20, 2);
    if (modelo == QLatin1String("55"))
        return moNFe;
    if (modelo == QLatin1String("65"))
        return moNFCe;
    return m_configuracoesNFe.Geral().ModeloDF();
}

void TNFeWebService::arquivarNota(NotaFiscal &nota)
{
    TArquivosConfNFe &arquivos = m_configuracoesNFe.Arquivos();
    if (!arquivos.Salvar || (arquivos.SalvarApenasNFeProcessadas && !nota.Processada()))
        return;
    if (!nota.NomeArq.isEmpty() && QFile::exists(nota.NomeArq))
        m_fxNFe.Gravar(nota.NomeArq, nota.XMLOriginal());
    // The standard name can differ from the loaded file's; GravarXML then writes a second file and
    // makes it the note's NomeArq.
    if (nota.CalcularNomeArquivoCompleto() != nota.NomeArq)
        nota.GravarXML();
}

bool TNFeWebService::conferirChaveDoProtocolo(const QString &chaveProtocolo, const QStringList &chavesEnviadas)
{
    if (!ValidarChaveAcesso(chaveProtocolo)) {
        Msg = QStringLiteral("Chave de acesso inválida no protocolo: ") + chaveProtocolo;
        return false;
    }
    // The sent keys are bare digits, so the protocol's key is reduced to digits before the
    // comparison.
    if (chavesEnviadas.contains(nfemsg::Digitos(chaveProtocolo))) return true;
    Msg = QStringLiteral("Protocolo recebido para outra chave: ") + chaveProtocolo + QStringLiteral(" (enviada: ") +
          chavesEnviadas.join(QStringLiteral(", ")) + QLatin1Char(')');
    return false;
}

bool TNFeWebService::conferirChaveDoProtocolo(const QString &chaveProtocolo, TNotasFiscais &notas)
{
    QStringList enviadas;
    for (int i = 0; i < notas.Count(); ++i) enviadas << notas.GetItem(i).NumID();
    return conferirChaveDoProtocolo(chaveProtocolo, enviadas);
}
