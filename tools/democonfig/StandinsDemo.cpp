/*
 * Starts the local programs that play the shop's devices and services, and collects what the
 * station needs to reach them. Iniciar launches them one after another, waits for a ready sign
 * from each, and stores addresses and paths in m_estacao and environment variables in m_ambiente.
 * The test PKI comes first because later steps use its certificates. m_processos owns the running
 * programs; Parar ends them in reverse order and also runs from the destructor and when Iniciar
 * fails.
 */
#include "StandinsDemo.h"

#include "core/AppPaths.h"
#include "core/ClassErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <unistd.h>
#include <sys/prctl.h>

namespace demo {

namespace {

// The limit applies to each wait separately, so a full start may take longer than this.
constexpr int kEsperaInicio = 30000;   // ms a stand-in may take to say it is ready

// The card network approves every payment; the vouchers carry what a shop's would.
const char kCenarioCartao[] =
    "passo.1=1||0|0|INSIRA OU PASSE O CARTAO\n"
    "passo.2=0|134|0|0|000123456789\n"
    "passo.3=0|105|0|0|20260105093000\n"
    "passo.4=0|131|0|0|00125\n"
    "passo.5=0|136|0|0|412345\n"
    "passo.6=0|950|0|0|11444777000161\n"
    "passo.7=0|951|0|0|1\n"
    "passo.8=0|952|0|0|A1B2C3\n"
    "passo.9=0|1002|0|0|1230\n"
    "passo.10=0|1190|0|0|1234\n"
    "passo.11=0|121|0|0|      REDE DE CARTOES DEMONSTRACAO\\n         VIA CLIENTE\\nVISA CREDITO A VISTA\\n"
    "************1234\\nAUT: A1B2C3   NSU: 000123456789\\n      TRANSACAO APROVADA\n"
    "passo.12=0|122|0|0|      REDE DE CARTOES DEMONSTRACAO\\n      VIA ESTABELECIMENTO\\nMERCADO DEMONSTRACAO LTDA\\n"
    "VISA CREDITO A VISTA\\n************1234\\nAUT: A1B2C3   NSU: 000123456789\\n      TRANSACAO APROVADA\n"
    "passo.13=3||0|0|TRANSACAO APROVADA\n";

// The A4 printer's device: each job's document (the PDF the program sends) becomes a file named by
// time and title. Without arguments it answers the device discovery, as every backend must.
const char kBackendPdf[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct pdf "Unknown" "PDF na pasta Impressos"'; exit 0; fi
umask 022
pasta=${DEVICE_URI#pdf:}
titulo=$(printf '%s' "$3" | tr -c 'A-Za-z0-9._-' '_' | cut -c1-60)
arquivo="$pasta/$(date +%Y-%m-%d_%H-%M-%S)-$titulo.pdf"
if [ -n "$6" ]; then cat "$6" > "$arquivo"; else cat > "$arquivo"; fi
)";

void gravar(const QString &arquivo, const QByteArray &conteudo)
{
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size() || !f.commit())
        throw EMavoError(QStringLiteral("Não foi possível gravar ") + arquivo + QStringLiteral(": ") + f.errorString());
}

// What a stand-in says after it is ready goes to the data folder's log, so its pipe never fills.
void registrar(QProcess &p)
{
    const QString log = AppPaths::file(QStringLiteral("Log/substitutos.log"));
    QDir().mkpath(QFileInfo(log).path());
    const auto copiar = [&p, log](const QByteArray &dados) {
        if (dados.isEmpty()) return;
        QFile f(log);
        if (f.open(QIODevice::Append)) f.write(p.objectName().toUtf8() + ": " + dados);
    };
    // Output that arrived before the connections below exist raises no new signal, so it is
    // fetched here once.
    copiar(p.readAllStandardOutput() + p.readAllStandardError());
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&p, copiar] { copiar(p.readAllStandardOutput()); });
    QObject::connect(&p, &QProcess::readyReadStandardError, &p, [&p, copiar] { copiar(p.readAllStandardError()); });
}

// Returns the path without a trailing slash, unlike the function of the same name in
// EstacaoDemo.cpp, so callers add the separator themselves.
QString pasta(const QString &relativa)
{
    const QString p = AppPaths::file(relativa);
    QDir().mkpath(p);
    return p;
}

// The "name=value" lines of a file; none when it is missing.
QMap<QString, QString> lerChaves(const QString &arquivo)
{
    // The first "=" separates name and value, so "url=a=b" gives "url" and "a=b". Lines without
    // "=" or starting with it are skipped, and a repeated name keeps its last value.
    QMap<QString, QString> v;
    QFile f(arquivo);
    if (f.open(QIODevice::ReadOnly))
        for (const QString &linha : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (const qsizetype igual = linha.indexOf(QLatin1Char('=')); igual > 0)
                v.insert(linha.left(igual).trimmed(), linha.mid(igual + 1).trimmed());
    return v;
}

// The device writes the shop's name and address into each CF-e, as the authority registered them.
void registrarLojaNoSat(const QString &arquivo, const TEmpresa &e)
{
    // Starts from the values already in the file, so names other than the eight set here survive
    // the rewrite.
    QMap<QString, QString> v = lerChaves(arquivo);
    v.insert(QStringLiteral("xNome"), e.RazaoSocial);
    v.insert(QStringLiteral("xFant"), e.NomeFantasia);
    v.insert(QStringLiteral("xLgr"), e.Logradouro);
    v.insert(QStringLiteral("nro"), e.Numero);
    v.insert(QStringLiteral("xCpl"), e.Complemento);
    v.insert(QStringLiteral("xBairro"), e.Bairro);
    v.insert(QStringLiteral("xMun"), e.Cidade);
    v.insert(QStringLiteral("CEP"), e.CEP);
    QByteArray texto;
    for (auto it = v.cbegin(); it != v.cend(); ++it) texto += (it.key() + QLatin1Char('=') + it.value()).toUtf8() + '\n';
    gravar(arquivo, texto);
}

} // namespace

TProgramasDemo TProgramasDemo::Ler(const QString &arquivo)
{
    // Tested separately because lerChaves returns an empty map for a missing file, which would be
    // reported as a missing program instead.
    if (!QFile::exists(arquivo)) throw EMavoError(QStringLiteral("Lista de programas da demonstração não encontrada: ") + arquivo);
    const QMap<QString, QString> v = lerChaves(arquivo);
    // An empty value counts as missing, and the error names both the file and the key.
    const auto ler = [&](const char *nome) {
        const QString valor = v.value(QLatin1String(nome));
        if (valor.isEmpty()) throw EMavoError(QStringLiteral("%1 sem \"%2\"").arg(arquivo, QLatin1String(nome)));
        return valor;
    };
    TProgramasDemo p;
    p.mavopdv = ler("mavopdv");
    p.atualizacao = ler("atualizacao");
    p.sefaz = ler("sefaz");
    p.impressora = ler("impressora");
    p.balanca = ler("balanca");
    p.integrador = ler("integrador");
    p.satsim = ler("satsim");
    p.clisitef = ler("clisitef");
    p.schemas = ler("schemas");
    p.criarPki = ler("testpki");
    // Not read from the list: the certificates live in the data folder, where Iniciar has the
    // script create them.
    p.pki = AppPaths::file(QStringLiteral("Substitutos/pki"));
    return p;
}

TStandinsDemo::TStandinsDemo(TProgramasDemo programas, TDocumento documento, TEmpresa loja)
    : m_programas(std::move(programas)), m_documento(documento), m_loja(std::move(loja))
{
}

TStandinsDemo::~TStandinsDemo() { Parar(); }

// Returns once the program runs, which does not yet mean that it is ready; callers wait for that
// themselves. The reference stays valid while m_processos grows, since the list holds pointers,
// and ends with Parar.
QProcess &TStandinsDemo::iniciar(const QString &nome, const QString &programa, const QStringList &argumentos)
{
    auto p = std::make_unique<QProcess>();
    p->setObjectName(nome);
    p->setProgram(programa);
    p->setArguments(argumentos);
    // A stand-in goes with the process that started it, however that one ends.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    p->start();
    if (!p->waitForStarted(kEsperaInicio))
        throw EMavoError(QStringLiteral("O substituto \"%1\" não iniciou (%2): %3").arg(nome, programa, p->errorString()));
    // Stored only after a successful start, so Parar has no failed entry to deal with.
    m_processos.push_back(std::move(p));
    return *m_processos.back();
}

// Runs a private CUPS scheduler with its own folders and socket, then creates one queue on it that
// files PDFs in PastaImpressos. The system's own scheduler and queues are not touched.
void TStandinsDemo::iniciarImpressoraA4()
{
    // A Unix socket path is limited to about a hundred bytes; a folder directly under /tmp keeps
    // it short however long the data folder's path is. m_cups removes the folder when it is reset.
    m_cups = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/mavo-demo-cups-XXXXXX"));
    const QString r = m_cups->path();
    for (const char *p : {"root", "bin/backend", "bin/daemon", "spool", "cache", "state", "log", "tmp"})
        QDir().mkpath(r + QLatin1Char('/') + QLatin1String(p));
    // ServerBin points into the private folder, so cupsd looks for its helper there and needs this
    // link.
    QFile::link(QStringLiteral("/usr/lib/cups/daemon/cups-exec"), r + QStringLiteral("/bin/daemon/cups-exec"));
    QByteArray arquivos = QStringLiteral("ServerRoot %1/root\nServerBin %1/bin\nDataDir /usr/share/cups\n"
                                         "RequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                                         "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                         "Sandboxing Relaxed\n")
                              .arg(r)
                              .toUtf8();
    // Started by root, cupsd runs its children as lp, but a backend only its owner may run as root.
    if (::geteuid() == 0) arquivos += "User lp\nGroup lp\nSystemGroup root\n";
    const QString socket = r + QStringLiteral("/cups.sock");
    gravar(r + QStringLiteral("/root/cups-files.conf"), arquivos);
    gravar(r + QStringLiteral("/root/cupsd.conf"),
           QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                          "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                          "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                          "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
               .arg(socket)
               .toUtf8());
    const QString backend = r + QStringLiteral("/bin/backend/pdf");
    gravar(backend, kBackendPdf);
    // Execution by the owner alone is what makes a cupsd started by root run the backend as root,
    // instead of as lp.
    QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *conf : {"/root/cups-files.conf", "/root/cupsd.conf"})
        QFile::setPermissions(r + QLatin1String(conf), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // "-f" keeps cupsd in the foreground; otherwise it would detach, and QProcess could neither
    // watch nor end it.
    QProcess &cupsd = iniciar(QStringLiteral("impressora A4"), QStringLiteral("/usr/sbin/cupsd"),
                              {QStringLiteral("-f"), QStringLiteral("-c"), r + QStringLiteral("/root/cupsd.conf"),
                               QStringLiteral("-s"), r + QStringLiteral("/root/cups-files.conf")});
    // Waits until the socket exists, cupsd ends or time runs out. The three cases are not told
    // apart here: without a scheduler lpadmin fails below, and that error carries cupsd's
    // messages.
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(socket) && cupsd.state() == QProcess::Running && t.elapsed() < kEsperaInicio) QThread::msleep(50);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // Directs lpadmin to the private socket instead of the system's scheduler.
    ambiente.insert(QStringLiteral("CUPS_SERVER"), socket);
    const QString fila = QStringLiteral("Impressos");
    // The first call creates the queue, and "-E" after "-p" enables it and makes it accept jobs.
    // The second makes it the default. The backend strips "pdf:" from the device address to get
    // its target folder.
    for (const QStringList &args : {QStringList{QStringLiteral("-p"), fila, QStringLiteral("-v"), QStringLiteral("pdf:") + PastaImpressos(),
                                                QStringLiteral("-E")},
                                    QStringList{QStringLiteral("-d"), fila}}) {
        QProcess lpadmin;
        lpadmin.setProcessEnvironment(ambiente);
        lpadmin.setProcessChannelMode(QProcess::MergedChannels);
        lpadmin.start(QStringLiteral("/usr/sbin/lpadmin"), args);
        if (!lpadmin.waitForFinished(60000) || lpadmin.exitStatus() != QProcess::NormalExit || lpadmin.exitCode() != 0)
            throw EMavoError(QStringLiteral("O substituto \"impressora A4\" não ficou pronto: ") +
                             QString::fromLocal8Bit(lpadmin.readAll() + cupsd.readAllStandardError()).trimmed());
    }
    // Programs started with this environment print through the private scheduler as well.
    m_ambiente.insert(QStringLiteral("CUPS_SERVER"), socket);
}

// Reads standard output until a line begins with `inicio` and returns that line trimmed, prefix
// included. Other lines are kept for the error message, which is raised when the program ends or
// time runs out.
QString TStandinsDemo::esperarLinha(QProcess &p, const QString &nome, const QString &inicio)
{
    QElapsedTimer t;
    t.start();
    QByteArray lido;
    while (t.elapsed() < kEsperaInicio) {
        if (p.canReadLine()) {
            const QString linha = QString::fromUtf8(p.readLine()).trimmed();
            if (linha.startsWith(inicio)) return linha;
            lido += linha.toUtf8() + '\n';
            // Lines already received are used up before the process state is looked at, so a
            // program that reports and then ends at once still counts as ready.
            continue;
        }
        if (p.state() == QProcess::NotRunning) break;
        // The short wait lets the loop notice an ended process or the time limit without spinning.
        p.waitForReadyRead(100);
    }
    lido += p.readAllStandardError();
    throw EMavoError(QStringLiteral("O substituto \"%1\" não ficou pronto: %2").arg(nome, QString::fromUtf8(lido).trimmed()));
}

void TStandinsDemo::Iniciar()
{
    try {
        const QString substitutos = pasta(QStringLiteral("Substitutos"));
        const QString pki = m_programas.pki;
        const auto emPki = [&](const char *arquivo) { return pki + QLatin1Char('/') + QLatin1String(arquivo); };
        // An empty script path means that the PKI folder is used as it is.
        if (!m_programas.criarPki.isEmpty()) {
            QProcess script;
            script.setProcessChannelMode(QProcess::MergedChannels);
            script.start(m_programas.criarPki, {pki});
            if (!script.waitForFinished(180000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
                throw EMavoError(QStringLiteral("A PKI de teste não foi criada em %1: %2")
                                     .arg(pki, QString::fromLocal8Bit(script.readAll()).trimmed()));
        }
        m_estacao = TEstacao();
        m_estacao.documento = m_documento;
        m_estacao.certificado = emPki("client.p12");
        m_estacao.senhaCertificado = QStringLiteral("1234");
        m_estacao.cadeiaCA = emPki("ca.pem");

        // The update service writes its address once it listens.
        const QString url = substitutos + QStringLiteral("/atualizacao.url");
        // A file left by an earlier run would end the wait below at once and hand over an old
        // address.
        QFile::remove(url);
        QProcess &atualizacao = iniciar(QStringLiteral("serviço de atualização"), m_programas.atualizacao, {url});
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(url) && atualizacao.state() == QProcess::Running && t.elapsed() < kEsperaInicio) QThread::msleep(50);
        QFile f(url);
        // Opening fails both when the service ended early and when it ran out of time, so one test
        // covers the two.
        if (!f.open(QIODevice::ReadOnly))
            throw EMavoError(QStringLiteral("O substituto \"serviço de atualização\" não ficou pronto: ") +
                             QString::fromUtf8(atualizacao.readAllStandardError()));
        m_estacao.urlAtualizacao = QString::fromUtf8(f.readAll()).trimmed();

        // The tax authority: the test PKI's server, the shop's certificate chain, the repository's
        // schemas, the shop's CSC; its notes kept in the data folder from run to run.
        const QString sefaz = pasta(QStringLiteral("Substitutos/sefaz"));
        m_estacao.servicosNFe = sefaz + QStringLiteral("/servicos.ini");
        QStringList argsSefaz{QStringLiteral("--cert"),    emPki("server.pem"),       QStringLiteral("--key"),
                              emPki("server.key"),         QStringLiteral("--client-ca"), emPki("client-cas.pem"),
                              QStringLiteral("--state"),   sefaz + QStringLiteral("/estado"),
                              QStringLiteral("--control"), sefaz + QStringLiteral("/controle.txt"),
                              QStringLiteral("--journal"), sefaz + QStringLiteral("/diario.jsonl"),
                              QStringLiteral("--xsd"),     m_programas.schemas,
                              QStringLiteral("--write-ini"), m_estacao.servicosNFe};
        if (!m_loja.CSC.isEmpty()) argsSefaz << QStringLiteral("--csc") << m_loja.CSC;
        // The line serves only as the ready sign; its port is not used here, as the addresses come
        // from the table.
        esperarLinha(iniciar(QStringLiteral("SEFAZ"), m_programas.sefaz, argsSefaz), QStringLiteral("SEFAZ"), QStringLiteral("PORT "));

        // The receipt printer on loopback, one file of decoded text per print job.
        QProcess &impressora = iniciar(QStringLiteral("impressora"), m_programas.impressora,
                                       {QStringLiteral("--dialect"), QStringLiteral("epson"), QStringLiteral("--tcp"),
                                        QStringLiteral("0"), QStringLiteral("--jobs"), PastaImpressos()});
        m_estacao.impressora =
            QStringLiteral("127.0.0.1:") + esperarLinha(impressora, QStringLiteral("impressora"), QStringLiteral("PORT ")).mid(5);

        iniciarImpressoraA4();

        // The scale, with something on its plate; it names its serial line first.
        QProcess &balanca = iniciar(QStringLiteral("balança"), m_programas.balanca, {QStringLiteral("--gramas"), QStringLiteral("1234")});
        // The path itself is the ready sign: the first line starting with "/", such as
        // "/dev/pts/3", is taken unchanged as the serial line.
        m_estacao.balanca = esperarLinha(balanca, QStringLiteral("balança"), QStringLiteral("/"));

        // The card client library with a network that approves.
        const QString tef = pasta(QStringLiteral("Substitutos/tef"));
        // The scenario is rewritten at each start, and the file for pending state is placed beside
        // it. Inside the steps a line break is a literal backslash and "n", because each step must
        // stay on one line of the file.
        gravar(tef + QStringLiteral("/cenario.txt"), QByteArray(kCenarioCartao) + "estado.arquivo=" +
                                                          QFile::encodeName(tef + QStringLiteral("/pendentes.txt")) + '\n');
        m_estacao.bibliotecaSiTef = m_programas.clisitef;
        // The card library is no process of its own: it is loaded by the program under
        // demonstration, so its files are passed through the environment.
        m_ambiente.insert(QStringLiteral("MAVO_STANDIN_SCRIPT"), tef + QStringLiteral("/cenario.txt"));
        m_ambiente.insert(QStringLiteral("MAVO_STANDIN_JOURNAL"), tef + QStringLiteral("/diario.txt"));

        // The SAT device (a library whose state is a folder), behind the Integrador for an MF-e.
        const QString sat = pasta(QStringLiteral("Substitutos/sat"));
        // The shop's data goes into the same folder that MAVO_SATSIM_DIR names, next to the
        // device's state.
        registrarLojaNoSat(sat + QStringLiteral("/loja.conf"), m_loja);
        m_ambiente.insert(QStringLiteral("MAVO_SATSIM_DIR"), sat);
        m_estacao.bibliotecaSat = m_programas.satsim;
        if (m_documento == TDocumento::MFe) {
            m_estacao.integradorEntrada = pasta(QStringLiteral("Integrador/Input")) + QLatin1Char('/');
            m_estacao.integradorSaida = pasta(QStringLiteral("Integrador/Output")) + QLatin1Char('/');
            // The Integrador gets the same state folder as the library, so both work on one
            // device.
            esperarLinha(iniciar(QStringLiteral("Integrador"), m_programas.integrador,
                                 {QStringLiteral("--entrada"), m_estacao.integradorEntrada, QStringLiteral("--saida"),
                                  m_estacao.integradorSaida, QStringLiteral("--estado"), sat}),
                         QStringLiteral("Integrador"), QStringLiteral("pronto"));
        }
        // Comes after the last wait on purpose: once connected, the log handlers take the output
        // as it arrives and would swallow the lines esperarLinha looks for.
        for (const auto &p : m_processos) registrar(*p);
    } catch (...) {
        Parar();
        throw;
    }
}

// Ends the programs in reverse order of their start. A second call finds an empty list, so calling
// it before the destructor does no harm.
void TStandinsDemo::Parar()
{
    for (auto it = m_processos.rbegin(); it != m_processos.rend(); ++it) {
        QProcess &p = **it;
        if (p.state() == QProcess::NotRunning) continue;
        // The printer and the scale end when their control line closes; the others on a signal.
        p.closeWriteChannel();
        p.terminate();
        // A program gets three seconds to end by itself before it is killed, and one more for the
        // kill to take effect.
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(1000);
        }
    }
    m_processos.clear();
    // The CUPS folder goes last, when the cupsd that uses it has been stopped.
    m_cups.reset();
}

} // namespace demo
