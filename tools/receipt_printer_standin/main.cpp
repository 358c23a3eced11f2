// Stand-in receipt printer. Serves loopback TCP (--tcp PORT, 0 picks one and prints "PORT n"),
// a pty (--pty prints "PTY /dev/pts/n") or decodes a capture file (--decode FILE). Control lines
// on standard input, answered "OK" or "ERR": "state ok|paper_low|paper_out|cover_open|offline|error|
// drawer_open|silent", "refuse", "accept", "drop N" (drop a connection after N bytes), "slow", "fast",
// "sync" (everything received so far is decoded and written out), "quit". --jobs DIR writes each
// connection's print job, decoded, to a text file of its own in DIR named by time and kind.
#include "StandinDecoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A job's kind, by the first of these titles it prints.
const struct { const char *titulo; const char *tipo; } kTipos[] = {
    {"Documento Auxiliar da Nota Fiscal de Consumidor", "danfe-nfce"},
    {"Nota Fiscal para Consumidor Final", "evento-nfce"},
    {"CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO", "extrato-cfe-cancelamento"},
    {"CUPOM FISCAL ELETRÔNICO", "extrato-cfe"},
    {"ABERTURA DE CAIXA", "abertura-caixa"},
    {"FECHAMENTO DO CAIXA", "fechamento-caixa"},
    {"MOVIMENTAÇÃO DO CAIXA", "relatorio-caixa"},
    {"SANGRIA", "sangria"},
    {"SUPRIMENTO", "suprimento"},
    {"DESPESA", "despesa"},
    {"VIA CLIENTE", "comprovante-cartao"},
    {"VIA ESTABELECIMENTO", "comprovante-cartao"},
    {"Não é Válido como cupom fiscal", "recibo-venda"},
};

// The job as a reader sees it: its lines, cuts, barcodes and QR codes, in order.
QString textoDoJob(const QList<QJsonObject> &eventos)
{
    // Event types without a branch here add nothing to the text, so gravarJob sees an empty string
    // for a job made only of them.
    QString t;
    for (const QJsonObject &e : eventos) {
        const QString tipo = e.value("type").toString();
        if (tipo == "line") t += e.value("text").toString() + '\n';
        else if (tipo == "cut") t += QString(48, '-') + '\n';
        else if (tipo == "qr") t += "[QR Code] " + e.value("data").toString() + '\n';
        else if (tipo == "barcode") t += "[Código de barras " + e.value("symbology").toString() + "] " + e.value("data").toString() + '\n';
    }
    return t;
}

// The order of the table decides, not the order of the titles in the text: a job with both SANGRIA
// and FECHAMENTO DO CAIXA is a fechamento-caixa, as that row is tested first. The cancellation
// title contains the plain CUPOM FISCAL ELETRÔNICO one, so its row must stay above it or
// cancellations would be named extrato-cfe. A text with none of the titles is an impressao.
QString tipoDoJob(const QString &texto)
{
    for (const auto &k : kTipos)
        if (texto.contains(QString::fromUtf8(k.titulo), Qt::CaseInsensitive)) return QString::fromLatin1(k.tipo);
    return QStringLiteral("impressao");
}

// Joins the transports to one decoder. Bytes from a socket (lerSocket) or the pty (lerPty) meet in
// receber, which captures, decodes, answers and then writes out the new events and lines. TCP
// clients are served one at a time: atual is the one in service, the others wait in the server's
// queue until terminarConexao has filed its job. The decoder is shared by all connections, so each
// must be finished before the next begins.
struct Standin {
    TStandinDecoder dec;
    QFile capture, events, text;
    // Index of the first text line not yet written; it counts on textLines() returning the whole
    // list again on each call.
    int textWritten = 0;
    QString pastaJobs;
    QList<QJsonObject> job;   // the current connection's events
    QDateTime ultimoJob;      // jobs filed within one millisecond still sort in their order
    QTcpServer server;
    // The port really bound, kept so that "accept" listens again where clients already look, even
    // when --tcp 0 let the system choose.
    quint16 port = 0;
    QTcpSocket *atual = nullptr;
    // Bytes taken from the current connection, set back to 0 for each new one and compared with
    // dropApos.
    qint64 recebidos = 0;
    // Negative means no cut. The value stays set after a drop, so later connections are cut at the
    // same count too.
    qint64 dropApos = -1;
    bool lento = false;
    bool recusando = false;
    int ptyMaster = -1, ptySlave = -1;

    void escreverSaidas()
    {
        for (const QJsonObject &e : dec.takeEvents()) {
            if (events.isOpen()) events.write(QJsonDocument(e).toJson(QJsonDocument::Compact) + "\n");
            if (!pastaJobs.isEmpty()) job << e;
        }
        if (events.isOpen()) events.flush();
        const QStringList linhas = dec.textLines();
        if (text.isOpen()) {
            // With 3 lines written and 5 in the list, this writes indexes 3 and 4 and leaves
            // textWritten at 5.
            for (; textWritten < linhas.size(); ++textWritten) text.write(linhas[textWritten].toUtf8() + "\n");
            text.flush();
        }
    }
    // A job that printed anything readable is kept; its name sorts by time.
    void gravarJob()
    {
        const QString t = textoDoJob(job);
        // Emptied before the early return, so that events of a job that is not kept don't leak
        // into the next connection's file.
        job.clear();
        // A lone cut still counts as text, since its row of hyphens isn't blank.
        if (pastaJobs.isEmpty() || t.trimmed().isEmpty()) return;
        QDateTime hora = QDateTime::currentDateTime();
        // Also covers a clock set back: with the last job at .005 and the clock showing .005 or
        // earlier, this one is named .006.
        if (ultimoJob.isValid() && hora <= ultimoJob) hora = ultimoJob.addMSecs(1);
        ultimoJob = hora;
        const QString base = pastaJobs + '/' + hora.toString("yyyy-MM-dd_HH-mm-ss-zzz") + '-' + tipoDoJob(t);
        QString nome = base + ".txt";
        // A name may be left from an earlier run; the second file then ends in -2, the third in
        // -3, and nothing is overwritten.
        for (int n = 2; QFile::exists(nome); ++n) nome = base + QString("-%1.txt").arg(n);
        QFile f(nome);
        if (f.open(QIODevice::WriteOnly)) f.write(t.toUtf8());
    }
    // responder carries the answer back over whichever transport brought the bytes. The capture
    // gets the raw bytes before they are decoded, and the answer leaves before the events are
    // written.
    void receber(const QByteArray &bytes, const std::function<void(const QByteArray &)> &responder)
    {
        if (bytes.isEmpty()) return;
        if (capture.isOpen()) { capture.write(bytes); capture.flush(); }
        const QByteArray r = dec.feed(bytes);
        if (!r.isEmpty()) responder(r);
        escreverSaidas();
    }
    void lerSocket()
    {
        if (!atual) return;
        QByteArray data = atual->read(lento ? 16 : (1 << 20));
        // With dropApos 100, 90 bytes received and 30 just read, only the first 10 are decoded.
        // Answers to them are discarded, and abort() leads through the disconnected signal to
        // terminarConexao, which files the partial job.
        if (dropApos >= 0 && recebidos + data.size() >= dropApos) {
            data = data.left(int(dropApos - recebidos));
            recebidos += data.size();
            receber(data, [](const QByteArray &) {});
            atual->abort();
            return;
        }
        recebidos += data.size();
        QTcpSocket *s = atual;
        receber(data, [s](const QByteArray &r) { s->write(r); s->flush(); });
    }
    // The connection's job ends: what it sent is decoded and written out, the next one is served.
    void terminarConexao(QTcpSocket *s)
    {
        // Reached both from the disconnected signal and from drenar, so a second call for the same
        // socket must do nothing.
        if (!s || s != atual) return;
        while (atual == s && s->bytesAvailable() > 0) lerSocket();
        // A read in the loop above may already have ended this connection; going on would file its
        // job twice.
        if (atual != s) return;
        // Closes a pending line or command so that it lands in this job and not in the next one.
        dec.finish();
        escreverSaidas();
        gravarJob();
        s->deleteLater();
        atual = nullptr;
        // Deferred to the event loop so the next client isn't started inside this socket's own
        // signal. If drenar picks one up first, proximaConexao finds atual set and returns.
        QTimer::singleShot(0, [this] { proximaConexao(); });
    }
    void proximaConexao()
    {
        if (atual || !server.hasPendingConnections()) return;
        atual = server.nextPendingConnection();
        recebidos = 0;
        QTcpSocket *s = atual;
        QObject::connect(s, &QTcpSocket::readyRead, [this] { if (!lento) lerSocket(); });
        QObject::connect(s, &QTcpSocket::disconnected, [this, s] { terminarConexao(s); });
        // Bytes that arrived before the signals were connected may bring no new readyRead, so they
        // are read here.
        if (s->bytesAvailable() > 0) lerSocket();
    }
    void drenar()
    {
        // Repeats until a round finds nothing to do; an open but idle client costs one 30 ms wait.
        // The limit of 200 rounds lets "sync" be answered even if a client never stops sending.
        for (int voltas = 0; voltas < 200; ++voltas) {
            bool algo = false;
            if (!atual && server.hasPendingConnections()) {
                proximaConexao();
                algo = true;
            }
            if (QTcpSocket *s = atual) {
                while (atual == s && s->bytesAvailable() > 0) { lerSocket(); algo = true; }
                if (atual == s && s->waitForReadyRead(30)) algo = true;
                // A connection the client closed ends here, so the jobs after it are read too.
                if (atual == s && s->state() == QAbstractSocket::UnconnectedState) terminarConexao(s);
                // A change of connection counts as progress, so another round runs and can serve
                // the next client in the queue.
                if (atual != s) algo = true;
            }
            if (ptyMaster >= 0) algo |= lerPty();
            QCoreApplication::processEvents();
            if (!algo) break;
        }
        // Ends the decoder's stream even if the client is still connected, so a "sync" in the
        // middle of a line splits that line in two.
        dec.finish();
        escreverSaidas();
    }
    // Returns true while there was something to read, so callers can loop on it; this relies on
    // the master being non-blocking.
    bool lerPty()
    {
        char buf[4096];
        const ssize_t n = ::read(ptyMaster, buf, sizeof buf);
        if (n <= 0) return false;
        const int m = ptyMaster;
        receber(QByteArray(buf, int(n)), [m](const QByteArray &r) { if (::write(m, r.constData(), size_t(r.size())) < 0) {} });
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Standin s;
    QString modo, arquivoDecode;
    int portaTcp = 0;
    QStringList args = app.arguments().mid(1);
    // Moves i past the value so it isn't taken for an option; at the end of the arguments it gives
    // an empty string.
    auto valor = [&](int &i) { return i + 1 < args.size() ? args[++i] : QString(); };
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Replaces the whole decoder, identity and state included, so --dialect must come before
        // options such as --model or --state.
        if (a == "--dialect") s.dec = TStandinDecoder(valor(i));
        else if (a == "--tcp") { modo = "tcp"; portaTcp = valor(i).toInt(); }
        else if (a == "--pty") modo = "pty";
        else if (a == "--decode") { modo = "decode"; arquivoDecode = valor(i); }
        else if (a == "--capture") { s.capture.setFileName(valor(i)); s.capture.open(QIODevice::WriteOnly | QIODevice::Append); }
        else if (a == "--events") { s.events.setFileName(valor(i)); s.events.open(QIODevice::WriteOnly | QIODevice::Append); }
        else if (a == "--text") { s.text.setFileName(valor(i)); s.text.open(QIODevice::WriteOnly | QIODevice::Append); }
        else if (a == "--jobs") { s.pastaJobs = valor(i); QDir().mkpath(s.pastaJobs); }
        else if (a == "--maker") s.dec.identidade.fabricante = valor(i);
        else if (a == "--model") s.dec.identidade.modelo = valor(i);
        else if (a == "--serial") s.dec.identidade.serial = valor(i);
        else if (a == "--firmware") s.dec.identidade.firmware = valor(i);
        else if (a == "--no-cutter") s.dec.identidade.guilhotina = false;
        else if (a == "--columns") s.dec.identidade.colunas = valor(i).toInt();
        else if (a == "--model-number") s.dec.identidade.numeroModelo = valor(i);
        else if (a == "--state") TStandinDecoder::applyState(s.dec.estado, valor(i));
        else { std::fprintf(stderr, "opção desconhecida: %s\n", qPrintable(a)); return 2; }
    }
    // Runs without the event loop; the decoder's answers are dropped, and events go to standard
    // output unless --events opened a file.
    if (modo == "decode") {
        QFile f(arquivoDecode);
        if (!f.open(QIODevice::ReadOnly)) { std::fprintf(stderr, "não abre %s\n", qPrintable(arquivoDecode)); return 1; }
        if (!s.events.isOpen()) s.events.open(stdout, QIODevice::WriteOnly);
        s.dec.feed(f.readAll());
        s.dec.finish();
        s.escreverSaidas();
        return 0;
    }
    if (modo == "pty") {
        s.ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (s.ptyMaster < 0 || ::grantpt(s.ptyMaster) != 0 || ::unlockpt(s.ptyMaster) != 0) return 1;
        // Raw mode keeps the terminal layer from echoing or translating bytes, which would alter a
        // binary print stream.
        termios t{};
        ::tcgetattr(s.ptyMaster, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(s.ptyMaster, TCSANOW, &t);
        const char *nome = ::ptsname(s.ptyMaster);
        s.ptySlave = ::open(nome, O_RDWR | O_NOCTTY);   // kept open so that a client closing never hangs up the master
        ::fcntl(s.ptyMaster, F_SETFL, ::fcntl(s.ptyMaster, F_GETFL) | O_NONBLOCK);
        auto *n = new QSocketNotifier(s.ptyMaster, QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, [&s] { while (s.lerPty()) {} });
        std::printf("PTY %s\n", nome);
    } else {
        // Also the path when no mode is given: the port is then 0 and the system picks a free one.
        if (!s.server.listen(QHostAddress::LocalHost, quint16(portaTcp))) return 1;
        s.port = s.server.serverPort();
        QObject::connect(&s.server, &QTcpServer::newConnection, [&s] { s.proximaConexao(); });
        std::printf("PORT %d\n", int(s.port));
    }
    // Standard output to a pipe is buffered, so a parent waiting for the PORT or PTY line needs
    // this flush.
    std::fflush(stdout);

    QTimer lento;
    QObject::connect(&lento, &QTimer::timeout, [&s] { if (s.lento && s.atual && s.atual->bytesAvailable()) s.lerSocket(); });
    // At 16 bytes per 20 ms tick, "slow" takes in about 800 bytes a second.
    lento.start(20);

    auto *entrada = new QSocketNotifier(0, QSocketNotifier::Read, &app);
    QByteArray linhaCtl;
    QObject::connect(entrada, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = ::read(0, buf, sizeof buf);
        // End of input stops the program, so it doesn't outlive a parent that closes the pipe.
        if (n <= 0) { app.quit(); return; }
        // A read may end inside a command: "sy" waits here until "nc" and the newline arrive.
        linhaCtl += QByteArray(buf, int(n));
        int nl;
        while ((nl = linhaCtl.indexOf('\n')) >= 0) {
            const QString cmd = QString::fromUtf8(linhaCtl.left(nl)).trimmed();
            linhaCtl = linhaCtl.mid(nl + 1);
            // Commands take effect for later reads. "refuse" closes only the listener, and the
            // connection in service goes on. "drop -1" turns the cut off, while text that isn't a
            // number becomes 0 and cuts at the first read.
            bool ok = true;
            if (cmd.startsWith("state ")) ok = TStandinDecoder::applyState(s.dec.estado, cmd.mid(6));
            else if (cmd == "refuse") { s.recusando = true; s.server.close(); }
            else if (cmd == "accept") { s.recusando = false; if (!s.server.isListening()) ok = s.server.listen(QHostAddress::LocalHost, s.port); }
            else if (cmd.startsWith("drop ")) s.dropApos = cmd.mid(5).toLongLong();
            else if (cmd == "slow") s.lento = true;
            else if (cmd == "fast") s.lento = false;
            else if (cmd == "sync") s.drenar();
            else if (cmd == "quit") { std::printf("OK\n"); std::fflush(stdout); app.quit(); return; }
            else ok = false;
            std::printf(ok ? "OK\n" : "ERR\n");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
