// bench_nfe_notas: the note list's generate + sign + validate beside xmlsec1 and xmllint (CMakeLists.txt).
#include "BenchServer.h"
#include "SimTestKit.h"
#include "core/Globais.h"
#include "nfe/RaizXML.h"
#include "support/TestDatabase.h"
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

using bench::median;

// Wall time of one run of an external program, including the start of its process. A failure is
// reported on stderr, but the time is still returned, so a ratio is only meaningful when no such
// message appeared.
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

// A sale's movement of 50 items like the note above, from a shop in São Paulo.
bool semear(TConexao &c)
{
    // The chain stops at the first statement that fails, and the commit is reached only when the
    // inserts before it succeeded. The 50 items come from MariaDB's sequence table seq_1_to_50.
    // Their taxes follow from 25.90: 18% = 4.66, 0.65% = 0.17 and 3% = 0.78.
    return bench::exec(c, "INSERT INTO aidfs (idAidf, AIDF, especie, serie) VALUES (1, '1', 'NFCE', 1)") &&
           bench::exec(c, "INSERT INTO nat_op (idNatOp, descricao) VALUES (1, 'VENDA DE MERCADORIA')") &&
           bench::exec(c, "INSERT INTO ncm (codNcm, pNacional, pInternacional, pEstadual, pMunicipal) VALUES ('10063021', 13.45, 15.1, 18, 0)") &&
           bench::exec(c, "INSERT INTO produtos (idProduto, nome, un, ncm, codBarras) VALUES (1, 'ARROZ TIPO 1 5KG', 'UN', '10063021', '7891234567895')") &&
           bench::exec(c, "INSERT INTO movimentacao (idMovimentacao, especie, modoMov, idAidf, serie, numNF, dtEmissao, hrEmissao,"
                          " dtMovimentacao, hrMovimentacao, tpEmissao, finNFe, idNatOp, uf, codCidade) VALUES (1, 'NFCE', 'S', 1, '1',"
                          " 1234, CURDATE(), CURTIME(), CURDATE(), CURTIME(), '1', 1, 1, 'SP', '')") &&
           bench::exec(c, "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, codCfop, qtde, valUn, subTotal,"
                          " cstICMS, orig, bcICMS, pICMS, vICMS, cstIPI, cstPIS, bcPIS, pPIS, vPIS, cstCOFINS, bcCOFINS, pCOFINS,"
                          " vCOFINS, tipo) SELECT seq, 1, seq, 1, '5102', 1, 25.9, 25.9, '000', 0, 25.9, 18, 4.66, '-1', '01', 25.9,"
                          " 0.65, 0.17, '01', 25.9, 3, 0.78, 'P' FROM seq_1_to_50") &&
           c.Commit();
}

// Replaces any earlier content. The file is flushed and closed when f goes out of scope, so the
// external programs started afterwards read it complete.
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
    QString socket;
    const QStringList args = app.arguments();
    // The bound leaves room for a value after the option, so a trailing --socket without one is
    // ignored and socket stays empty.
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--socket"))
            socket = args[++i];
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
    // Loaded once before the loops, so reading the certificate file here is not part of a sample.
    fx.SSL().CarregarCertificado();

    simtest::DadosNota dados;
    dados.mod = "65";
    QByteArray modelo = simtest::notaTemplate(dados);
    // Drops the template's signature and closes the root element again, so the note is loaded
    // unsigned.
    modelo = modelo.left(modelo.indexOf("<Signature")) + "</NFe>";
    fx.NotasFiscais().LoadFromString(QString::fromUtf8(modelo));
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    fis::TNFe &n = nota.NFe();
    n.infNFe.IDLido.clear();
    // Fills the note up to 50 copies of its first item. Count already includes the new item, so it
    // is also that item's number, and it is set after Assign has copied the first item's data.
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
        // The previous round's signature and supplement are cleared within the timed span here;
        // this is cheap beside the three steps that follow.
        n.signature.Clear();
        n.infNFeSupl = fis::TinfNFeSupl();
        nota.GerarXML();
        nota.Assinar();
        nota.Validar();
        tudo.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The signed text is copied now, because the note is generated again without a signature just
    // below. xmllint validates this copy.
    const QByteArray assinadaXml = nota.XMLOriginal();
    // The same unsigned document, with an empty signature block for xmlsec1 to fill.
    n.signature.Clear();
    // The signing loop gets this same unsigned text each time, so it measures signing alone,
    // without generating or validating.
    const QByteArray semAssinatura = nota.GerarXML();
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer t;
        t.start();
        fx.SSL().Assinar(semAssinatura, "NFe", "infNFe");
        assinar.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    QByteArray modeloAssinatura = semAssinatura;
    // The signature block goes in just before the closing tag, which makes it the last child of
    // NFe, after the signed element. Its reference uses the ID of the note as just generated, so
    // both must come from the same state of n.
    modeloAssinatura.insert(modeloAssinatura.lastIndexOf("</NFe>"),
                            MontarModeloAssinatura(n.infNFe.ID, true, QString(), dgstSHA1).toUtf8());
    // Two inputs for two tools: the first holds the empty signature block for xmlsec1 to fill, the
    // second the note already signed by the component for xmllint to validate.
    const QString entrada = dir.filePath("nfce50.xml"), assinada = dir.filePath("nfce50-assinada.xml");
    gravar(entrada, modeloAssinatura);
    gravar(assinada, assinadaXml);
    const QString xsd = simtest::pastaSchemas() + "/nfe_v4.00.xsd";
    // Without a DTD xmlsec1 does not know which attribute is an ID, so it is told that Id on
    // infNFe is one; otherwise the signature's reference could not be resolved. The key and its
    // certificate are passed as one argument joined by a comma.
    const double xmlsec = msDe("xmlsec1", {"--sign", "--privkey-pem", simtest::pki("client.key") + "," +
                                               simtest::pki("client.pem"), "--id-attr:Id",
                                               "http://www.portalfiscal.inf.br/nfe:infNFe", "--output",
                                               dir.filePath("xmlsec.xml"), entrada});
    // --noout suppresses the copy of the document, so the time goes to parsing and schema
    // validation.
    const double xmllint = msDe("xmllint", {"--noout", "--schema", xsd, assinada});
    // The same note assembled from the database first, on a server of its own unless given one.
    std::unique_ptr<bench::PrivateServer> servidor;
    // The server's holder is declared outside the block below, so a private server outlives the
    // database object that uses it.
    if (!bench::serverFor(socket, servidor))
        return 1;
    std::vector<double> montar;
    {
        TTestDatabase db(socket, {});
        // semear is tried only when the database opened. Its rows are committed before the timing
        // begins.
        if (!db.ok() || !semear(db.conexao())) {
            std::fprintf(stderr, "sem banco: %s\n", qPrintable(db.error()));
            return 1;
        }
        // The shop's data are program-wide globals, filled here before the note is assembled.
        DadosEmpresa.RazaoSocial = "MERCADO BOM PRECO LTDA";
        DadosEmpresa.CNPJ = "11222333000181";
        DadosEmpresa.IE = "110042490114";
        DadosEmpresa.CRT = 3;
        DadosEmpresa.CodCidade = "3550308";
        DadosEmpresa.Cidade = "SAO PAULO";
        DadosEmpresa.UF = "SP";
        DadosEmpresa.Logradouro = "RUA DAS FLORES";
        DadosEmpresa.Numero = "100";
        DadosEmpresa.Bairro = "CENTRO";
        DadosEmpresa.CEP = "01001000";
        TRaizXML raiz(db.conexao(), &fx);
        raiz.Produto.verProc = "MavoPDV 5.0";
        // The id of the movement that semear inserted.
        raiz.Movimentacao = 1;
        for (int i = 0; i < vezes; ++i) {
            QElapsedTimer t;
            t.start();
            raiz.Salvar();
            // Fetched again after each Salvar, so no reference into the note list is kept across a
            // call that works on that list.
            NotaFiscal &montada = fx.NotasFiscais().GetItem(0);
            montada.Assinar();
            montada.Validar();
            montar.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }

    // The component's figures are medians of 31 rounds, while xmlsec1 and xmllint ran once each.
    const double t = median(tudo), a = median(assinar), m = median(montar);
    std::printf("NFC-e de 50 itens, gerar + assinar + validar: mediana %.2f ms; xmlsec1 --sign + xmllint --schema "
                "%.2f ms; razao %.3f\n", t, xmlsec + xmllint, t / (xmlsec + xmllint));
    // m / t compares the whole path from the database with generating, signing and validating
    // alone: a limit of 1.5 lets the assembly and saving add half as much again.
    std::printf("mesma NFC-e montada do MariaDB local + gravada + assinada + validada: mediana %.2f ms; gerar + assinar + "
                "validar %.2f ms; razao %.3f (meta <= 1.500)\n", m, t, m / t);
    // A ratio of 0.2 means signing in the process takes a fifth of one xmlsec1 run, whose time
    // includes starting the program and reading its files.
    std::printf("assinatura: mediana %.2f ms; xmlsec1 --sign %.2f ms; razao %.3f (meta <= 0.200)\n", a, xmlsec, a / xmlsec);
    return 0;
}
