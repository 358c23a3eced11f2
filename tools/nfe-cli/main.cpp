// nfe-cli CONFIG.ini COMMAND ...: the DF-e library from the console (README.md).
#include "core/ClassErrors.h"
#include "nfe/dfe/DFeSSL.h"
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTextStream>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int uso()
{
    err() << "uso: nfe-cli CONFIG.ini cert\n"
             "     nfe-cli CONFIG.ini post URL ARQUIVO [SOAPACTION]\n"
             "A senha do certificado (ou PIN) vem da variavel NFE_CLI_SENHA.\n";
    return 2;
}

TSSLType tipoTLS(const QString &nome)
{
    for (int t = LT_all; t <= LT_SSHv2; ++t)
        if (NomeSSLType(TSSLType(t)) == nome)
            return TSSLType(t);
    return LT_all;
}

void configurar(TDFeSSL &ssl, const QString &ini)
{
    if (!QFile::exists(ini))
        throw EMavoError("Arquivo de configuração não encontrado: " + ini);
    QSettings cfg(ini, QSettings::IniFormat);
    ssl.setSSLCryptLib(cfg.value("Certificado/NumeroSerie").toString().isEmpty() ? cryOpenSSL : cryWinCrypt);
    ssl.setSSLHttpLib(httpOpenSSL);
    ssl.setModuloPKCS11(cfg.value("Certificado/ModuloPKCS11").toString());
    ssl.setArquivoPFX(cfg.value("Certificado/ArquivoPFX").toString());
    ssl.setNumeroSerie(cfg.value("Certificado/NumeroSerie").toString());
    ssl.setArquivoCAs(cfg.value("Certificado/ArquivoCAs").toString());
    ssl.setSenha(qgetenv("NFE_CLI_SENHA"));
    ssl.setTimeOut(cfg.value("WebServices/TimeOut", 5000).toInt());
    ssl.setSSLType(tipoTLS(cfg.value("WebServices/SSLType", "LT_all").toString()));
}

QString tipo(TSSLTipoCertificado t)
{
    return t == tpcA1 ? "A1" : t == tpcA3 ? "A3" : "Desconhecido";
}

int cert(TDFeSSL &ssl)
{
    ssl.CarregarCertificado();
    const TDadosCertificado &d = ssl.DadosCertificado();
    out() << "NumeroSerie=" << d.NumeroSerie << "\n"
          << "ThumbPrint=" << d.ThumbPrint << "\n"
          << "SubjectName=" << d.SubjectName() << "\n"
          << "RazaoSocial=" << d.RazaoSocial << "\n"
          << "CNPJ=" << d.CNPJ << "\n"
          << "IssuerName=" << d.IssuerName() << "\n"
          << "Certificadora=" << d.Certificadora << "\n"
          << "DataVenc=" << d.DataVenc.toString(Qt::ISODate) << "\n"
          << "Tipo=" << tipo(d.Tipo) << "\n";
    return 0;
}

int post(TDFeSSL &ssl, const QStringList &args)
{
    if (args.size() < 2)
        return uso();
    QFile f(args[1]);
    if (!f.open(QIODevice::ReadOnly))
        throw EMavoError("Arquivo não pôde ser lido: " + args[1]);
    const QByteArray corpo = f.readAll();
    QByteArray resp;
    try {
        resp = ssl.Enviar(corpo, args[0], args.value(2));
    } catch (const EMavoError &) {
        out() << "HTTP " << ssl.HTTPResultCode() << "\n";
        throw;
    }
    out() << "HTTP " << ssl.HTTPResultCode() << "\n";
    out().flush();
    QFile saida;
    saida.open(stdout, QIODevice::WriteOnly);
    saida.write(resp);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return uso();
    const QString ini = args.takeFirst();
    const QString comando = args.takeFirst();
    try {
        TDFeSSL ssl;
        configurar(ssl, ini);
        if (comando == "cert")
            return cert(ssl);
        if (comando == "post")
            return post(ssl, args);
        return uso();
    } catch (const EMavoError &e) {
        out().flush();
        err() << e.message() << "\n";
        return 1;
    }
}
