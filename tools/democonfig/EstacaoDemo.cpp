/*
 * Sets a demo counter up in three places: the data folder's files, the shared settings table and
 * the company row. ApontarBanco comes before ConfigurarEstacao, because it selects the
 * configuration file that the latter fills in. ConfigurarEstacao loads the company into the global
 * DadosEmpresa, writes the settings, commits, and then activates the SAT device with that
 * company's CNPJ. CriarSegredosInstalacao also belongs before it, as the access rows are keyed
 * with the station's own secret. Failures are raised as EMavoError.
 */
#include "EstacaoDemo.h"

#include "access/ControleAcesso.h"
#include "core/AppPaths.h"
#include "core/BaseConfig.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "core/IniFile.h"
#include "core/InstallSettings.h"
#include "core/SecretStore.h"
#include "printers/MiniImpressora.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "sat/SatConfigurador.h"
#include "BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace demo {

namespace {

const QString kSegredoAcesso = QStringLiteral("SegredoAcesso");

// The seed's operators and rights are keyed with the built-in check secret, which anyone can
// compute: keyed again with the station's own, a row forged with the built-in one grants nothing.
// Only a database none of whose rows holds under the station's secret yet (a new seed) is keyed
// again, and only its rows that hold under the built-in one: a row forged later stays refused.
void chavearAcesso(TConexao &conexao)
{
    const QByteArray segredo = TControleAcesso::segredoDaEstacao();
    // With no secret of its own, the station checks rows with the built-in one, and there is
    // nothing to key again.
    if (segredo == TControleAcesso::defaultCheckSecret()) return;
    TControleAcesso semente(conexao, TControleAcesso::defaultCheckSecret(), QString());
    TControleAcesso estacao(conexao, segredo, QString());
    // The rows are gathered before the first write, so the test below sees the database as it was
    // found. One row that already holds under the station's secret ends the routine, which makes a
    // second run change nothing.
    QList<TOperador> linhas = semente.Listar(QStringLiteral("P")) + semente.Listar(QStringLiteral("U"));
    for (const TOperador &op : std::as_const(linhas))
        if (estacao.ChaveValida(op)) return;
    for (TOperador op : linhas) {
        if (!semente.ChaveValida(op)) continue;
        // The rights are read through `semente` before `estacao` writes the row, then granted
        // again one by one through `estacao`.
        const TControleAcesso::Direitos direitos = semente.DireitosDe(op.id);
        estacao.Gravar(op);
        for (const auto &[nomeForm, componente] : direitos) estacao.Conceder(op.id, nomeForm, componente);
    }
}

// The device's activation code (the software house's signature is the shop's setting).
const QString kCodigoAtivacaoSat = QStringLiteral("12345678");
constexpr int kUFSaoPaulo = 35;

// Joins four 64-bit values from the system generator in base 36, at most 13 digits each and so up
// to 52 characters. Only digits and lower-case letters occur, which an INI value can hold without
// quoting.
QString aleatorio()
{
    QString s;
    for (int i = 0; i < 4; ++i) s += QString::number(QRandomGenerator::system()->generate64(), 36);
    return s;
}

// A file of secrets is the owner's alone from before its first byte lands under its name.
void gravarArquivo(const QString &arquivo, const QByteArray &conteudo, bool soDoDono = false)
{
    // QSaveFile writes to a temporary file and commit renames it, so a failure in this chain
    // leaves an earlier file under that name untouched. Comparing the written size catches a short
    // write.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) ||
        (soDoDono && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) ||
        f.write(conteudo) != conteudo.size() || !f.commit())
        throw EMavoError(QStringLiteral("Não foi possível gravar ") + arquivo + QStringLiteral(": ") + f.errorString());
}

// Creates the folder if needed and returns it with a trailing slash, so callers can append a file
// name directly. A folder that already exists is no error.
QString pasta(const QString &relativa)
{
    const QString p = AppPaths::file(relativa);
    if (!QDir().mkpath(p)) throw EMavoError(QStringLiteral("Não foi possível criar a pasta ") + p);
    return p + QLatin1Char('/');
}

// The statement has no WHERE, so the same two folders go into each row of the table. Both folders
// are created on the way, by the calls that supply the paths.
void gravarPastasEmpresa(TConexao &conexao)
{
    QSqlQuery q(conexao.database());
    q.prepare(QStringLiteral("UPDATE empresa SET enviadas = ?, retorno = ?"));
    q.addBindValue(PastaNotasEnviadas());
    q.addBindValue(pasta(QStringLiteral("NFe/Retorno")));
    if (!q.exec()) throw EMavoError(QStringLiteral("Pastas da empresa não gravadas: ") + q.lastError().text());
}

// The configuration file's devices, as the settings window "Configurações" sets them.
void configurarArquivo(const TEstacao &e)
{
    TConfigIni &ini = TConfigIni::GetInstance();
    // 0 counts as not set yet; a number chosen earlier is kept.
    if (ini.IdCaixa() == 0) ini.SetIdCaixa(1);
    ini.SetImpComprovante(true);
    TMiniImpressora &mini = ini.MiniImpressora();
    mini.SetFabricante(impEpsonPOS);
    mini.SetPorta(QStringLiteral("TCP:") + e.impressora);
    TTEF &tef = ini.TEF();
    // Card payment is switched on by the presence of a library path; an empty one switches it off.
    tef.SetAtivarTEF(!e.bibliotecaSiTef.isEmpty());
    tef.SetTipo(1);
    tef.SetBibliotecaSiTef(e.bibliotecaSiTef);
    tef.SetEnderecoIP(QStringLiteral("127.0.0.1"));
    tef.SetNumeroTerminal(QStringLiteral("SE000001"));
    tef.SetPDV(1);
    TBalanca &balanca = ini.Balanca();
    balanca.SetModelo(e.balanca.isEmpty() ? TFxBALModelo::balNenhum : TFxBALModelo::balENQ);
    balanca.SetPorta(e.balanca);
    balanca.SetBaud(9600);
    balanca.SetData(8);
    balanca.SetParity(TFxSerialParity::pNone);
    balanca.SetStop(TFxSerialStop::s1);
    balanca.SetHandShake(TFxHandShake::hsNenhum);
    ini.SetTipoBalanca(0);

    TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
    // Stores 1 for SAT, 2 for MF-e and 0 for NFC-e, which uses no such device.
    sat.SetEquipamentoSAT(e.documento == TDocumento::SAT ? 1 : e.documento == TDocumento::MFe ? 2 : 0);
    sat.SetNomeDLL(e.bibliotecaSat);
    sat.SetCodigoAtivacao(kCodigoAtivacaoSat);
    sat.SetNumeroCaixa(1);
    // The folders are replaced only when given, so a station without an Integrador keeps the
    // configured ones.
    if (!e.integradorEntrada.isEmpty()) sat.SetIntegradorInput(e.integradorEntrada);
    if (!e.integradorSaida.isEmpty()) sat.SetIntegradorOutput(e.integradorSaida);
}

// The shared settings of this station's kind of document, as "Configurações Livres" sets them.
void configurarTabela(const TEstacao &e, TConexao &conexao)
{
    // Writes go through the caller's connection, and ConfigurarEstacao commits them together with
    // the company row and the access rows.
    const auto set = [&conexao](const char *grupo, const char *chave, const QVariant &valor) {
        SetConfig(QLatin1String(grupo), QLatin1String(chave), valor, conexao, false);
    };
    set("NFCe", "ativado", e.documento == TDocumento::NFCe);
    set("NFe", "pastaSchemas", AppPaths::file(QStringLiteral("Schemas")) + QLatin1Char('/'));
    set("NFe", "TipoCertificado", 0);
    set("NFe", "CaminhoCertificado", e.certificado);
    set("NFe", "SenhaCertificado", ProtegerSegredo(e.senhaCertificado, TEscopoSegredo::Loja));
    set("NFe", "ArquivoCAs", e.cadeiaCA);
    set("SAT", "Sat_DiretorioXML", AppPaths::dataDir() + QLatin1Char('/'));
    // An empty address leaves the stored one in place instead of clearing it.
    if (!e.urlAtualizacao.isEmpty()) set("InfoGeral", "url", e.urlAtualizacao);
}

// The service-address table the in-process emitter reads from the data folder.
void copiarServicos(const QString &origem)
{
    // No table given means that the one in the data folder, if there is one, stays in use.
    if (origem.isEmpty()) return;
    QFile f(origem);
    if (!f.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Tabela de serviços não encontrada: ") + origem);
    gravarArquivo(AppPaths::file(QStringLiteral("FxNFeServicos.ini")), f.readAll());
}

// Looks at the device's answer to the command just sent and raises unless its code is among
// `aceitos`. It must therefore follow each command directly, before another one replaces the
// answer.
void conferirSat(ISat &sat, std::initializer_list<int> aceitos, const QString &passo)
{
    const TResposta r = sat.GetResposta();
    for (int c : aceitos)
        if (r.CodigoDeRetorno == c) return;
    throw EMavoError(QStringLiteral("%1 do equipamento SAT: %2 - %3").arg(passo).arg(r.CodigoDeRetorno).arg(r.MensagemRetorno));
}

// A device met for the first time is activated for the shop and given its signature, as a
// technician does once at installation.
void ativarSat()
{
    // The backends must be registered before the factory is asked for a device.
    SatConfigurador::RegistrarBackends();
    std::shared_ptr<ISat> sat = TSatFactory::GetTSat();
    if (!sat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
    // Needs DadosEmpresa filled, which ConfigurarEstacao sees to by calling LerEmpresa first.
    sat->Ativar(DadosEmpresa.CNPJ, kUFSaoPaulo);
    conferirSat(*sat, {4000, 4003}, QStringLiteral("Ativação"));
    TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
    sat->AssociarAssinatura(DadosEmpresa.CNPJ, s.CnpjSH(), s.Assinatura());
    conferirSat(*sat, {13000}, QStringLiteral("Associação da assinatura"));
}

} // namespace

// Takes the first row by razaoSocial when there are several. The global is reset before it is
// filled, so no field of a company loaded earlier survives.
TEmpresa LerEmpresa(TConexao &conexao)
{
    QSqlQuery q(conexao.database());
    if (!q.exec(QStringLiteral("SELECT * FROM empresa ORDER BY razaoSocial")) || !q.next())
        throw EMavoError(QStringLiteral("A empresa de demonstração não está no banco: ") + q.lastError().text());
    DadosEmpresa = TEmpresa();
    PreencherDadosEmpresa([&q](const QString &coluna) { return q.value(coluna); });
    return DadosEmpresa;
}

QString PastaImpressos() { return pasta(QStringLiteral("Impressos")); }
QString PastaNotasEnviadas() { return pasta(QStringLiteral("NFe/Enviadas")); }

// A missing file is created with three fresh secrets. An existing one gains an access secret if
// that is empty and otherwise stays as it is, since new values would no longer match what was
// keyed with the old ones.
void CriarSegredosInstalacao()
{
    const QString arquivo = InstallSettings::arquivo();
    if (!QFile::exists(arquivo))
        gravarArquivo(arquivo, QStringLiteral("[Instalacao]\nSegredoCodigoSuporte=%1\nChaveSegredos=%2\nSegredoAcesso=%3\n")
                                   .arg(aleatorio(), aleatorio(), aleatorio())
                                   .toUtf8(),
                      true);
    else if (InstallSettings::value(kSegredoAcesso).isEmpty())
        IniFile::write(arquivo, QStringLiteral("Instalacao"), kSegredoAcesso, aleatorio());   // a station set up before it had one
    InstallSettings::reset();
}

void ApontarBanco(const TConexao::Params &banco)
{
    // The path must be set before the old instance is dropped, because the GetInstance call below
    // builds the new one from it.
    ArquivoConfig = AppPaths::file(QString::fromLatin1(BuildInfo::COD) + QStringLiteral(".cfg"));
    TConfigIni::DeleteInstance();
    TConectorZeos &s = TConfigIni::GetInstance().ConectorServidor();
    s.SetHostName(banco.host);
    s.SetPort(banco.port);
    s.SetDatabase(banco.database);
    s.SetUser(banco.user);
    s.SetPassword(banco.password);
}

void ConfigurarEstacao(const TEstacao &estacao, TConexao &conexao)
{
    SetConexaoDados(&conexao);
    try {
        LerEmpresa(conexao);
        PastaImpressos();
        configurarArquivo(estacao);
        configurarTabela(estacao, conexao);
        gravarPastasEmpresa(conexao);
        chavearAcesso(conexao);
        // Commits before the service table is copied and the device activated. A failure in those
        // later steps therefore leaves the settings saved, and the next run repeats them.
        if (!conexao.Commit()) throw EMavoError(conexao.lastErrorText());
        copiarServicos(estacao.servicosNFe);
        LerEmpresa(conexao);
        if (estacao.documento != TDocumento::NFCe) ativarSat();
    } catch (...) {
        // Undoes only database writes not yet committed; files and folders already written stay.
        conexao.Rollback();
        throw;
    }
}

QString CodigoSuporteDeHoje() { return InstallSettings::CodigoSuporte(Clock::today()); }

} // namespace demo
