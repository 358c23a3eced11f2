/*
 * Drives the SAT component in its MF-e model and turns the Integrador's split reply into the kept
 * Resposta. Most operations run inside trap, directly or through padrao, so an exception becomes
 * the reply's message and the reply code decides success. The common, sale and log readers share
 * ler, steered by a TLayout that tells which field holds what. Sales and cancellations also pass
 * through lendoVendaCancelamento, which separates a lost reply from other errors for EmitirVenda
 * and EmitirCancelamento. The reply fields belong to the last exchange, so they are read right
 * after the device call.
 */
#include "sat/SatIntegrador.h"

#include "core/DeviceWait.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "sat/FxSAT.h"
#include "sat/Integrador.h"
#include "sat/SatDto.h"
#include "sat/SatErros.h"
#include "sat/SatExtrato.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kSemResposta = QStringLiteral("Sem resposta do Integrador.");


// Only the upper bound is tested, so a layout position of -1 must never get here; ler checks erro
// first and uses dados only when comDados has entries.
QString campo(const QStringList &r, int i) { return i < r.size() ? r[i] : QString(); }

// An absent or blank field reads 0; a field that is no integer is an error of the reader.
int inteiro(const QStringList &r, int i)
{
    const QString t = campo(r, i).trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(t));
    return v;
}

// Runs a reader and raises its failure again as EMavoError with the reader's label in front, so
// the kept message tells which reading failed. The return type follows the lambda's.
template <class F>
auto lendo(const char *rotulo, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception &e) {
        throw EMavoError(QString::fromLatin1(rotulo) + QLatin1Char(0x0d) + TSat::TextoErro(e));
    }
}

// Where a reply kind keeps its fields; the session is field 0 and the code field 1 in all of them.
struct TLayout {
    const char *rotulo;
    int mensagem;
    int erro;            // -1: none
    int dados;           // the Base64 document, read when the code field holds one of `comDados`
    QStringList comDados;
};

// With message 3, error 2 and document 6, the reply 123456|06000|0000|ok|||PD94 gives session
// 123456, code 6000, error 0, message "ok" and the decoded text "<?x". Fewer than two fields are
// not read at all and end as code 0.
TResposta ler(const TLayout &l, const QStringList &r)
{
    return lendo(l.rotulo, [&] {
        TResposta s;
        if (r.size() >= 2) {
            s.RetornoLst = r;
            s.RetornoStr = r.join(QLatin1Char('|'));
            s.NumeroSessao = inteiro(r, 0);
            s.CodigoDeRetorno = inteiro(r, 1);
            if (l.erro >= 0) s.CodigoDeErro = inteiro(r, l.erro);
            s.MensagemRetorno = campo(r, l.mensagem);
            // The code is compared as text with its leading zero: 06000 brings the document, while
            // a bare 6000 would give the same number but leave Dados empty.
            for (const QString &c : l.comDados)
                if (r[1].contains(c)) s.Dados = QString::fromUtf8(QByteArray::fromBase64(campo(r, l.dados).trimmed().toLatin1()));
        }
        // Code 0 means a reply that was too short or had a blank code field; any message read
        // above is replaced.
        if (s.CodigoDeRetorno == 0) s.MensagemRetorno = kSemResposta;
        return s;
    });
}

} // namespace

// ---- reply readers ---------------------------------------------------------------------------

TResposta TSatIntegradorStatus::RetornoPadrao(const QStringList &Retorno)
{
    return ler({"TSatIntegradorStatus.RetornoConsultaSAT: ", 2, -1, -1, {}}, Retorno);
}

TResposta TSatIntegradorStatus::RetornoVendaCancelamento(const QStringList &Retorno)
{
    // A session query that has no sale or cancellation to give back answers its own code (11003 not
    // found, 11098 busy) in the common layout: read so, it settles or keeps the outcome by its code.
    if (campo(Retorno, 1).trimmed().startsWith(QLatin1String("11")))
        return ler({"TSatIntegradorStatus.RetornoVendaCancelamento: ", 2, -1, -1, {}}, Retorno);
    // Here field 2 is an error number and the message moves to field 3. The 11xxx replies must
    // have left before this point, because their field 2 is message text and inteiro would raise
    // on it.
    return ler({"TSatIntegradorStatus.RetornoVendaCancelamento: ", 3, 2, 6, {QStringLiteral("07000"), QStringLiteral("06000")}},
               Retorno);
}

// The log has the common layout plus a Base64 document in field 5, decoded only for code 15000.
TResposta TSatIntegradorStatus::RetornoExtrairLog(const QStringList &Retorno)
{
    return ler({"TSatIntegradorStatus.RetornoVendaCancelamento: ", 2, -1, 5, {QStringLiteral("15000")}}, Retorno);
}

TSatStatus TSatIntegradorStatus::RetornoStatusOperacional(const QStringList &Retorno)
{
    return lendo("TSatIntegradorStatus.RetornoStatusOperacional: ", [&] {
        TSatStatus s;
        // the full layout has 28 fields; a shorter reply has no place for every member
        if (Retorno.size() < 28) return s;
        // a device that issued nothing yet leaves its CF-e dates empty: no date, not a reader error
        const auto dh = [&](int i) {
            const QString t = Retorno[i].trimmed();
            return t.isEmpty() ? QDateTime() : TextoParaDataHora(QStringLiteral("yyyymmddhhnnss"), t);
        };
        // The certificate fields carry a day without a time; midnight is added so that they fit
        // the same type as the other moments.
        const auto d = [&](int i) {
            const QString t = Retorno[i].trimmed();
            return t.isEmpty() ? QDateTime() : QDateTime(TextoParaData(QStringLiteral("yyyymmdd"), t), QTime(0, 0));
        };
        s.NumeroSerie = Retorno[5];
        s.LanMac = Retorno[8];
        const QString lan = Retorno[13].toUpper();
        // both spellings of a disconnected LAN
        s.LanStatus = lan.contains(QLatin1String("NAO CONECTADO")) || lan.contains(QLatin1String("NAO_CONECTADO"))
                          ? TSatStatusLan::sslNAO_CONECTADO
                          : TSatStatusLan::sslCONECTADO;
        // Upper case makes the search independent of the reply's letter case. Text with neither
        // word, an empty one included, counts as a high level, just as any LAN text without a
        // disconnected spelling counts as connected.
        const QString bateria = Retorno[14].toUpper();
        s.NivelBateria = bateria.contains(QLatin1String("BAIXO"))   ? TSatNivelBateria::snbBAIXO
                         : bateria.contains(QLatin1String("MEDIO")) ? TSatNivelBateria::snbMEDIO
                                                                     : TSatNivelBateria::snbALTO;
        s.MtTotal = Retorno[15];
        s.MtUsada = Retorno[16];
        s.DhAtual = dh(17);
        s.VersaoSB = Retorno[18];
        s.VersaoLayout = Retorno[19];
        s.UltimoCFe = Retorno[20];
        s.ListaInicial = Retorno[21];
        s.ListaFinal = Retorno[22];
        s.DhCFe = dh(23);
        s.DhUltima = dh(24);
        s.CertEmissao = d(25);
        s.CertVencimento = d(26);
        bool ok = false;
        const int e = Retorno[27].trimmed().toInt(&ok);
        // Only 0 to 4 are cast to the enumeration. A blank, a word or a number such as 7 becomes
        // sepDESBLOQUEADO, so no value outside the range reaches the callers.
        s.EstadoOperacao = ok && e >= 0 && e <= 4 ? TSatEstadoOperacao(e) : TSatEstadoOperacao::sepDESBLOQUEADO;
        return s;
    });
}

// ---- the back-end ----------------------------------------------------------------------------

std::shared_ptr<ISat> TSatIntegrador::GetInstance()
{
    // The constructor is protected, which make_shared could not reach; a lambda written inside the
    // class can call it.
    return ObterInstancia([] { return std::shared_ptr<TSat>(new TSatIntegrador); });
}

void TSatIntegrador::CreatePrivate()
{
    // The base goes first: the lines below use FxSAT1 and FxIntegrador1 without a null check,
    // while either receipt printer may be absent.
    TSat::CreatePrivate();
    if (FxSATExtratoFortes1) FxSATExtratoFortes1->MsgAppQRCode.clear();
    if (FxSATExtratoESCPOS1) FxSATExtratoESCPOS1->MsgAppQRCode.clear();
    // A bare pointer is handed over, without ownership, so FxIntegrador1 has to live as long as
    // FxSAT1 uses it.
    FxSAT1->SetIntegrador(FxIntegrador1.get());
    Resposta = TResposta();
}

// Refers to the Integrador's own list rather than a copy; read it before the next exchange.
const QStringList &TSatIntegrador::campos() const { return FxIntegrador1->Respostas(); }

bool TSatIntegrador::trap(const std::function<void()> &chamada)
{
    // Emptied before the call, so a check that fails leaves code 0 and cannot show the previous
    // operation's answer.
    Resposta.Clear();
    try {
        chamada();
        return true;
    } catch (const std::exception &e) {
        // Only the message is replaced. Fields read before the exception, such as the code of an
        // incomplete sale reply, stay in place.
        Resposta.MensagemRetorno = TextoErro(e);
        return false;
    }
}

// The reading runs inside the trap too, so an unreadable reply ends as a message like a failed
// call. The result true means only that nothing was raised; the device may still have refused,
// which the code tells.
bool TSatIntegrador::padrao(const std::function<void()> &chamada)
{
    TAmpulheta cursor;
    return trap([&] {
        chamada();
        Resposta = TSatIntegradorStatus::RetornoPadrao(campos());
    });
}

// The code is padded to five digits: 8000 gives "08000 " and the message. After a failed check the
// line starts with "00000 ".
QString TSatIntegrador::linha() const
{
    return QStringLiteral("%1 ").arg(Resposta.CodigoDeRetorno, 5, 10, QLatin1Char('0')) + Resposta.MensagemRetorno;
}

// The code is compared instead of padrao's result. A trapped error leaves code 0, so it answers
// false as well.
bool TSatIntegrador::Ativo()
{
    padrao([this] { FxSAT1->ConsultarSAT(); });
    return Resposta.CodigoDeRetorno == 8000;
}

QString TSatIntegrador::AtualizarSoftwareSAT()
{
    padrao([this] { FxSAT1->AtualizarSoftwareSAT(); });
    return linha();
}

QString TSatIntegrador::ConsultarSat()
{
    padrao([this] { FxSAT1->ConsultarSAT(); });
    return linha();
}

QString TSatIntegrador::ConsultarNumeroSessao(int Numero)
{
    padrao([&] {
        // Checked inside the lambda so that the trap catches it and the text comes back in the
        // reply line.
        if (Numero <= 0) throw ESat(QStringLiteral("Informe no número da sessão."));
        FxSAT1->ConsultarNumeroSessao(Numero);
    });
    return linha();
}

void TSatIntegrador::lendoVendaCancelamento(const std::function<void()> &chamada)
{
    // The Integrador took the command but gave no reply in time, or a reply that cannot be read:
    // the MF-e may have acted, so the reply counts as lost.
    try {
        chamada();
    } catch (const EFxSATRespostaIncompleta &) {
        // The fields that did arrive are kept in Resposta before the same exception goes on to the
        // caller.
        Resposta = TSatIntegradorStatus::RetornoVendaCancelamento(campos());
        throw;
    } catch (const EMavoError &e) {
        // Only a time-out becomes a lost reply; any other error goes on unchanged, since it does
        // not say that the command is still unanswered.
        if (!FxIntegrador1->ErroTimeout()) throw;
        throw ERespostaPerdida(e.message());
    }
    // From here the command has been answered, so a failure to read the fields or to load the XML
    // also counts as a lost reply and not as a refused command.
    try {
        Resposta = TSatIntegradorStatus::RetornoVendaCancelamento(campos());
        // Code 6000 brings a sale and 7000 a cancellation, each loaded into its own model. Other
        // codes leave both models as they are.
        if (Resposta.CodigoDeRetorno == 6000) FxSAT1->CFe().SetXMLString(Resposta.Dados.toUtf8());
        else if (Resposta.CodigoDeRetorno == 7000) FxSAT1->CFeCanc().SetXMLString(Resposta.Dados.toUtf8());
    } catch (const std::exception &e) {
        throw ERespostaPerdida(TextoErro(e));
    }
}

bool TSatIntegrador::EnviarVenda(TSATDto *Venda)
{
    TAmpulheta cursor;
    bool autorizado = false;
    trap([&] {
        DescartarReuso();
        const QByteArray dados = MontarVenda(Venda);
        // EmitirVenda receives two ways to the device, one to send the sale and one to ask for a
        // session's outcome. Both go through lendoVendaCancelamento, so it sees the same kinds of
        // exception from either. If it raises, autorizado stays false.
        autorizado = EmitirVenda(*Venda, dados, QStringLiteral("Status do componente Integrador"),
                                 [&] { lendoVendaCancelamento([&] { FxSAT1->EnviarDadosVenda(QString::fromUtf8(dados)); }); },
                                 [&](int sessao) { lendoVendaCancelamento([&] { FxSAT1->ConsultarNumeroSessao(sessao); }); },
                                 QStringLiteral("Integrador"));
    });
    return autorizado;
}

// Unlike the query handed to EmitirVenda, this one lets errors out as they come, without turning
// them into ERespostaPerdida, and does not clear Resposta first.
void TSatIntegrador::ConsultarSessao(int sessao)
{
    FxSAT1->ConsultarNumeroSessao(sessao);
    Resposta = TSatIntegradorStatus::RetornoVendaCancelamento(campos());
    if (Resposta.CodigoDeRetorno == 6000) FxSAT1->CFe().SetXMLString(Resposta.Dados.toUtf8());
    else if (Resposta.CodigoDeRetorno == 7000) FxSAT1->CFeCanc().SetXMLString(Resposta.Dados.toUtf8());
}

bool TSatIntegrador::Cancelar(const QString &NomeArquivo)
{
    TAmpulheta cursor;
    bool cancelado = false;
    trap([&] {
        DescartarReuso();
        // CancelarUltimaVenda takes no argument, so what it cancels has to be prepared from the
        // file before the command runs.
        PrepararCancelamento(NomeArquivo);
        // Noted and settled as on the SAT: a lost or unreadable reply is asked for by its session.
        cancelado = EmitirCancelamento([&] { lendoVendaCancelamento([&] { FxSAT1->CancelarUltimaVenda(); }); });
    });
    return cancelado;
}

// The test sale is built inside the trapped call, so a failure while building it also answers
// false with its message kept.
bool TSatIntegrador::TesteFimAFim()
{
    padrao([this] { FxSAT1->TesteFimAFim(QString::fromUtf8(MontarVendaTeste())); });
    return Resposta.CodigoDeRetorno == 9000;
}

bool TSatIntegrador::TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const QString &CodigoAtual, const QString &NovoCodigo)
{
    padrao([&] {
        if (CodigoAtual.isEmpty()) throw ESat(QStringLiteral("Informe o código de ativação atual."));
        if (NovoCodigo.isEmpty()) throw ESat(QStringLiteral("Informe o código de ativação novo."));
        // The type of the current code goes as 2 for the emergency code and 1 for any other value
        // of Tipo.
        FxSAT1->TrocarCodigoDeAtivacao(CodigoAtual, Tipo == TSatTipoCodigo::stcAtivacaoEmergencia ? 2 : 1, NovoCodigo);
    });
    return Resposta.CodigoDeRetorno == 18000;
}

void TSatIntegrador::AssociarAssinatura(const QString &CNPJEmitente, const QString &CNPJSoftwareHouse, const QString &Assinatura)
{
    padrao([&] {
        ValidarCNPJ(CNPJEmitente, QStringLiteral("CNPJ do emitente inválido."));
        ValidarCNPJ(CNPJSoftwareHouse, QStringLiteral("CNPJ da Software House inválido."));
        if (Assinatura.isEmpty()) throw ESat(QStringLiteral("Assinatura inválida."));
        // Both numbers travel as one text, the issuer's first. They are validated apart
        // beforehand, because nothing in the joined text marks where one ends.
        FxSAT1->AssociarAssinatura(CNPJEmitente + CNPJSoftwareHouse, Assinatura);
    });
}

void TSatIntegrador::Ativar(const QString &CNPJEmitente, int UFEmitente)
{
    padrao([&] {
        ValidarCNPJ(CNPJEmitente, QStringLiteral("CNPJ do emitente inválido."));
        ValidarUF(UFEmitente);
        FxSAT1->AtivarSAT(1, CNPJEmitente, UFEmitente);
    });
}

void TSatIntegrador::BloquearSat()
{
    padrao([this] { FxSAT1->BloquearSAT(); });
}

void TSatIntegrador::DesbloquearSat()
{
    padrao([this] { FxSAT1->DesbloquearSAT(); });
}

void TSatIntegrador::ComunicarSertificado(const QString &NomeArquivo)
{
    padrao([&] { FxSAT1->ComunicarCertificadoICPBRASIL(LerArquivoCertificado(NomeArquivo)); });
}

void TSatIntegrador::ExtrairLogs(const QString &NomeArquivo)
{
    TAmpulheta cursor;
    // Uses trap and not padrao because the log reply has its own layout. The file name is checked
    // before the device is asked for anything.
    trap([&] {
        ExigirNomeArquivo(NomeArquivo);
        QStringList linhas;
        FxSAT1->ExtrairLogs(linhas);
        Resposta = TSatIntegradorStatus::RetornoExtrairLog(campos());
        // Leaves before the file is opened, so a refused extraction does not truncate an existing
        // file.
        if (Resposta.CodigoDeRetorno != 15000) return;
        QFile f(NomeArquivo);
        const QByteArray dados = Resposta.Dados.toUtf8();
        // A partial write counts as a failure too. The reply then still holds code 15000, with
        // this error as its message.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
            throw ESat(QStringLiteral("Não foi possível gravar o arquivo: ") + NomeArquivo);
    });
}

TResposta TSatIntegrador::GetResposta()
{
    // The key is added to the copy only. It comes from the sale model as it stands now, whichever
    // operation filled Resposta.
    TResposta r = Resposta;
    r.ChaveCFe = FxSAT1->CFe().infCFe.ID;
    return r;
}

// Works outside the trap and returns the status directly: Resposta keeps the previous operation's
// answer, and an exception reaches the caller.
TSatStatus TSatIntegrador::GetStatusOperacional()
{
    TAmpulheta cursor;
    FxSAT1->ConsultarStatusOperacional();
    return TSatIntegradorStatus::RetornoStatusOperacional(campos());
}



// Not trapped either: a null configuration raises ESat to the caller before the component is
// changed.
void TSatIntegrador::SetConfigSat(const TConfigSat *Configuracoes)
{
    if (!Configuracoes) throw ESat(QStringLiteral("Informe as configorações do SAT."));
    bool ok = false;
    const double versao = LerVersaoDadosEnt(Configuracoes->versaoDadosEnt, ok);   // no number: 0
    // the MF-e whatever the record says
    FxSAT1->SetModelo(mfe_Integrador_XML);
    AplicarConfigSat(*Configuracoes, versao);
}
