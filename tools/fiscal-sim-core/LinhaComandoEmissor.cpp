/*
 * Builds the command line of a program that polls folders, checks it and then runs the polling
 * loop. The calls go in order: the constructor declares the options, processar() parses them and
 * fills the clock, the signing identity and the trusted authorities, and executar() polls until
 * the event loop ends. The accessors read the parser directly, so they mean nothing before
 * processar() has returned true.
 */
#include "LinhaComandoEmissor.h"

#include "Entrega.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

namespace fsim {

namespace {
const char *const kObrigatorias[] = {"estado", "cert", "key", "client-ca"};
}

LinhaComandoEmissor::LinhaComandoEmissor(const QString &descricao, QList<Pasta> pastas) : m_pastas(std::move(pastas))
{
    m_parser.setApplicationDescription(descricao);
    m_parser.addHelpOption();
    // The member is read here because the parameter has already been moved from. Each folder
    // becomes an option of its own, and processar() later demands it.
    for (const Pasta &p : std::as_const(m_pastas)) m_parser.addOption({p.nome, p.descricao, "pasta"});
    m_parser.addOptions({
        {"estado", "Pasta de estado compartilhada com os outros substitutos fiscais.", "pasta"},
        {"controle", "Arquivo de controle.", "arquivo"},
        {"diario", "Diario (uma linha JSON por pedido).", "arquivo"},
        {"cert", "Certificado que assina (PEM).", "arquivo"},
        {"key", "Chave do certificado (PEM, sem senha).", "arquivo"},
        {"client-ca", "ACs confiaveis para o certificado que assina (PEM).", "arquivo"},
        {"xsd", "Pasta dos schemas: valida cada nota (225).", "pasta"},
        {"csc", "CSC do QR Code da NFC-e.", "texto"},
        {"id-csc", "Identificador do CSC.", "n", "1"},
        {"now", "Instante fixo (ISO 8601 com fuso).", "data"},
        {"uma-vez", "Uma unica varredura, depois sai."},
        {"intervalo", "Intervalo entre varreduras (ms).", "ms", "200"},
    });
}

bool LinhaComandoEmissor::processar(const QCoreApplication &app)
{
    // process() ends the program by itself on --help or an unknown option, so the checks below see
    // only a well-formed command line.
    m_parser.process(app);
    QTextStream err(stderr);
    QStringList obrigatorias;
    for (const Pasta &p : std::as_const(m_pastas)) obrigatorias << p.nome;
    for (const char *o : kObrigatorias) obrigatorias << o;
    for (const QString &o : std::as_const(obrigatorias)) {
        if (!m_parser.isSet(o)) {
            err << "falta --" << o << "\n";
            return false;
        }
    }
    for (const Pasta &p : std::as_const(m_pastas)) {
        if (!QFileInfo(valor(p.nome)).isDir()) {
            err << "pasta inexistente: " << valor(p.nome) << "\n";
            return false;
        }
    }
    // The option wins over the environment. With neither given the text is empty, which fixar()
    // accepts as the running clock.
    const QString fixo = m_parser.isSet("now") ? valor("now") : qEnvironmentVariable("FISCAL_SIM_NOW");
    if (!m_relogio.fixar(fixo)) {
        err << "data invalida: " << fixo << "\n";
        return false;
    }
    QString erroCert;
    // The || stops at the first failure, so erroCert holds the reason of the step that failed.
    if (!m_identidade.loadPem(valor("cert"), valor("key"), &erroCert) || !m_confianca.carregar(valor("client-ca"), &erroCert)) {
        err << erroCert << "\n";
        return false;
    }
    if (m_parser.isSet("xsd") && !QFileInfo::exists(valor("xsd") + "/nfe_v4.00.xsd")) {
        err << "pasta de schemas sem nfe_v4.00.xsd: " << valor("xsd") << "\n";
        return false;
    }
    return true;
}

DadosQrCode LinhaComandoEmissor::qrCode() const
{
    DadosQrCode qr;
    qr.idCsc = valor("id-csc");
    qr.csc = valor("csc");
    return qr;
}

int LinhaComandoEmissor::executar(QCoreApplication &app, const std::function<void()> &varrer,
                                  std::function<void(const Entrega &)> &entregar)
{
    AgendaQt agenda(app);
    Entregador entregas(agenda, [&app] { app.quit(); });
    // The lambda refers to the local entregas, so entregar works only while this method runs. It
    // is set before the first varrer(), which may already have answers to hand over.
    entregar = [&](const Entrega &e) { entregas.entregar(e); };
    if (m_parser.isSet("uma-vez")) {
        varrer();
        entregas.sairQuandoVazio();
    } else {
        // The first poll comes one interval after the start, so "pronto" is printed before any
        // folder has been scanned.
        auto *timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, varrer);
        timer->start(valor("intervalo").toInt());
        QTextStream out(stdout);
        out << "pronto\n";
        out.flush();
    }
    const int rc = app.exec();
    // Drops the lambda before entregas is destroyed; the caller owns entregar and would otherwise
    // keep a reference to a dead object.
    entregar = nullptr;
    return rc;
}

} // namespace fsim
