#include "UniNFeSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {

// A late or staged answer: the program's own timer writes it, the wait is never the caller's.
class Entregas {
public:
    explicit Entregas(QCoreApplication &app) : m_app(app) {}

    void entregar(const Resposta &r)
    {
        if (r.passos.isEmpty()) return;
        ++m_pendentes;
        QTimer::singleShot(r.atrasoMs, [this, r] {
            QList<Passo> antes = r.passos;
            const Passo ultimo = antes.takeLast();
            UniNFeSim::executar(antes);
            if (!r.duasEtapas && !r.vazioAntes) {
                UniNFeSim::executar({ultimo});
                terminar();
                return;
            }
            // Written in place, so the reader finds the file before it is whole.
            QDir().mkpath(QFileInfo(ultimo.destino).absolutePath());
            QFile f(ultimo.destino);
            if (f.open(QIODevice::WriteOnly)) f.write(r.duasEtapas ? ultimo.bytes.left(ultimo.bytes.size() / 2) : QByteArray());
            f.close();
            QTimer::singleShot(kMomentoMs, [this, ultimo] {
                UniNFeSim::executar({ultimo});
                terminar();
            });
        });
    }
    // With --uma-vez: quit once every answer of the single poll is written.
    void sairQuandoVazio()
    {
        m_sair = true;
        if (!m_pendentes) QTimer::singleShot(0, &m_app, &QCoreApplication::quit);
    }

private:
    static constexpr int kMomentoMs = 1000;
    void terminar()
    {
        if (--m_pendentes == 0 && m_sair) m_app.quit();
    }
    QCoreApplication &m_app;
    int m_pendentes = 0;
    bool m_sair = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Substituto do emissor por troca de pastas (envio, enviados, erro, retorno, aguardando)");
    p.addHelpOption();
    const QCommandLineOption envio("envio", "Pasta de envio (pedidos).", "pasta");
    const QCommandLineOption enviadas("enviadas", "Pasta dos documentos autorizados.", "pasta");
    const QCommandLineOption erro("erro", "Pasta de erro.", "pasta");
    const QCommandLineOption retorno("retorno", "Pasta de retorno.", "pasta");
    const QCommandLineOption aguardando("aguardando", "Pasta de aguardando.", "pasta");
    const QCommandLineOption formato("formato-subpastas", "Formato das subpastas por periodo (yyyymm; nn = minutos).",
                                     "formato", "yyyymm");
    const QCommandLineOption estado("estado", "Pasta de estado compartilhada com os outros substitutos fiscais.", "pasta");
    const QCommandLineOption controle("controle", "Arquivo de controle.", "arquivo");
    const QCommandLineOption diario("diario", "Diario (uma linha JSON por pedido).", "arquivo");
    const QCommandLineOption cert("cert", "Certificado que assina (PEM).", "arquivo");
    const QCommandLineOption key("key", "Chave do certificado (PEM, sem senha).", "arquivo");
    const QCommandLineOption csc("csc", "CSC do QR Code da NFC-e.", "texto");
    const QCommandLineOption idCsc("id-csc", "Identificador do CSC.", "n", "1");
    const QCommandLineOption urlQr("url-qrcode", "Endereco do QR Code.", "url",
                                   fsim::DadosQrCode().urlQrCode);
    const QCommandLineOption urlChave("url-chave", "Endereco de consulta pela chave.", "url",
                                      fsim::DadosQrCode().urlChave);
    const QCommandLineOption now("now", "Instante fixo (ISO 8601 com fuso).", "data");
    const QCommandLineOption umaVez("uma-vez", "Uma unica varredura, depois sai.");
    const QCommandLineOption intervalo("intervalo", "Intervalo entre varreduras (ms).", "ms", "200");
    p.addOptions({envio, enviadas, erro, retorno, aguardando, formato, estado, controle, diario, cert, key, csc, idCsc,
                  urlQr, urlChave, now, umaVez, intervalo});
    p.process(app);
    QTextStream err(stderr), out(stdout);

    for (const auto &o : {envio, enviadas, erro, retorno, aguardando, estado, cert, key}) {
        if (!p.isSet(o)) {
            err << "falta --" << o.names().first() << "\n";
            return 2;
        }
    }
    for (const auto &o : {envio, enviadas, erro, retorno, aguardando}) {
        if (!QFileInfo(p.value(o)).isDir()) {
            err << "pasta inexistente: " << p.value(o) << "\n";
            return 2;
        }
    }
    fsim::Relogio relogio;
    const QString fixo = p.isSet(now) ? p.value(now) : qEnvironmentVariable("FISCAL_SIM_NOW");
    if (!relogio.fixar(fixo)) {
        err << "data invalida: " << fixo << "\n";
        return 2;
    }
    fsim::Identidade identidade;
    QString erroCert;
    if (!identidade.loadPem(p.value(cert), p.value(key), &erroCert)) {
        err << erroCert << "\n";
        return 2;
    }

    fsim::Estado est(p.value(estado));
    UniNFeSim sim({p.value(envio), p.value(enviadas), p.value(erro), p.value(retorno), p.value(aguardando)},
                  p.value(formato), est, fsim::Controle(p.value(controle)), p.value(diario), relogio, identidade,
                  {p.value(idCsc), p.value(csc), p.value(urlQr), p.value(urlChave)});
    Entregas entregas(app);
    sim.entregar = [&](const Resposta &r) { entregas.entregar(r); };

    if (p.isSet(umaVez)) {
        sim.varrer();
        entregas.sairQuandoVazio();
    } else {
        auto *timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, [&] { sim.varrer(); });
        timer->start(p.value(intervalo).toInt());
        out << "pronto\n";
        out.flush();
    }
    return app.exec();
}
