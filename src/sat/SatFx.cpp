/*
 * Drives the SAT device through the FxSAT1 component on behalf of the ISat interface. A method
 * checks its arguments, calls the component and then judges the reply that the component holds, so
 * the reply must be read before another call replaces it. The text queries go through linha, which
 * turns exceptions into an error line, while the other operations let them reach the caller. Sales
 * and cancellations are prepared here and then handed to EmitirVenda and EmitirCancelamento with
 * the device call as a callback.
 */
#include "sat/SatFx.h"

#include "sat/FxSAT.h"
#include "sat/SatErros.h"

#include <QFileInfo>
#include <QLocale>

namespace {
// Given to both LinhaResposta and RespostaDoComponente, so the two ways of reading a reply share
// one wording.
const QString kSemResposta = QStringLiteral("Sem resposta do SAT/MFe.");
}

std::shared_ptr<ISat> TSatFx::GetInstance()
{
    return ObterInstancia([] { return std::shared_ptr<TSat>(new TSatFx); });
}

// Runs the call and returns the reply as text. Anything derived from std::exception becomes an
// error line, so callers see a failure only in the text.
QString TSatFx::linha(const std::function<void()> &chamada)
{
    TAmpulheta cursor;
    try {
        chamada();
        return LinhaResposta(kSemResposta);
    } catch (const std::exception &e) {
        return LinhaErro(TextoErro(e));
    }
}

// Sends a real query each time; only the reply code 8000 counts as active.
bool TSatFx::Ativo()
{
    TAmpulheta cursor;
    FxSAT1->ConsultarSAT();
    return FxSAT1->Resposta().codigoDeRetorno == 8000;
}

QString TSatFx::AtualizarSoftwareSAT() { return linha([this] { FxSAT1->AtualizarSoftwareSAT(); }); }
QString TSatFx::ConsultarSat() { return linha([this] { FxSAT1->ConsultarSAT(); }); }

QString TSatFx::ConsultarNumeroSessao(int Numero)
{
    return linha([&] {
        // Thrown inside the callback on purpose: linha catches it, so a number of zero or less
        // comes back as an error line like a device failure.
        if (Numero <= 0) throw ESat(QStringLiteral("Informe no número da sessão."));
        FxSAT1->ConsultarNumeroSessao(Numero);
    });
}

bool TSatFx::EnviarVenda(TSATDto *Venda)
{
    TAmpulheta cursor;
    // Runs before the sale is built, so it has taken effect even if MontarVenda throws.
    DescartarReuso();
    const QByteArray dados = MontarVenda(Venda);
    // The first callback sends the sale and the second queries a session by number; EmitirVenda
    // decides when each runs.
    return EmitirVenda(*Venda, dados, QStringLiteral("Status do componente SAT/MFe"),
                       [&] { FxSAT1->EnviarDadosVenda(QString::fromUtf8(dados)); },
                       [&](int sessao) { FxSAT1->ConsultarNumeroSessao(sessao); }, QStringLiteral("SAT/MFe"));
}

bool TSatFx::Cancelar(const QString &NomeArquivo)
{
    TAmpulheta cursor;
    DescartarReuso();
    // Must precede the device call: CancelarUltimaVenda receives no file name, so what it needs
    // has to be set up by then.
    PrepararCancelamento(NomeArquivo);
    return EmitirCancelamento([this] { FxSAT1->CancelarUltimaVenda(); });
}

bool TSatFx::TesteFimAFim()
{
    TAmpulheta cursor;
    FxSAT1->TesteFimAFim(QString::fromUtf8(MontarVendaTeste()));
    // Success is the reply code 9000 alone.
    return FxSAT1->Resposta().codigoDeRetorno == 9000;
}


TSatStatus TSatFx::GetStatusOperacional()
{
    TAmpulheta cursor;
    // The query comes first because StatusDoComponente gets no data from here and reads the
    // component afterwards.
    FxSAT1->ConsultarStatusOperacional();
    return StatusDoComponente();
}


TResposta TSatFx::GetResposta() { return RespostaDoComponente(kSemResposta); }

bool TSatFx::TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const QString &CodigoAtual, const QString &NovoCodigo)
{
    // Both codes are checked before the component is called, so an empty one never reaches the
    // device.
    if (CodigoAtual.isEmpty()) throw ESat(QStringLiteral("Informe o código de ativação atual."));
    if (NovoCodigo.isEmpty()) throw ESat(QStringLiteral("Informe o código de ativação novo."));
    TAmpulheta cursor;
    // option 1 checks the activation code, 2 the emergency code
    FxSAT1->TrocarCodigoDeAtivacao(CodigoAtual, Tipo == TSatTipoCodigo::stcAtivacaoEmergencia ? 2 : 1, NovoCodigo);
    return FxSAT1->Resposta().codigoDeRetorno == 18000;
}

void TSatFx::AssociarAssinatura(const QString &CNPJEmitente, const QString &CNPJSoftwareHouse, const QString &Assinatura)
{
    // The two numbers are checked apart, before they are joined, so the message names the invalid
    // one.
    ValidarCNPJ(CNPJEmitente, QStringLiteral("CNPJ do emitente inválido."));
    ValidarCNPJ(CNPJSoftwareHouse, QStringLiteral("CNPJ da Software House inválido."));
    if (Assinatura.isEmpty()) throw ESat(QStringLiteral("Assinatura inválida."));
    TAmpulheta cursor;
    FxSAT1->AssociarAssinatura(CNPJEmitente + CNPJSoftwareHouse, Assinatura);
}

// Returns no result: the caller learns the outcome from the reply, for instance through
// GetResposta.
void TSatFx::Ativar(const QString &CNPJEmitente, int UFEmitente)
{
    ValidarCNPJ(CNPJEmitente, QStringLiteral("CNPJ do emitente inválido."));
    ValidarUF(UFEmitente);
    TAmpulheta cursor;
    FxSAT1->AtivarSAT(1, CNPJEmitente, UFEmitente);
}

void TSatFx::BloquearSat()
{
    TAmpulheta cursor;
    FxSAT1->BloquearSAT();
}

void TSatFx::DesbloquearSat()
{
    TAmpulheta cursor;
    FxSAT1->DesbloquearSAT();
}

void TSatFx::ComunicarSertificado(const QString &NomeArquivo)
{
    // The file is read first; if that throws, the device is not contacted.
    const QString certificado = LerArquivoCertificado(NomeArquivo);
    TAmpulheta cursor;
    FxSAT1->ComunicarCertificadoICPBRASIL(certificado);
}

void TSatFx::ExtrairLogs(const QString &NomeArquivo)
{
    ExigirNomeArquivo(NomeArquivo);
    TAmpulheta cursor;
    FxSAT1->ExtrairLogs(NomeArquivo);
}

void TSatFx::SetConfigSat(const TConfigSat *Configuracoes)
{
    if (!Configuracoes) throw ESat(QStringLiteral("Informe as configorações do SAT."));
    bool ok = false;
    const double versao = LerVersaoDadosEnt(Configuracoes->versaoDadosEnt, ok);
    // The version is parsed before the component is touched, so a text such as "abc" raises ESat
    // and leaves the model and the rest of the configuration as they were.
    if (!ok) throw ESat(QStringLiteral("'%1' não é um número válido").arg(Configuracoes->versaoDadosEnt));
    // Converted by number, so the settings' model values and TFxSATModelo have to keep the same
    // order.
    FxSAT1->SetModelo(TFxSATModelo(int(Configuracoes->Modelo)));
    AplicarConfigSat(*Configuracoes, versao);
}
