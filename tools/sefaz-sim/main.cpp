/*
 * Starts the simulator: reads the options, loads the TLS material, fixes the clock, builds the
 * shared state and one SefazSim, and serves it on one or two loopback addresses. Both servers use
 * the same SefazSim, so what is sent to one address is known at the other. The address table and
 * the PORT line come after listening, because only then are the real ports known. Bad options or
 * input files end the program with 2, a failure to listen or to write the table with 1.
 */
#include "IniServicos.h"
#include "Servicos.h"
#include "Servidor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QTextStream>

namespace {

// An unreadable file, or one with no PEM certificate, gives an empty list, which main turns into
// an error. A file may hold several certificates, as a chain or a set of authorities does.
QList<QSslCertificate> certificados(const QString &arquivo)
{
    return QSslCertificate::fromPath(arquivo, QSsl::Pem);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Substituto local da SEFAZ (NF-e 4.00 / NFC-e 3.10) em HTTPS com certificado do cliente");
    p.addHelpOption();
    const QCommandLineOption cert("cert", "Certificado TLS do servidor (PEM).", "arquivo");
    const QCommandLineOption key("key", "Chave do certificado do servidor (PEM).", "arquivo");
    const QCommandLineOption cas("client-ca", "ACs confiaveis para o certificado do cliente e o que assina (PEM).", "arquivo");
    const QCommandLineOption port("port", "Porta (0 escolhe uma livre).", "n", "0");
    const QCommandLineOption second("also-127-0-0-2", "Tambem escuta em 127.0.0.2 (a SEFAZ virtual do RS).");
    const QCommandLineOption state("state", "Pasta de estado compartilhada.", "pasta");
    const QCommandLineOption control("control", "Arquivo de controle.", "arquivo");
    const QCommandLineOption journal("journal", "Diario (uma linha JSON por requisicao).", "arquivo");
    const QCommandLineOption xsd("xsd", "Pasta dos schemas: valida as mensagens e cada nota.", "pasta");
    const QCommandLineOption dfe("dfe", "Pasta dos documentos da distribuicao (uma subpasta por CNPJ/CPF).", "pasta");
    const QCommandLineOption now("now", "Instante fixo (ISO 8601 com fuso).", "data");
    const QCommandLineOption csc("csc", "CSC da loja: confere o hash do QR Code de cada NFC-e (464).", "texto");
    const QCommandLineOption ini("write-ini", "Escreve a tabela de enderecos apontando para este servidor.", "arquivo");
    p.addOptions({cert, key, cas, port, second, state, control, journal, xsd, dfe, now, csc, ini});
    p.process(app);
    QTextStream err(stderr), out(stdout);

    // Without these four the program cannot start; the other options have a default or are
    // optional.
    for (const auto &o : {cert, key, cas, state})
        if (!p.isSet(o)) {
            err << "falta --" << o.names().first() << "\n";
            return 2;
        }
    QFile kf(p.value(key));
    if (!kf.open(QIODevice::ReadOnly)) {
        err << "chave ilegivel: " << p.value(key) << "\n";
        return 2;
    }
    // The key is read as RSA in PEM form only. A key of another kind comes out null and is caught
    // by the check below.
    const QSslKey chave(&kf, QSsl::Rsa, QSsl::Pem);
    const QList<QSslCertificate> proprio = certificados(p.value(cert));
    const QList<QSslCertificate> confiaveis = certificados(p.value(cas));
    if (chave.isNull() || proprio.isEmpty() || confiaveis.isEmpty()) {
        err << "certificado, chave ou ACs invalidos\n";
        return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(proprio);
    tls.setPrivateKey(chave);
    tls.setCaCertificates(confiaveis);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // TLS 1.2, as the authorities serve it: there a missing or untrusted client certificate fails
    // the handshake itself (in 1.3 the client would only see the connection closed afterwards).
    tls.setProtocol(QSsl::TlsV1_2);
    tls.setMissingCertificateIsFatal(true);

    fsim::Relogio relogio;
    // The option wins over the environment variable. The clock must be fixed before SefazSim is
    // built, which takes its Relogio by value.
    const QString fixo = p.isSet(now) ? p.value(now) : qEnvironmentVariable("FISCAL_SIM_NOW");
    if (!relogio.fixar(fixo)) {
        err << "data invalida: " << fixo << "\n";
        return 2;
    }
    // One known file stands for the whole folder, so a wrong path is reported at startup and not
    // at the first message.
    if (p.isSet(xsd) && !QFile::exists(p.value(xsd) + "/nfe_v4.00.xsd")) {
        err << "pasta de schemas sem nfe_v4.00.xsd: " << p.value(xsd) << "\n";
        return 2;
    }
    fsim::Confianca confianca;
    QString erroCas;
    if (!confianca.carregar(p.value(cas), &erroCas)) {
        err << erroCas << "\n";
        return 2;
    }
    // SefazSim keeps references to estado and confianca, and the servers one to sim. The order of
    // declaration matters: locals are destroyed in reverse, so each outlives its users.
    fsim::Estado estado(p.value(state));
    SefazSim sim(estado, confianca, fsim::Controle(p.value(control)), fsim::Diario(p.value(journal)), relogio, p.value(xsd),
                 p.value(dfe));
    sim.setCsc(p.value(csc));

    Servidor s1(sim, tls);
    if (!s1.listen(QHostAddress("127.0.0.1"), quint16(p.value(port).toUInt()))) {
        err << "nao escutou em 127.0.0.1: " << s1.errorString() << "\n";
        return 1;
    }
    Servidor s2(sim, tls);
    // Without the second address, both base addresses in the table point to the first server.
    QString base2 = QString("https://127.0.0.1:%1").arg(s1.serverPort());
    if (p.isSet(second)) {
        if (!s2.listen(QHostAddress("127.0.0.2"), s1.serverPort()) && !s2.listen(QHostAddress("127.0.0.2"), 0)) {
            err << "nao escutou em 127.0.0.2: " << s2.errorString() << "\n";
            return 1;
        }
        base2 = QString("https://127.0.0.2:%1").arg(s2.serverPort());
    }
    if (p.isSet(ini) && !escreverIni(p.value(ini), QString("https://127.0.0.1:%1").arg(s1.serverPort()), base2)) {
        err << "nao gravou " << p.value(ini) << "\n";
        return 1;
    }
    out << "PORT " << s1.serverPort();
    if (p.isSet(second)) out << " PORT2 " << s2.serverPort();
    out << "\n";
    // Without the flush the line could stay in the stream's buffer while exec runs, and a process
    // waiting to read the port would hang.
    out.flush();
    return app.exec();
}
