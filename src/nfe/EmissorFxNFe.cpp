#include "nfe/EmissorFxNFe.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "nfe/EmissorNFeUnidade.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/WebServices.h"
#include "sat/Integrador.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kErroDesconhecido = QStringLiteral("Erro desconhecido");

bool pastaExiste(const QString &pasta) { return !pasta.trimmed().isEmpty() && QDir(pasta).exists(); }

// The component's own errors become the result's message; any other error is raised again as a new
// error with the same text, and what is not an error at all passes as it is.
template <class R, class F>
void comoComponente(R &r, F &&troca)
{
    try {
        troca();
    } catch (const EFxDFeException &e) {
        r.HasError = true;
        r.Value = {};
        r.Mensage = e.message();
    } catch (const std::exception &) {
        throw EMavoError(ErrorReport::textOf(std::current_exception()));
    }
}

// An authorisation whose digest is not the loaded text's is the authority's answer for the text
// sent before: when the signed note filed under the key is that text, the nfeProc takes it.
void adotarTextoArquivado(NotaFiscal &nota, const QString &arquivo)
{
    fis::TNFe &nfe = nota.NFe();
    const QString digVal = nfe.procNFe.digVal;
    if (digVal.isEmpty() || digVal.compare(nfe.signature.DigestValue, Qt::CaseInsensitive) == 0) return;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray arquivado = f.readAll();
    const QByteArray proc = nota.XMLOriginal();
    const qsizetype ini = arquivado.indexOf("<NFe"), fim = arquivado.indexOf("</NFe>");
    const qsizetype procIni = proc.indexOf("<NFe"), procFim = proc.indexOf("</NFe>");
    if (arquivado.contains("<nfeProc") || ini < 0 || fim < ini || !proc.contains("<nfeProc") || procIni < 0 || procFim < procIni) return;
    static const QRegularExpression digest(QStringLiteral("<DigestValue>([^<]*)</DigestValue>"));
    if (digest.match(QString::fromUtf8(arquivado)).captured(1).compare(digVal, Qt::CaseInsensitive) != 0) return;
    QByteArray novo = proc;
    novo.replace(procIni, procFim + 6 - procIni, arquivado.mid(ini, fim + 6 - ini));
    nota.LerXML(novo);
}

// Where a request stands that went to the Integrador and got no readable answer: taken back untaken
// when its command timed out still in the folder, still with the Integrador when it took the
// command and never answered, else gone to the authority (its own error after posting).
TEmissorNFe::TSaida saidaPeloIntegrador(const TFxIntegrador *integrador)
{
    if (!integrador || !integrador->ErroTimeout()) return TEmissorNFe::TSaida::Saiu;
    return integrador->ComandoTomado() ? TEmissorNFe::TSaida::ComOPrograma : TEmissorNFe::TSaida::Retirado;
}

} // namespace

TEmissorFxNFe *TEmissorFxNFe::CreatePrivate() { return new TEmissorFxNFe; }

TEmissorNFe *TEmissorFxNFe::GetInstance(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao)
{
    TEmissorNFe *e = Adotar(Instancia() ? nullptr : CreatePrivate());
    if (TipoOperacao != EmissorNFe::TTipoOperacao::toEnvioEmail) {
        if (!pastaExiste(DadosEmpresa.Enviadas)) throw EMavoError(QStringLiteral("Informe a pasta para armazenar as NFe enviadas."));
        if (!pastaExiste(DadosEmpresa.Retorno)) throw EMavoError(QStringLiteral("Informe a pasta de retorno."));
        const QString schemas = ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("pastaSchemas"), QString(), Conector));
        if (!pastaExiste(schemas)) throw EMavoError(QStringLiteral("Informe a pasta dos schemas da NFe."));
        auto vazio = [&](const char *chave) {
            return ConfigTexto(GetConfig(QStringLiteral("NFe"), QLatin1String(chave), QString(), Conector)).trimmed().isEmpty();
        };
        switch (emissornfe::InteiroConfig(Conector, QStringLiteral("NFe"), QStringLiteral("TipoCertificado"), 1)) {
        case 0:
            if (vazio("CaminhoCertificado"))
                throw EMavoError(QStringLiteral("Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e"));
            break;
        case 1:
            if (vazio("numeroSerieCertificado"))
                throw EMavoError(QStringLiteral("Selecione um certificado em Manutenção >> Configurações >> NF-e"));
            break;
        default: break;
        }
    }
    TEmissorNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
    return e;
}

void TEmissorFxNFe::avaliarEnvio(NotaFiscal &nota)
{
    TWebServices &ws = GetFxNFe().WebServices();
    const TNFeRecepcao &envio = ws.Enviar;
    if (!envio.Transmitido) {
        MarcarEnvio(TSaida::NadaSaiu, 0, true);   // a check before anything left: nothing is at the authority
        return;
    }
    const QString chave = nota.NumID();
    const fis::TProcNFe &prot = nota.NFe().procNFe;
    // A protocol counts once it is attached to the note: its key and its digest were checked.
    auto anexado = [&](int cStat) { return cStat > 0 && prot.cStat == cStat && nfemsg::Digitos(prot.chNFe) == chave; };
    int cStat = 0;
    bool definitiva = false;
    if (envio.Sincrono || envio.cStat != 103) {
        // The submission's own reply: the note's protocol, or a refusal of the whole batch.
        cStat = envio.cStat;
        definitiva = TFxNFe::CstatProcessado(cStat) ? anexado(cStat) : CodigoDeRecusa(cStat);
    } else if (anexado(prot.cStat)) {
        cStat = prot.cStat;
        definitiva = TFxNFe::CstatProcessado(cStat) || CodigoDeRecusa(cStat);
    } else if (ws.Retorno.cStat == 105) {
        cStat = 105;
    }
    // A submission answered (103) reached the authority, whatever became of the receipt's question.
    const TSaida saida = envio.cStat != 0 ? TSaida::Saiu : saidaPeloIntegrador(GetFxNFe().Integrador());
    MarcarEnvio(saida, cStat, definitiva);
}

TReturnBoolean TEmissorFxNFe::Enviar(int ALote, bool Imprimir, bool Sincrono)
{
    TReturnBoolean r;
    r.Mensage = kErroDesconhecido;
    TFxNFe &fx = GetFxNFe();
    MarcarEnvio(TSaida::NadaSaiu, 0, true);
    if (ALote <= 0) {
        r.Mensage = QStringLiteral("Informe o número do lote.");
        return r;
    }
    if (fx.NotasFiscais().Count() == 0) {
        r.Mensage = QStringLiteral("Adicione no mínimo uma NF-e");
        return r;
    }
    // These states take batches only by receipt.
    const QString uf = fx.Configuracoes().WebServices().UF();
    const bool sincrono = Sincrono && uf != QLatin1String("SP") && uf != QLatin1String("GO") && uf != QLatin1String("BA");
    TOperacao operacao;
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    comoComponente(r, [&] {
        const bool enviado = fx.Enviar(ALote, Imprimir, sincrono, false);
        r.Value = enviado;
        r.HasError = !enviado;
        if (enviado) {
            // A denied note is confirmed by the authority too, but it is not issued.
            r.Value = TFxNFe::CstatAutorizado(nota.cStat());
            r.HasError = !r.Value;
        }
        if (r.HasError) {
            TWebServices &ws = fx.WebServices();
            r.Mensage = !nota.NFe().procNFe.xMotivo.isEmpty() ? nota.NFe().procNFe.xMotivo
                        : !sincrono && !ws.Retorno.xMotivo.isEmpty() ? ws.Retorno.xMotivo
                                                                     : ws.Enviar.xMotivo;
        }
    });
    if (r.HasError) avaliarEnvio(nota);
    else MarcarEnvio(TSaida::Saiu, nota.cStat(), true);
    return r;
}

bool TEmissorFxNFe::DuplicidadeNFe() { return CStatEnvio() == 204; }

bool TEmissorFxNFe::ViaOutroPrograma() { return GetFxNFe().Integrador() != nullptr; }

TReturnBoolean TEmissorFxNFe::VerificarNFe()
{
    TReturnBoolean r;
    r.Mensage = kErroDesconhecido;
    TFxNFe &fx = GetFxNFe();
    MarcarConsulta(0, false);
    TGeralConfNFe &geral = fx.Configuracoes().Geral();
    // A file whose digest differs from the authority's still takes its protocol.
    geral.ValidarDigest = false;
    struct TReligar {
        TGeralConfNFe &g;
        ~TReligar() { g.ValidarDigest = true; }
    } religar{geral};
    TOperacao operacao;
    int cStat = 0;
    TNFeConsulta &consulta = fx.WebServices().Consulta;
    consulta.cStat = 0;
    comoComponente(r, [&] {
        fx.Consultar(QString(), false);
        r.Mensage = consulta.Msg;
        if (consulta.ChaveRecusada) return;   // an answer about another note settles nothing
        cStat = consulta.cStat;
        // Found cancelled or denied is not an authorisation.
        r.Value = TFxNFe::CstatAutorizado(cStat);
        r.HasError = !r.Value && cStat != 217;
    });
    // An authorisation read and attached to the note counts, whatever failed after it (the reply
    // that could not be filed): the failure is logged.
    NotaFiscal *nota = fx.NotasFiscais().Count() > 0 ? &fx.NotasFiscais().GetItem(0) : nullptr;
    if (r.HasError && nota && !consulta.ChaveRecusada && TFxNFe::CstatAutorizado(consulta.cStat) &&
        nota->NFe().procNFe.cStat == consulta.cStat && nfemsg::Digitos(nota->NFe().procNFe.chNFe) == nota->NumID() &&
        nota->XMLOriginal().contains("<nfeProc")) {
        try {
            GravarLogErro(QStringLiteral("A NFC-e ") + nota->NumID() + QStringLiteral(" foi achada autorizada, mas depois falhou: ") +
                              r.Mensage, false);
        } catch (...) {
        }
        cStat = consulta.cStat;
        r.Value = true;
        r.HasError = false;
        r.Mensage = consulta.Msg;
    }
    if (r.Value && nota) {
        try {
            adotarTextoArquivado(*nota, GetCaminhoPelaChave(TTipoXML::txNFe, nota->NumID(), QString()).Value);
        } catch (...) {
            // the note keeps the text it was loaded with; GravarXML files it apart if the digest differs
        }
    }
    MarcarConsulta(cStat, cStat > 0);
    return r;
}

TReturnBoolean TEmissorFxNFe::ConsultaServico()
{
    TReturnBoolean r;
    TFxNFe &fx = GetFxNFe();
    TOperacao operacao;
    comoComponente(r, [&] {
        TNFeStatusServico &status = fx.WebServices().StatusServico;
        r.Value = status.Executar();
        r.HasError = !r.Value;
        if (r.HasError) r.Mensage = status.xMotivo;
    });
    return r;
}

TReturnInteger TEmissorFxNFe::CancelarNFe(const QString &motivo)
{
    TReturnInteger r;
    r.Value = -1;
    r.Mensage = kErroDesconhecido;
    m_cancelamentoConsultado.clear();
    MarcarEnvio(TSaida::NadaSaiu, 0, true);
    TFxNFe &fx = GetFxNFe();
    if (fx.NotasFiscais().Count() != 1) {
        r.Mensage = QStringLiteral("Informe uma NFe para cancelamento");
        return r;
    }
    if (motivo.size() < 15) {
        r.Mensage = QStringLiteral("O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres.");
        return r;
    }
    TOperacao operacao;
    TEventoNFe &eventos = fx.EventoNFe();
    eventos.Evento.Clear();
    eventos.idLote = 1;
    // Key, issuer, environment, sequence and protocol come from the loaded note.
    TInfEvento &ev = eventos.Evento.New()->InfEvento;
    ev.versaoEvento = QStringLiteral("1.00");
    ev.dhEvento = DataHoraNaRegra(fx.Configuracoes().WebServices().TimeZoneConf, DadosEmpresa.UF, Clock::now());
    ev.tpEvento = teCancelamento;
    ev.detEvento.xJust = motivo;
    bool processado = false;
    try {
        processado = fx.EnviarEvento(1);
    } catch (...) {
        // Through the Integrador a command it took and never answered may still be carried out.
        if (fx.WebServices().EnvEvento.Transmitido) MarcarEnvio(saidaPeloIntegrador(fx.Integrador()), 0, false);
        throw;
    }
    if (processado && eventos.Evento.Count() > 0) {
        const TRetInfEvento &ret = eventos.Evento[0].RetInfEvento;
        r.Value = ret.cStat;
        r.Mensage = ret.xMotivo;
        r.HasError = !TFxNFe::CstatCancelada(ret.cStat);
    }
    MarcarEnvio(TSaida::Saiu, r.Value > 0 ? r.Value : 0, r.Value > 0);
    return r;
}

TReturnBoolean TEmissorFxNFe::VerificarCancelamento()
{
    TReturnBoolean r;
    r.Mensage = kErroDesconhecido;
    m_cancelamentoConsultado.clear();
    TFxNFe &fx = GetFxNFe();
    if (fx.NotasFiscais().Count() != 1) {
        r.Mensage = QStringLiteral("Informe uma NFe para verificar");
        return r;
    }
    TOperacao operacao;
    comoComponente(r, [&] {
        fx.Consultar(QString(), false);
        const TNFeConsulta &consulta = fx.WebServices().Consulta;
        r.Mensage = consulta.Msg;
        if (consulta.ChaveRecusada) return;   // an answer about another note settles nothing
        if (TFxNFe::CstatCancelada(consulta.cStat)) {
            // Cancelled counts only with its registered event, which is then the proof.
            m_cancelamentoConsultado = consulta.ProcEventoCancelamento;
            r.Value = !m_cancelamentoConsultado.isEmpty();
            r.HasError = !r.Value;
        } else {
            r.Value = false;
            r.HasError = !TFxNFe::CstatAutorizado(consulta.cStat);
        }
    });
    return r;
}

QString TEmissorFxNFe::XMLRetornoEvento()
{
    return m_cancelamentoConsultado.isEmpty() ? TEmissorNFe::XMLRetornoEvento() : m_cancelamentoConsultado;
}

TReturnInteger TEmissorFxNFe::CartaCorrecaoEletronica(int nSeqEvento, const QString &texto)
{
    TReturnInteger r;
    r.Value = -1;
    r.Mensage = kErroDesconhecido;
    TFxNFe &fx = GetFxNFe();
    if (fx.NotasFiscais().Count() != 1) {
        r.Mensage = QStringLiteral("Informe uma NFe para carta de correção");
        return r;
    }
    if (nSeqEvento < 1) {
        r.Mensage = QStringLiteral("O número seguencial de evento deve ser maior ou igual a um.");
        return r;
    }
    if (texto.size() < 15 || texto.size() > 1000) {
        r.Mensage = QStringLiteral("O texto deve conter no mínimo 15 e no máximo 1000 caracteres.");
        return r;
    }
    TOperacao operacao;
    m_cancelamentoConsultado.clear();
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    TEventoNFe &eventos = fx.EventoNFe();
    eventos.Evento.Clear();
    eventos.idLote = 1;
    // The conditions of use stay empty: the event model writes its standard text.
    TInfEvento &ev = eventos.Evento.New()->InfEvento;
    ev.versaoEvento = QStringLiteral("1.00");
    ev.chNFe = nota.NumID();
    ev.CNPJ = nota.NFe().Emit.CNPJCPF;
    ev.dhEvento = DataHoraNaRegra(fx.Configuracoes().WebServices().TimeZoneConf, DadosEmpresa.UF, Clock::now());
    ev.tpEvento = teCCe;
    ev.nSeqEvento = nSeqEvento;
    ev.detEvento.xCorrecao = texto;
    if (fx.EnviarEvento(1) && eventos.Evento.Count() > 0) {
        const TRetInfEvento &ret = eventos.Evento[0].RetInfEvento;
        r.Value = ret.cStat;
        r.Mensage = ret.xMotivo;
        r.HasError = ret.cStat != 135;
    }
    return r;
}

TReturnBoolean TEmissorFxNFe::InutilizarSequencia(const QString &ACNPJ, const QString &AJustificativa, int AModelo,
                                                  int ASerie, int ANumeroInicial, int ANumeroFinal)
{
    TReturnBoolean r;
    r.Mensage = kErroDesconhecido;
    const struct {
        bool falta;
        const char *texto;
    } checagens[] = {
        {ACNPJ.isEmpty(), "Informe o CNPJ."},
        {AJustificativa.isEmpty(), "Informe a Justificativa."},
        {AModelo <= 54, "Informe o Modelo."},
        {ASerie < 0, "Informe a Série."},
        {ANumeroInicial <= 0, "Informe o número inicial."},
        {ANumeroFinal <= 0, "Informe o número final."},
    };
    for (const auto &c : checagens)
        if (c.falta) {
            r.Mensage = QString::fromUtf8(c.texto);
            return r;
        }
    TFxNFe &fx = GetFxNFe();
    TOperacao operacao;
    comoComponente(r, [&] {
        TNFeInutilizacao &inut = fx.WebServices().Inutilizacao;
        inut.Clear();
        inut.CNPJ = ACNPJ;
        inut.setJustificativa(AJustificativa);
        inut.Ano = Clock::today().toString(QStringLiteral("yy")).toInt();
        inut.Modelo = AModelo;
        inut.Serie = ASerie;
        inut.NumeroInicial = ANumeroInicial;
        inut.NumeroFinal = ANumeroFinal;
        r.Value = inut.Executar();
        r.HasError = !r.Value;
        // Msg is the reason, or names the other range a reply answered for.
        if (r.HasError) r.Mensage = inut.Msg;
    });
    return r;
}
