#include "FxMonitorSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Substituto do monitor de arquivos de comando (comandos, respostas, troca, enviadas)");
    p.addHelpOption();
    const QCommandLineOption comandos("comandos", "Pasta dos arquivos de comando.", "pasta");
    const QCommandLineOption respostas("respostas", "Pasta das respostas.", "pasta");
    const QCommandLineOption troca("troca", "Pasta de troca dos XML.", "pasta");
    const QCommandLineOption enviadas("enviadas", "Pasta dos documentos enviados.", "pasta");
    const QCommandLineOption estado("estado", "Pasta de estado compartilhada com os outros substitutos fiscais.", "pasta");
    const QCommandLineOption controle("controle", "Arquivo de controle.", "arquivo");
    const QCommandLineOption diario("diario", "Diario (uma linha JSON por comando).", "arquivo");
    const QCommandLineOption cert("cert", "Certificado que assina (PEM).", "arquivo");
    const QCommandLineOption key("key", "Chave do certificado (PEM, sem senha).", "arquivo");
    const QCommandLineOption csc("csc", "CSC do QR Code da NFC-e.", "texto");
    const QCommandLineOption idCsc("id-csc", "Identificador do CSC.", "n", "1");
    const QCommandLineOption dfe("dfe", "Documentos da distribuicao (uma subpasta por CNPJ/CPF).", "pasta");
    const QCommandLineOption uf("uf", "Codigo da UF da empresa.", "n", "35");
    const QCommandLineOption ambiente("ambiente", "Ambiente (1 producao, 2 homologacao).", "n", "2");
    const QCommandLineOption now("now", "Instante fixo (ISO 8601 com fuso).", "data");
    const QCommandLineOption umaVez("uma-vez", "Uma unica varredura, depois sai.");
    const QCommandLineOption intervalo("intervalo", "Intervalo entre varreduras (ms).", "ms", "200");
    p.addOptions({comandos, respostas, troca, enviadas, estado, controle, diario, cert, key, csc, idCsc, dfe, uf,
                  ambiente, now, umaVez, intervalo});
    p.process(app);
    QTextStream err(stderr), out(stdout);

    for (const auto &o : {comandos, respostas, troca, enviadas, estado, cert, key}) {
        if (!p.isSet(o)) {
            err << "falta --" << o.names().first() << "\n";
            return 2;
        }
    }
    for (const auto &o : {comandos, respostas, troca, enviadas}) {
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
    fsim::DadosQrCode qr;
    qr.idCsc = p.value(idCsc);
    qr.csc = p.value(csc);

    fsim::Estado est(p.value(estado));
    FxMonitorSim sim({p.value(comandos), p.value(respostas), p.value(troca), p.value(enviadas)}, est,
                     fsim::Controle(p.value(controle)), relogio, identidade, qr,
                     {p.value(diario), p.value(dfe), p.value(uf).toInt(), p.value(ambiente)});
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
