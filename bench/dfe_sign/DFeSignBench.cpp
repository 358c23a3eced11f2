// bench_dfe_sign: the signer's and the validator's medians beside xmlsec1 and xmllint (CMakeLists.txt).
#include "SimTestKit.h"
#include "nfe/dfe/DFeSSL.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Works on its own copy, so the caller's series keeps its order. With 51 values it returns the
// 26th after sorting; an empty series gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The stand-ins' note with its one item repeated as items 1 to 100, totals left as they are
// (the schema checks the layout, not the sums).
QByteArray nota100()
{
    // Cuts out the text from the opening tag of item 1 through its closing tag; the 6 is the
    // length of "</det>". The template must contain that exact opening tag, or the positions mean
    // nothing.
    QByteArray nota = simtest::notaTemplate({});
    const int de = nota.indexOf("<det nItem=\"1\">");
    const int ate = nota.indexOf("</det>") + 6;
    const QByteArray item = nota.mid(de, ate - de);
    QByteArray itens;
    // Each pass renumbers a fresh copy, because the search text nItem="1" exists only in the
    // untouched item.
    for (int i = 1; i <= 100; ++i)
        itens += QByteArray(item).replace("nItem=\"1\"", "nItem=\"" + QByteArray::number(i) + "\"");
    nota.replace(de, ate - de, itens);
    return nota;
}

// Times one whole run of an outside program, including the start of its process. A non-zero exit
// code is reported, but the time is still returned.
double msDe(const QString &programa, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    const simtest::Saida s = simtest::executar(programa, args);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (s.rc != 0)
        std::fprintf(stderr, "%s falhou: %s\n", qPrintable(programa), s.err.constData());
    return ms;
}

} // namespace

// Signs the same note 51 times, validates the last signed result 51 times, then runs each outside
// tool once on files with the same content.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray nota = nota100();
    const QString entrada = dir.filePath("nota100.xml");
    {
        // The inner block closes the file, so its contents are on disk before xmlsec1 opens it;
        // the signed note below is written the same way.
        QFile f(entrada);
        f.open(QIODevice::WriteOnly);
        f.write(nota);
    }
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setSSLXmlSignLib(xsLibXml2);
    ssl.setArquivoPFX(simtest::pki("client.p12"));
    ssl.setSenha("1234");
    // The certificate is loaded once before the loops, so the signing times do not include it,
    // while xmlsec1 is handed its key files within its single timed run.
    ssl.CarregarCertificado();

    const int n = 51;
    std::vector<double> assinar, validar;
    QByteArray assinada;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        // Each pass signs the original note rather than the previous result, so signatures do not
        // pile up.
        assinada = ssl.Assinar(nota, "NFe", "infNFe");
        assinar.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const QString assinadaArq = dir.filePath("assinada.xml");
    {
        QFile f(assinadaArq);
        f.open(QIODevice::WriteOnly);
        f.write(assinada);
    }
    const QString xsd = simtest::pastaSchemas() + "/nfe_v4.00.xsd";
    QString msg;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        if (!ssl.Validar(assinada, xsd, msg))
            std::fprintf(stderr, "nota invalida: %s\n", qPrintable(msg));
        validar.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The key and its certificate are passed as one comma-separated argument. The id-attr option
    // tells xmlsec1 that Id on infNFe is an identifier, which it needs to find the element a
    // signature refers to.
    const double xmlsec = msDe("xmlsec1", {"--sign", "--privkey-pem", simtest::pki("client.key") + "," +
                                               simtest::pki("client.pem"), "--id-attr:Id", "infNFe", "--output",
                                               dir.filePath("xmlsec.xml"), entrada});
    const double xmllint = msDe("xmllint", {"--noout", "--schema", xsd, assinadaArq});

    const double a = median(assinar), v = median(validar);
    std::printf("assinatura de nota de 100 itens: mediana %.2f ms; xmlsec1 --sign %.2f ms; razao %.3f (meta <= 0.200)\n",
                a, xmlsec, a / xmlsec);
    std::printf("validacao com o schema: mediana %.2f ms; xmllint --schema %.2f ms; razao %.3f (meta <= 1.500)\n", v,
                xmllint, v / xmllint);
    return 0;
}
