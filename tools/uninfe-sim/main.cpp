#include "UniNFeSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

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
    fsim::Entregador entregas(app);
    sim.entregar = [&](const fsim::Entrega &e) { entregas.entregar(e); };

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
