/*
 * Lets a matrix row kill the program at a named point and then check what survived. Matar starts
 * this same executable again on the same row, passing the part to run, the point, the passage and
 * the data in environment variables. In that child Linha runs the named part instead of the row's
 * body, and gancho ends the process at the point. The parent then reads the child's output and
 * exit status to tell a planned death from any other ending.
 */
#include "Morte.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
constexpr const char *kFaseEnv = "MAVOPDV_MORTE_FASE";
constexpr const char *kPontoEnv = "MAVOPDV_MORTE_PONTO";
constexpr const char *kVezEnv = "MAVOPDV_MORTE_VEZ";
constexpr const char *kDadosEnv = "MAVOPDV_MORTE_DADOS";
constexpr const char *kMarcaMorte = "MAVOPDV_MORTE: morto em";
// A child that hangs is ended (no speed is asserted; the row's own guard is longer).
constexpr int kEsperaFilhoMs = 10 * 60 * 1000;

// Set by Linha in the child before the hook is installed, since gancho reads them at each point
// passed.
QByteArray g_ponto;
int g_vez = 1;
int g_passagens = 0;
bool g_noFilho = false;

morte::TDados &dados()
{
    static morte::TDados d;
    return d;
}

// In the child: the named point's n-th passage says so and ends the process as a kill does.
void gancho(const char *ponto)
{
    // Only passages of the named point count: with g_vez 2 the first raises the count to 1 and
    // returns, the second reaches 2 and dies.
    if (std::strcmp(ponto, g_ponto.constData()) != 0 || ++g_passagens < g_vez) return;
    std::fprintf(stdout, "\n%s %s (%d)\n", kMarcaMorte, ponto, g_vez);
    // SIGKILL runs no exit handlers, so text still buffered would be lost, and with it the mark
    // Matar looks for.
    std::fflush(stdout);
    std::fflush(stderr);
    ::kill(::getpid(), SIGKILL);
}
}

namespace morte {

// Wraps a row's body so that one registered row serves both processes: without a phase in the
// environment it runs corpo, with one it runs that entry of programas.
std::function<void()> Linha(std::function<void()> corpo, QMap<QString, std::function<void()>> programas)
{
    return [corpo = std::move(corpo), programas = std::move(programas)] {
        const QString fase = qEnvironmentVariable(kFaseEnv);
        if (fase.isEmpty()) return corpo();
        const auto it = programas.constFind(fase);
        if (it == programas.constEnd()) {
            ADD_FAILURE() << "no program part " << fase.toStdString();
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(qgetenv(kDadosEnv)).object();
        for (auto i = o.begin(); i != o.end(); ++i) dados().insert(i.key(), i.value().toString());
        g_ponto = qgetenv(kPontoEnv);
        // An unset or unreadable value gives 0, which is raised to 1, the first passage.
        g_vez = std::max(1, qEnvironmentVariableIntValue(kVezEnv));
        g_passagens = 0;
        g_noFilho = true;
        PontoDeTeste::Instalar(gancho);
        (*it)();
        PontoDeTeste::Instalar(nullptr);
        g_noFilho = false;
        // Reached only when the kill did not happen, so a point that is never passed fails the
        // row.
        ADD_FAILURE() << "the program part " << fase.toStdString() << " ended without passing " << g_ponto.constData();
    };
}

TMorte Matar(const QString &fase, const TDados &d, const char *ponto, int vez)
{
    QJsonObject o;
    for (auto i = d.begin(); i != d.end(); ++i) o.insert(i.key(), i.value());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFaseEnv), fase);
    env.insert(QString::fromLatin1(kPontoEnv), QString::fromLatin1(ponto));
    env.insert(QString::fromLatin1(kVezEnv), QString::number(vez));
    env.insert(QString::fromLatin1(kDadosEnv), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The same row again (MAVOPDV_MATRIZ_LINHA is this process's own): Linha runs the part.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MatrizDeFalhas.UmaLinha")});
    TMorte m;
    if (!p.waitForStarted()) {
        m.falhou = true;
        m.saida = QStringLiteral("the child did not start: ") + p.errorString();
        return m;
    }
    const QDeadlineTimer prazo(kEsperaFilhoMs);
    QByteArray saida;
    while (!p.waitForFinished(50)) {
        saida += p.readAll();
        // Keeps this process's event loop turning while it waits, so that Qt objects living here
        // can still answer the child.
        QCoreApplication::processEvents();
        if (prazo.hasExpired()) {
            p.kill();
            p.waitForFinished();
            saida += "\n(the child hung: ended)\n";
            break;
        }
    }
    saida += p.readAll();
    m.saida = QString::fromUtf8(saida);
    // The exit status alone is not enough: a crash, or the kill of a hung child above, also counts
    // as CrashExit. The printed mark tells the planned death apart.
    m.morto = p.exitStatus() == QProcess::CrashExit && m.saida.contains(QString::fromLatin1(kMarcaMorte));
    // A child can die at the right point after a failed EXPECT; the failure text in its output
    // still makes the result a failure.
    m.falhou = !m.morto || m.saida.contains(QStringLiteral(": Failure"));
    return m;
}

bool NoFilho() { return g_noFilho; }
const TDados &Dados() { return dados(); }
QString Dado(const QString &chave) { return dados().value(chave); }

// Packs the connection as text for Matar; ParametrosBanco rebuilds it in the child, so the keys of
// both must match. Fields not listed here keep their defaults there.
TDados DadosBanco(const TConexao::Params &p)
{
    return {{QStringLiteral("banco.host"), p.host},         {QStringLiteral("banco.porta"), QString::number(p.port)},
            {QStringLiteral("banco.socket"), p.socket},     {QStringLiteral("banco.usuario"), p.user},
            {QStringLiteral("banco.senha"), p.password},    {QStringLiteral("banco.nome"), p.database}};
}

TConexao::Params ParametrosBanco()
{
    TConexao::Params p;
    p.host = Dado(QStringLiteral("banco.host"));
    p.port = Dado(QStringLiteral("banco.porta")).toInt();
    p.socket = Dado(QStringLiteral("banco.socket"));
    p.user = Dado(QStringLiteral("banco.usuario"));
    p.password = Dado(QStringLiteral("banco.senha"));
    p.database = Dado(QStringLiteral("banco.nome"));
    return p;
}

} // namespace morte
