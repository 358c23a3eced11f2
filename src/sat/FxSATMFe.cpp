/*
 * Turns SAT commands into named methods with text parameters and sends them through a
 * TFxIntegrador. A command method builds its list of pairs; enviar resets the Integrador, fills
 * it, sends, and gives the reply back as UTF-8 bytes. XML arguments are compacted and wrapped in
 * CDATA, a mark that TFxIntegrador::Enviar looks for when it writes the parameter. The constructor
 * borrows two handlers of the Integrador and the destructor returns them, so the Integrador must
 * outlive the model.
 */
#include "sat/FxSATMFe.h"

#include "sat/FxSAT.h"
#include "sat/Integrador.h"

namespace {

// Runs in the constructor's initialiser list, so a component without an Integrador is refused
// before a handler has been touched, and m_integrador can be a reference.
TFxIntegrador &integradorDe(TFxSAT &sat)
{
    if (!sat.Integrador())
        throw EFxSATErro(QStringLiteral("Componente FxIntegrador não atribuido a FxSAT"));
    return *sat.Integrador();
}

// The suffix fim goes after the compacted XML but inside the section: "<a>1</a>" with "|||" gives
// "<![CDATA[<a>1</a>|||]]>".
QString cdata(const QByteArray &xml, const char *fim = "")
{
    return QStringLiteral("<![CDATA[") + QString::fromUtf8(TFxSATMFe_integrador_XML::Compactar(xml))
           + QString::fromLatin1(fim) + QStringLiteral("]]>");
}

// Keeps ASCII digits only, so a key with a text prefix such as "CFe3519" goes out as "3519".
QString digitos(const QByteArray &s)
{
    QString r;
    for (char c : s)
        if (c >= '0' && c <= '9')
            r += QLatin1Char(c);
    return r;
}

} // namespace

TFxSATMFe_integrador_XML::TFxSATMFe_integrador_XML(TFxSAT *dono)
    : TFxSATClass(dono), m_integrador(integradorDe(fpSAT))
{
    // Both handlers are saved before either is replaced; the destructor can only give back what
    // was read here.
    m_sessaoAnterior = m_integrador.OnGetNumeroSessao;
    m_logAnterior = m_integrador.OnGravarLog;
    TFxSAT *sat = &fpSAT;
    // numero arrives holding the number GerarNumeroSessao drew; with no command in progress and no
    // saved handler it stays as it came. The lambda uses this, so it must not remain in the
    // Integrador after the model is gone.
    m_integrador.OnGetNumeroSessao = [this, sat](int &numero) {
        // only a SAT command in progress lends its number; a VFP-e exchange keeps its own
        if (sat->AguardandoResposta())
            numero = sat->numeroSessao();
        else if (m_sessaoAnterior)
            m_sessaoAnterior(numero);
    };
    m_integrador.OnGravarLog = [sat](const QString &linha, bool &tratado) {
        sat->DoLog(linha);
        // Marks the line as handled, which keeps TFxIntegrador::DoLog from also writing it to
        // ArqLOG. The saved log handler is not called while the model lives.
        tratado = true;
    };
}

// Puts the saved handlers back over whatever is set at that moment. Two models on one Integrador
// must therefore go in the reverse order of their creation.
TFxSATMFe_integrador_XML::~TFxSATMFe_integrador_XML()
{
    m_integrador.OnGetNumeroSessao = m_sessaoAnterior;
    m_integrador.OnGravarLog = m_logAnterior;
}

// "<a>\r\n  <b>x  y</b>\r\n</a>" loses its line breaks, then its runs of blanks, and ends as
// "<a><b>x y</b></a>". Runs of blanks inside element text shrink too. Only ASCII bytes are
// matched, so multi-byte UTF-8 characters stay whole.
QByteArray TFxSATMFe_integrador_XML::Compactar(const QByteArray &xml)
{
    QByteArray r = xml;
    if (!r.trimmed().isEmpty()) {
        r.replace("\r\n", "\n");
        r.replace('\r', '\n');
        r.replace("\n", "");
    }
    // One pass only halves a run, hence the loop: five blanks become three, then two, then one.
    // The replacement after it relies on this, as it matches exactly one blank between elements.
    while (r.contains("  "))
        r.replace("  ", " ");
    r.replace("> <", "><");
    return r;
}

QString TFxSATMFe_integrador_XML::codigo() const { return fpSAT.codigoDeAtivacao(); }

// Clear comes first because the Integrador keeps the method and parameters of the previous
// exchange. SetParametro drops empty values, so an empty activation code sends no such parameter.
// Enviar(true) adds the session number as the first parameter, which is why the lists below do not
// carry it.
QByteArray TFxSATMFe_integrador_XML::enviar(const QString &metodo, const QList<QPair<QString, QString>> &parametros)
{
    m_integrador.Clear();
    m_integrador.NomeComponente = QStringLiteral("MF-e");
    m_integrador.NomeMetodo = metodo;
    for (const auto &[nome, valor] : parametros)
        m_integrador.SetParametro(nome, valor);
    return m_integrador.Enviar(true).toUtf8();
}

QByteArray TFxSATMFe_integrador_XML::AssociarAssinatura(const QByteArray &CNPJvalue, const QByteArray &assinaturaCNPJs)
{
    return enviar(QStringLiteral("AssociarAssinatura"), {{QStringLiteral("codigoDeAtivacao"), codigo()},
                                                          {QStringLiteral("cnpjValue"), QString::fromUtf8(CNPJvalue)},
                                                          {QStringLiteral("assinaturaCNPJs"), QString::fromUtf8(assinaturaCNPJs)}});
}

// The method is called AtivarMFe on this side. Several names differ from the SAT ones, some ending
// in MFe and others in MFE; they are sent letter for letter.
QByteArray TFxSATMFe_integrador_XML::AtivarSAT(int subComando, const QByteArray &CNPJ, int cUF)
{
    return enviar(QStringLiteral("AtivarMFe"), {{QStringLiteral("subComando"), QString::number(subComando)},
                                                {QStringLiteral("codigoDeAtivacao"), codigo()},
                                                {QStringLiteral("CNPJ"), QString::fromUtf8(CNPJ)},
                                                {QStringLiteral("cUF"), QString::number(cUF)}});
}

QByteArray TFxSATMFe_integrador_XML::AtualizarSoftwareSAT()
{
    return enviar(QStringLiteral("AtualizarSoftwareMFe"), {{QStringLiteral("codigoDeAtivacao"), codigo()}});
}

QByteArray TFxSATMFe_integrador_XML::BloquearSAT()
{
    return enviar(QStringLiteral("BloquearMFe"), {{QStringLiteral("codigoDeAtivacao"), codigo()}});
}

// The method name does more than label the command: EnviaComando recognises its ending and then
// never writes the command file a second time. The same holds for EnviarDadosVenda.
QByteArray TFxSATMFe_integrador_XML::CancelarUltimaVenda(const QByteArray &chave, const QByteArray &dadosCancelamento)
{
    return enviar(QStringLiteral("CancelarUltimaVenda"), {{QStringLiteral("codigoDeAtivacao"), codigo()},
                                                           {QStringLiteral("chave"), digitos(chave)},
                                                           {QStringLiteral("dadosCancelamento"), cdata(dadosCancelamento)}});
}

QByteArray TFxSATMFe_integrador_XML::ComunicarCertificadoICPBRASIL(const QByteArray &certificado)
{
    return enviar(QStringLiteral("ComunicarCertificadoICPBRASIL"), {{QStringLiteral("codigoDeAtivacao"), codigo()},
                                                                     {QStringLiteral("certificado"), QString::fromUtf8(certificado)}});
}

// The one command whose XML is followed by "|||" inside the CDATA section.
QByteArray TFxSATMFe_integrador_XML::ConfigurarInterfaceDeRede(const QByteArray &dadosConfiguracao)
{
    return enviar(QStringLiteral("ConfigurarInterfaceDeRedeMFE"),
                  {{QStringLiteral("codigoDeAtivacao"), codigo()}, {QStringLiteral("dadosConfiguracao"), cdata(dadosConfiguracao, "|||")}});
}

QByteArray TFxSATMFe_integrador_XML::ConsultarNumeroSessao(int cNumeroDeSessao)
{
    return enviar(QStringLiteral("ConsultarNumeroSessao"), {{QStringLiteral("codigoDeAtivacao"), codigo()},
                                                             {QStringLiteral("cNumeroDeSessao"), QString::number(cNumeroDeSessao)}});
}

// No parameters of its own; the session number added by Enviar is the only one sent.
QByteArray TFxSATMFe_integrador_XML::ConsultarSAT() { return enviar(QStringLiteral("ConsultarMFe"), {}); }

QByteArray TFxSATMFe_integrador_XML::ConsultarStatusOperacional()
{
    return enviar(QStringLiteral("ConsultarStatusOperacionalMFE"), {{QStringLiteral("codigoDeAtivacao"), codigo()}});
}

QByteArray TFxSATMFe_integrador_XML::DesbloquearSAT()
{
    return enviar(QStringLiteral("DesbloquearMFe"), {{QStringLiteral("codigoDeAtivacao"), codigo()}});
}

// nrDocumento repeats the session number of the command in progress, read from the component and
// not from the Integrador.
QByteArray TFxSATMFe_integrador_XML::EnviarDadosVenda(const QByteArray &dadosVenda)
{
    return enviar(QStringLiteral("EnviarDadosVenda"), {{QStringLiteral("codigoDeAtivacao"), codigo()},
                                                        {QStringLiteral("dadosVenda"), cdata(dadosVenda)},
                                                        {QStringLiteral("nrDocumento"), QString::number(fpSAT.numeroSessao())}});
}

QByteArray TFxSATMFe_integrador_XML::ExtrairLogs()
{
    return enviar(QStringLiteral("ExtrairLogs"), {{QStringLiteral("codigoDeAtivacao"), codigo()}});
}

QByteArray TFxSATMFe_integrador_XML::TesteFimAFim(const QByteArray &dadosVenda)
{
    return enviar(QStringLiteral("TesteFimAFim"), {{QStringLiteral("codigoDeAtivacao"), codigo()},
                                                    {QStringLiteral("dadosVenda"), cdata(dadosVenda)}});
}

QByteArray TFxSATMFe_integrador_XML::TrocarCodigoDeAtivacao(const QByteArray &codigoDeAtivacaoOuEmergencia, int opcao,
                                                            const QByteArray &novoCodigo)
{
    // An empty first argument stands for the component's current code. The new code fills both
    // novoCodigo and confNovoCodigo, so the two always agree.
    const QString atual = codigoDeAtivacaoOuEmergencia.isEmpty() ? codigo() : QString::fromUtf8(codigoDeAtivacaoOuEmergencia);
    return enviar(QStringLiteral("TrocarCodigoDeAtivacao"), {{QStringLiteral("codigoDeAtivacao"), atual},
                                                              {QStringLiteral("opcao"), QString::number(opcao)},
                                                              {QStringLiteral("novoCodigo"), QString::fromUtf8(novoCodigo)},
                                                              {QStringLiteral("confNovoCodigo"), QString::fromUtf8(novoCodigo)}});
}
