// bench_nfe_notas: the note list's generate + sign + validate beside xmlsec1 and xmllint (CMakeLists.txt).
#include "SimTestKit.h"
#include "fiscal_xml/Signature.h"
#include "nfe/FxNFe.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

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

void gravar(const QString &arquivo, const QByteArray &dados)
{
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly))
        f.write(dados);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TFxNFe fx;
    TConfiguracoesNFe &c = fx.Configuracoes();
    c.Arquivos().setIniServicos(dir.filePath("sem-arquivo.ini"));
    c.Arquivos().setPathSchemas(simtest::pastaSchemas());
    c.Arquivos().Salvar = false;
    c.Geral().setModeloDF(moNFCe);
    c.Geral().setIdCSC("1");
    c.Geral().setCSC("CSC0123456789ABCDEF");
    c.Geral().setSSLLib(libOpenSSL);
    fx.SSL().setArquivoPFX(simtest::pki("client.p12"));
    fx.SSL().setSenha("1234");
    fx.SSL().CarregarCertificado();

    simtest::DadosNota dados;
    dados.mod = "65";
    QByteArray modelo = simtest::notaTemplate(dados);
    modelo = modelo.left(modelo.indexOf("<Signature")) + "</NFe>";
    fx.NotasFiscais().LoadFromString(QString::fromUtf8(modelo));
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    fis::TNFe &n = nota.NFe();
    n.infNFe.IDLido.clear();
    while (n.Det.Count() < 50) {
        fis::TDetCollectionItem *item = n.Det.New();
        item->Assign(n.Det[0]);
        item->Prod.nItem = n.Det.Count();
    }

    const int vezes = 31;
    std::vector<double> tudo, assinar;
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer t;
        t.start();
        n.signature.Clear();
        n.infNFeSupl = fis::TinfNFeSupl();
        nota.GerarXML();
        nota.Assinar();
        nota.Validar();
        tudo.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const QByteArray assinadaXml = nota.XMLOriginal();
    // The same unsigned document, with an empty signature block for xmlsec1 to fill.
    n.signature.Clear();
    const QByteArray semAssinatura = nota.GerarXML();
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer t;
        t.start();
        fx.SSL().Assinar(semAssinatura, "NFe", "infNFe");
        assinar.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    QByteArray modeloAssinatura = semAssinatura;
    modeloAssinatura.insert(modeloAssinatura.lastIndexOf("</NFe>"),
                            MontarModeloAssinatura(n.infNFe.ID, true, QString(), dgstSHA1).toUtf8());
    const QString entrada = dir.filePath("nfce50.xml"), assinada = dir.filePath("nfce50-assinada.xml");
    gravar(entrada, modeloAssinatura);
    gravar(assinada, assinadaXml);
    const QString xsd = simtest::pastaSchemas() + "/nfe_v4.00.xsd";
    const double xmlsec = msDe("xmlsec1", {"--sign", "--privkey-pem", simtest::pki("client.key") + "," +
                                               simtest::pki("client.pem"), "--id-attr:Id",
                                               "http://www.portalfiscal.inf.br/nfe:infNFe", "--output",
                                               dir.filePath("xmlsec.xml"), entrada});
    const double xmllint = msDe("xmllint", {"--noout", "--schema", xsd, assinada});
    const double t = median(tudo), a = median(assinar);
    std::printf("NFC-e de 50 itens, gerar + assinar + validar: mediana %.2f ms; xmlsec1 --sign + xmllint --schema "
                "%.2f ms; razao %.3f\n", t, xmlsec + xmllint, t / (xmlsec + xmllint));
    std::printf("assinatura: mediana %.2f ms; xmlsec1 --sign %.2f ms; razao %.3f (meta <= 0.200)\n", a, xmlsec, a / xmlsec);
    return 0;
}
