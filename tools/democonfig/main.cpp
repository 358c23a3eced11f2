// Runs the program as the demo station: starts the local stand-ins, sets the station up in the
// data folder (MAVOPDV_HOME) and its database, prints today's support code, runs the program and
// stops the stand-ins when it ends (or when this is interrupted).
// Usage: democonfig PROGRAMAS PORTA_BANCO [--sat|--mfe] [-- ARGUMENTOS_DO_PROGRAMA...]
//   PROGRAMAS: the build's demo-programas.txt; PORTA_BANCO: the demo MariaDB's port on 127.0.0.1.
#include "EstacaoDemo.h"
#include "StandinsDemo.h"

#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <exception>

namespace {

// The handler does nothing but store the signal's number, because calling into QProcess from a
// signal handler is not allowed; the timer in main reads it from the event loop.
std::atomic<int> g_sinal{0};
void aoSinal(int s) { g_sinal = s; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList a = app.arguments().mid(1);
    QStringList argsPrograma;
    // Only what comes before the first "--" is read here. With "lista 3307 --sat -- --mfe" the
    // document is SAT and the program receives "--mfe".
    if (const qsizetype fim = a.indexOf(QStringLiteral("--")); fim >= 0) {
        argsPrograma = a.mid(fim + 1);
        a = a.mid(0, fim);
    }
    demo::TDocumento documento = demo::TDocumento::NFCe;
    // removeAll returns how many it took out, so each line both tests the flag and leaves just the
    // two positional arguments for the size check. With both flags given, MFe wins, being tested
    // last.
    if (a.removeAll(QStringLiteral("--sat"))) documento = demo::TDocumento::SAT;
    if (a.removeAll(QStringLiteral("--mfe"))) documento = demo::TDocumento::MFe;
    if (a.size() != 2) {
        err << "uso: democonfig PROGRAMAS PORTA_BANCO [--sat|--mfe] [-- ARGUMENTOS_DO_PROGRAMA...]\n";
        return 2;
    }
    // Set before anything starts: a signal during the setup is only recorded, and takes effect
    // once the timer below runs.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, aoSinal);

    std::unique_ptr<demo::TStandinsDemo> substitutos;
    QProcess mavopdv;
    try {
        const demo::TProgramasDemo programas = demo::TProgramasDemo::Ler(a[0]);
        TConexao::Params banco;
        banco.host = QStringLiteral("127.0.0.1");
        banco.port = a[1].toInt();
        banco.database = banco.user = banco.password = QStringLiteral("mavopdv");

        demo::CriarSegredosInstalacao();
        demo::ApontarBanco(banco);
        TConexao conexao;
        if (!conexao.open(banco)) throw EMavoError(QStringLiteral("Sem conexão com o banco de demonstração: ") + conexao.lastErrorText());

        substitutos = std::make_unique<demo::TStandinsDemo>(programas, documento, demo::LerEmpresa(conexao));
        substitutos->Iniciar();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("MAVOPDV_HOME"), AppPaths::dataDir());
        for (auto it = substitutos->Ambiente().cbegin(); it != substitutos->Ambiente().cend(); ++it) {
            // The SAT device is reached from here too, for its activation.
            qputenv(it.key().toLocal8Bit().constData(), it.value().toLocal8Bit());
            ambiente.insert(it.key(), it.value());
        }
        demo::ConfigurarEstacao(substitutos->Estacao(), conexao);
        conexao.close();

        out << "Estação de demonstração em " << AppPaths::dataDir() << "\n"
            << "  cupons e relatórios impressos: " << demo::PastaImpressos() << "\n"
            << (documento == demo::TDocumento::NFCe ? "  NFC-e autorizadas: " + demo::PastaNotasEnviadas()
                                                   : "  CF-e autorizados: " + AppPaths::file(QStringLiteral("CF-e/Aut")))
            << "\n"
            << "  código de suporte de hoje (Manutenção >> Configurações): " << demo::CodigoSuporteDeHoje() << "\n";
        // Without the flush, this buffered text could appear after the program's own output, which
        // goes straight to the same console.
        out.flush();

        mavopdv.setProgram(programas.mavopdv);
        mavopdv.setArguments(argsPrograma);
        mavopdv.setProcessEnvironment(ambiente);
        mavopdv.setProcessChannelMode(QProcess::ForwardedChannels);
        mavopdv.setInputChannelMode(QProcess::ForwardedInputChannel);
        mavopdv.start();
        if (!mavopdv.waitForStarted(30000)) throw EMavoError(QStringLiteral("O programa não iniciou: ") + mavopdv.errorString());
    } catch (...) {
        err << "run-demo: " << ErrorReport::textOf(std::current_exception()) << "\n";
        return 1;
    }

    // The program's exit code becomes the result of app.exec(), and so of this process.
    QObject::connect(&mavopdv, &QProcess::finished, &app, [&app](int codigo) { app.exit(codigo); });
    QTimer sinais;
    // g_sinal is never reset, so the request to end is repeated every 200 ms while the program
    // runs; the loop itself ends only through finished.
    QObject::connect(&sinais, &QTimer::timeout, &app, [&mavopdv] {
        if (g_sinal && mavopdv.state() == QProcess::Running) mavopdv.terminate();
    });
    sinais.start(200);
    const int codigo = app.exec();
    // Stopped only now, so the program keeps its services while it closes.
    substitutos->Parar();
    return codigo;
}
