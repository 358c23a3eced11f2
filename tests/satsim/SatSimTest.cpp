// The simulated SAT device through its library, as the program's device models will call it.
#include "support/SatSimBiblioteca.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr const char *kCodigo = "codigo-ativacao";
// The tests use these values for activation, for the association and inside the sale XML alike. A
// sale therefore matches the associated pair unless a test passes another CNPJ or signature to
// venda().
constexpr const char *kEmitente = "11222333000181";
constexpr const char *kSoftwareHouse = "16716114000146";
constexpr const char *kSignAC = "c2lnbkFDIGRvIHRlc3Rl";

struct TSaida {
    int codigo = -1;
    QByteArray saida, erro;
};

// Runs an external program to its end, giving it entrada as standard input, and collects the exit
// code with both output streams. A crash is reported as -1, so it can't pass for the 0 that the
// callers expect.
TSaida rodar(const QString &programa, const QStringList &args, const QByteArray &entrada = QByteArray())
{
    QProcess p;
    p.start(programa, args);
    p.write(entrada);
    // Closing the channel gives the child end of file, so a program that reads standard input
    // doesn't keep waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Sale data of the shape the program sends: one item per (quantity, unit price, rule) and the payments.
struct TItemVenda {
    // The numbers stay text and go into the XML exactly as written, so a test controls the decimal
    // places the device has to work with, as in 5.799.
    const char *qCom, *vUnCom, *indRegra;
};
// Joins the document by plain concatenation, with no escaping, so the arguments must already be
// valid XML text. An empty itens gives a document without det elements, which the "no item" case
// relies on. extraTotal is inserted as the first child of total, the place for a subtotal
// discount.
QByteArray venda(const std::vector<TItemVenda> &itens, const std::vector<const char *> &pagamentos,
                 const char *cnpjSH = kSoftwareHouse, const char *signAC = kSignAC, const char *extraTotal = "")
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\"><ide><CNPJ>";
    x += cnpjSH;
    x += "</CNPJ><signAC>";
    x += signAC;
    x += "</signAC><numeroCaixa>001</numeroCaixa></ide><emit><CNPJ>";
    x += kEmitente;
    x += "</CNPJ><IE>111111111111</IE><indRatISSQN>N</indRatISSQN></emit><dest><CPF>11144477735</CPF></dest>";
    int n = 0;
    for (const TItemVenda &i : itens) {
        // The pre-increment makes items count from 1, and the same number serves as nItem and as
        // product code.
        const QByteArray num = QByteArray::number(++n);
        x += "<det nItem=\"" + num + "\"><prod><cProd>" + num
             + "</cProd><xProd>Pão de queijo</xProd><CFOP>5102</CFOP><uCom>UN</uCom><qCom>" + i.qCom
             + "</qCom><vUnCom>" + i.vUnCom + "</vUnCom><indRegra>" + i.indRegra
             + "</indRegra></prod><imposto><ICMS><ICMSSN102><Orig>0</Orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"
               "<PIS><PISSN><CST>49</CST></PISSN></PIS><COFINS><COFINSSN><CST>49</CST></COFINSSN></COFINS>"
               "</imposto></det>";
    }
    // Wrapping the literal in QByteArray makes + join text; two plain char pointers can't be
    // added.
    x += QByteArray("<total>") + extraTotal + "<vCFeLei12741>0.00</vCFeLei12741></total><pgto>";
    for (const char *p : pagamentos)
        x += QByteArray("<MP><cMP>01</cMP><vMP>") + p + "</vMP></MP>";
    x += "</pgto></infCFe></CFe>";
    return x;
}

// The total is 2 × 1.50 = 3.00 and the payment 5.00, so it passes the check that payments cover
// the total.
QByteArray vendaSimples() { return venda({{"2.0000", "1.50", "A"}}, {"5.00"}); }

// The reply code is the second field, as in "21|08000|...". A lost or cut reply with fewer than
// two fields gives an empty text, so the comparison fails instead of reading past the list.
QByteArray codigoDe(const QByteArray &r) { const auto c = camposSat(r); return c.size() > 1 ? c[1] : QByteArray(); }

// Computes the check digit independently of the device. Weights run 2 to 9 from the rightmost
// digit and start again at 2; a remainder of 0 or 1 gives 0. For "35" the sum is 5×2 + 3×3 = 19,
// the remainder 8 and the digit 3. The input must hold digits only.
int digitoMod11(const QByteArray &d43)
{
    int soma = 0, peso = 2;
    for (int i = d43.size() - 1; i >= 0; --i) {
        soma += (d43[i] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

class SatSimTest : public ::testing::Test {
protected:
    // Declared before sat, so it is constructed before the library object and destroyed after it.
    TSatSimPasta pasta;
    TSatSimBiblioteca sat{QStringLiteral(SATSIM_LIB)};

    // Brings a new device to the state in which it accepts sales. It uses session numbers 1 and 2,
    // so the tests go on with higher ones.
    void ativarEAssociar()
    {
        ASSERT_EQ(codigoDe(sat.AtivarSAT(1, 1, kCodigo, kEmitente, 35)), "04000");
        // Both 14-digit CNPJs travel as one 28-character string without a separator. The variable
        // keeps the bytes alive while the library reads the pointer.
        const QByteArray cnpjs = QByteArray(kEmitente) + kSoftwareHouse;
        ASSERT_EQ(codigoDe(sat.AssociarAssinatura(2, kCodigo, cnpjs.constData(), kSignAC)), "13000");
    }
    // Trimming removes the final line break, so last() is the newest entry and not an empty one.
    // An empty journal still gives a list with one empty element, so its size is meaningful only
    // when compared with another reading.
    QList<QByteArray> journal() const { return pasta.ler("journal.txt").trimmed().split('\n'); }
};

TEST_F(SatSimTest, SaleIssuesASignedCFeWithAValidKeyAndComputedValues)
{
    ativarEAssociar();
    // One item per rule: the first product has exactly two decimals, while the second has four and
    // shows the truncation. The discount goes into total so that the device must spread it over
    // the items.
    const QByteArray r = sat.EnviarDadosVenda(10, kCodigo, venda({{"3.0000", "3.33", "A"}, {"10.5000", "5.799", "T"}},
                                                                  {"50.00", "30.00"}, kSoftwareHouse, kSignAC,
                                                                  "<DescAcrEntr><vDescSubtot>1.00</vDescSubtot></DescAcrEntr>"));
    const QList<QByteArray> c = camposSat(r);
    // An accepted sale answers with 12 fields and a refused one with 6, so the size is asserted
    // before the higher indexes are read.
    ASSERT_EQ(c.size(), 12) << r.constData();
    EXPECT_EQ(c[0], "10");
    EXPECT_EQ(c[1], "06000");
    EXPECT_EQ(c[2], "0000");
    EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(QString::fromLatin1(c[7])).hasMatch());
    ASSERT_TRUE(c[8].startsWith("CFe"));
    const QByteArray chave = c[8].mid(3);
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.right(1).toInt(), digitoMod11(chave.left(43)));
    // Fixed positions inside the 44-digit key: the 35 given at activation, the issuer's CNPJ from
    // position 6, the model 59 from 20 and the document number from 31, padded with zeros to six
    // digits.
    EXPECT_EQ(chave.mid(0, 2), "35");
    EXPECT_EQ(chave.mid(6, 14), kEmitente);
    EXPECT_EQ(chave.mid(20, 2), "59");
    EXPECT_EQ(chave.mid(31, 6), "000001");
    // 3 × 3.33 = 9.99; 10.5 × 5.799 = 60.8895 truncated to 60.88; less the 1.00 subtotal discount
    EXPECT_EQ(c[9], "69.87");
    EXPECT_EQ(c[10], "11144477735");
    EXPECT_EQ(c[11].size(), 344);

    const QByteArray xml = QByteArray::fromBase64(c[6]);
    EXPECT_TRUE(xml.contains("<xNome>Mercadinho São João</xNome>"));
    EXPECT_TRUE(xml.contains("<vProd>60.88</vProd>"));
    EXPECT_TRUE(xml.contains("<vRatDesc>0.14</vRatDesc>"));   // 9.99 / 70.87 of the discount
    // The payments add up to 80.00; less the 69.87 charged, the change is 10.13.
    EXPECT_TRUE(xml.contains("<vTroco>10.13</vTroco>"));
    EXPECT_TRUE(xml.contains("Id=\"CFe" + chave + "\""));
    TestEnv::keepDocument("satsim", "cfe-venda.xml", xml);
    const QString arq = pasta.arquivo("venda-assinada.xml");
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    // Closing flushes the document to disk before xmllint and xmlsec1 open it by path.
    f.close();
    const TSaida lint = rodar(MAVOPDV_XMLLINT, {"--noout", arq});
    EXPECT_EQ(lint.codigo, 0) << lint.erro.constData();
    // The document has no DTD to declare Id as an ID attribute, so xmlsec1 must be told with
    // --id-attr; otherwise the signature's reference to infCFe can't be resolved.
    const TSaida v = rodar(MAVOPDV_XMLSEC1, {"--verify", "--pubkey-cert-pem", pasta.arquivo("cert.pem"),
                                             "--id-attr:Id", "infCFe", arq});
    EXPECT_EQ(v.codigo, 0) << v.erro.constData();
    // the filed copy carries the declaration and the same document
    EXPECT_EQ(pasta.ler("cfe/" + QString::fromLatin1(chave) + ".xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
}

// The steps build on each other, so their order is part of the test: each call finds the state
// that the earlier ones left, and the refusals are checked before or after the call that changes
// their outcome.
TEST_F(SatSimTest, DeviceRunsItsLifecycleFromActivationToCodeChange)
{
    EXPECT_EQ(codigoDe(sat.ConsultarSAT(1)), "08000");
    EXPECT_EQ(codigoDe(sat.ConsultarStatusOperacional(2, kCodigo)), "10002");
    EXPECT_EQ(codigoDe(sat.AtivarSAT(3, 1, kCodigo, kEmitente, 35)), "04000");
    EXPECT_EQ(codigoDe(sat.AtivarSAT(4, 1, kCodigo, kEmitente, 35)), "04003");
    EXPECT_EQ(codigoDe(sat.AssociarAssinatura(5, kCodigo, "123", kSignAC)), "13004");
    const QByteArray cnpjs = QByteArray(kEmitente) + kSoftwareHouse;
    EXPECT_EQ(codigoDe(sat.AssociarAssinatura(6, kCodigo, cnpjs.constData(), kSignAC)), "13000");
    EXPECT_EQ(codigoDe(sat.ComunicarCertificadoICPBRASIL(7, kCodigo, "-----BEGIN CERTIFICATE-----")), "05000");
    // The text is stored as received; the device doesn't need a complete certificate to answer
    // 05000.
    EXPECT_EQ(pasta.ler("certificado.txt"), "-----BEGIN CERTIFICATE-----");
    const char *rede = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><tipoInter>ETHE</tipoInter>"
                       "<tipoLan>IPFIX</tipoLan><lanIP>10.1.2.3</lanIP><proxy>0</proxy></config>";
    EXPECT_EQ(codigoDe(sat.ConfigurarInterfaceDeRede(8, kCodigo, rede)), "12000");
    EXPECT_EQ(codigoDe(sat.ConfigurarInterfaceDeRede(9, kCodigo, "<outro/>")), "12003");

    const QByteArray vendida = sat.EnviarDadosVenda(10, kCodigo, vendaSimples().constData());
    ASSERT_EQ(codigoDe(vendida), "06000");
    // Field 8 keeps its "CFe" prefix here because the cancellation takes the key in that form,
    // both as an argument and in chCanc.
    const QByteArray chave = camposSat(vendida)[8];
    // A query for an earlier session returns that session's reply byte for byte, including its
    // original session number 10 and not the query's 11.
    EXPECT_EQ(sat.ConsultarNumeroSessao(11, kCodigo, 10), vendida);
    EXPECT_EQ(codigoDe(sat.ConsultarNumeroSessao(12, kCodigo, 4242)), "11003");

    const QByteArray pedido = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe chCanc=\"" + chave
                              + "\"><ide><CNPJ>" + kSoftwareHouse + "</CNPJ><signAC>" + kSignAC
                              + "</signAC><numeroCaixa>001</numeroCaixa></ide><emit/><dest/><total/></infCFe></CFeCanc>";
    const QByteArray cancelada = sat.CancelarUltimaVenda(13, kCodigo, chave.constData(), pedido.constData());
    const QList<QByteArray> cc = camposSat(cancelada);
    ASSERT_EQ(codigoDe(cancelada), "07000") << cancelada.constData();
    ASSERT_EQ(cc.size(), 12);
    const QByteArray canc = QByteArray::fromBase64(cc[6]);
    EXPECT_TRUE(canc.startsWith("<CFeCanc>"));
    EXPECT_TRUE(canc.contains("chCanc=\"" + chave + "\""));
    // The cancellation is a document of its own and takes the next number, 000002, after the
    // sale's 000001.
    EXPECT_TRUE(canc.contains("<nCFe>000002</nCFe>"));
    TestEnv::keepDocument("satsim", "cfe-cancelamento.xml", canc);
    EXPECT_EQ(codigoDe(sat.CancelarUltimaVenda(14, kCodigo, chave.constData(), pedido.constData())), "07002");

    // The status reply reflects the earlier steps: fields 6 and 7 repeat the network setup, field
    // 20 still holds the sale's key, without the prefix, after its cancellation, and field 27 is
    // the lock state, which goes from 0 to 2 once BloquearSAT has run.
    const QList<QByteArray> st = camposSat(sat.ConsultarStatusOperacional(15, kCodigo));
    ASSERT_EQ(st.size(), 28);
    EXPECT_EQ(st[1], "10000");
    EXPECT_EQ(st[5], "900123456");
    EXPECT_EQ(st[6], "IPFIX");
    EXPECT_EQ(st[7], "10.1.2.3");
    EXPECT_EQ(st[13], "CONECTADO");
    EXPECT_EQ(st[14], "ALTO");
    EXPECT_EQ(st[20], chave.mid(3));
    EXPECT_EQ(st[27], "0");

    EXPECT_EQ(codigoDe(sat.BloquearSAT(16, kCodigo)), "16000");
    EXPECT_EQ(camposSat(sat.ConsultarStatusOperacional(17, kCodigo))[27], "2");
    // A locked device refuses the very sale that it accepted earlier in this test, which ties
    // 06006 to the lock and not to the data.
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(18, kCodigo, vendaSimples().constData())), "06006");
    EXPECT_EQ(codigoDe(sat.DesbloquearSAT(19, kCodigo)), "17000");
    EXPECT_EQ(codigoDe(sat.DesbloquearSAT(20, kCodigo)), "17003");
    EXPECT_EQ(codigoDe(sat.AtualizarSoftwareSAT(21, kCodigo)), "14000");
    const QList<QByteArray> teste = camposSat(sat.TesteFimAFim(23, kCodigo, vendaSimples().constData()));
    ASSERT_EQ(teste.size(), 9);
    EXPECT_EQ(teste[1], "09000");
    // The end-to-end test returns a document numbered 000000 instead of one from the running
    // sequence.
    EXPECT_TRUE(QByteArray::fromBase64(teste[5]).contains("<nCFe>000000</nCFe>"));

    const QList<QByteArray> lg = camposSat(sat.ExtrairLogs(22, kCodigo));
    ASSERT_EQ(lg.size(), 6);
    EXPECT_EQ(lg[1], "15000");
    const QByteArray log = QByteArray::fromBase64(lg[5]);
    EXPECT_TRUE(log.contains("SAT ativado para o CNPJ 11222333000181"));
    EXPECT_TRUE(log.contains("SAT bloqueado pelo contribuinte"));
}

TEST_F(SatSimTest, ActivationCodeChangeChecksTheCodeItsOptionNames)
{
    ativarEAssociar();
    // The rows run in order against one device. The four refusals leave the code as it was, so the
    // fifth row can still use it; the last row then replaces "novo-1" through the emergency code.
    // Option 1 checks the activation code and option 2 the emergency code, which is why kCodigo
    // fails with option 2.
    struct Caso {
        const char *nome, *codigo;
        int opcao;
        const char *novo, *conf, *esperado;
    } casos[] = {
        {"wrong activation code", "errado", 1, "novo-1", "novo-1", "18001"},
        {"wrong emergency code", kCodigo, 2, "novo-1", "novo-1", "18002"},
        {"unknown option", kCodigo, 3, "novo-1", "novo-1", "18003"},
        {"confirmation differs", kCodigo, 1, "novo-1", "novo-2", "18004"},
        {"activation code", kCodigo, 1, "novo-1", "novo-1", "18000"},
        {"emergency code", "emergencia01", 2, "novo-2", "novo-2", "18000"},
    };
    int sessao = 100;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(codigoDe(sat.TrocarCodigoDeAtivacao(++sessao, c.codigo, c.opcao, c.novo, c.conf)), c.esperado);
    }
    // The first replacement was itself replaced, so only the newest code still opens the device.
    EXPECT_EQ(codigoDe(sat.ConsultarStatusOperacional(++sessao, "novo-1")), "10001");
    EXPECT_EQ(codigoDe(sat.ConsultarStatusOperacional(++sessao, "novo-2")), "10000");
}

TEST_F(SatSimTest, SalesTheDeviceRefusesGiveTheirCodesAndMessages)
{
    // The same valid sale is sent before activation and again before the association, so the two
    // refusals differ only by the state of the device.
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(1, kCodigo, vendaSimples().constData())), "06002");
    ASSERT_EQ(codigoDe(sat.AtivarSAT(2, 1, kCodigo, kEmitente, 35)), "04000");
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(3, kCodigo, vendaSimples().constData())), "06003");
    const QByteArray cnpjs = QByteArray(kEmitente) + kSoftwareHouse;
    ASSERT_EQ(codigoDe(sat.AssociarAssinatura(4, kCodigo, cnpjs.constData(), kSignAC)), "13000");

    struct Caso {
        const char *nome;
        // Owns its bytes because venda() returns a temporary; a bare pointer to it would dangle
        // once the table is built.
        QByteArray dados;
        const char *codigo, *esperado, *erro, *mensagem;
    } casos[] = {
        {"wrong activation code", vendaSimples(), "outro", "06001", "0000", "Código de ativação inválido"},
        {"other software house", venda({{"1.0000", "1.00", "A"}}, {"1.00"}, "11111111111111"), kCodigo, "06004",
         "0000", "Vinculação do AC não confere"},
        {"other signAC", venda({{"1.0000", "1.00", "A"}}, {"1.00"}, kSoftwareHouse, "outra"), kCodigo, "06004", "0000",
         "Vinculação do AC não confere"},
        {"no item", venda({}, {"1.00"}), kCodigo, "06010", "1400", "CF-e sem item"},
        {"payments below the total", venda({{"2.0000", "1.50", "A"}}, {"2.99"}), kCodigo, "06010", "1502",
         "inferior ao total"},
        {"malformed XML", "<CFe><infCFe>", kCodigo, "06010", "1999", "mal formados"},
        {"empty XML", "", kCodigo, "06010", "1999", "mal formados"},
        {"entity declarations", "<!DOCTYPE CFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><CFe>&x;</CFe>", kCodigo,
         "06010", "1999", "mal formados"},
    };
    // Each row gets a fresh session number, so no reply can be taken for a repeat of an earlier
    // session. In the payment row the sale is worth 2 × 1.50 = 3.00 and 2.99 is paid, one cent
    // short.
    int sessao = 10;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QList<QByteArray> r = camposSat(sat.EnviarDadosVenda(++sessao, c.codigo, c.dados.constData()));
        ASSERT_EQ(r.size(), 6);
        EXPECT_EQ(r[1], c.esperado);
        EXPECT_EQ(r[2], c.erro);
        EXPECT_TRUE(QString::fromUtf8(r[3]).contains(QString::fromUtf8(c.mensagem))) << r[3].constData();
    }
    // NULL strings are empty ones
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(50, nullptr, nullptr)), "06001");
    // With the right code the call gets past the code check, and the null data then fails as empty
    // XML does.
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(51, kCodigo, nullptr)), "06010");
    // nothing was issued: the first sale still gets number 1
    const QByteArray ok = sat.EnviarDadosVenda(52, kCodigo, vendaSimples().constData());
    ASSERT_EQ(codigoDe(ok), "06000");
    // Skips the three letters of "CFe" and the 31 key digits that stand before the document
    // number.
    EXPECT_EQ(camposSat(ok)[8].mid(3 + 31, 6), "000001");
}

TEST_F(SatSimTest, StateSurvivesUnloadAndASecondProcess)
{
    ativarEAssociar();
    ASSERT_EQ(codigoDe(sat.EnviarDadosVenda(3, kCodigo, vendaSimples().constData())), "06000");
    // Unloading ends whatever the library holds in memory, so the number 000002 below has to come
    // from stored state.
    sat.descarregar();
    sat.carregar();
    const QByteArray segunda = sat.EnviarDadosVenda(4, kCodigo, vendaSimples().constData());
    ASSERT_EQ(codigoDe(segunda), "06000");
    EXPECT_EQ(camposSat(segunda)[8].mid(3 + 31, 6), "000002");

    // another process sees the same device: the stored session and the activation code
    const TSaida s = rodar(SATSIM_CALL, {SATSIM_LIB, "ConsultarNumeroSessao", "5", kCodigo, "4"});
    ASSERT_EQ(s.codigo, 0) << s.erro.constData();
    // Trimming drops the line end around the printed reply; the rest must equal what this process
    // received for session 4.
    EXPECT_EQ(s.saida.trimmed(), segunda);
    // The data argument is "@" followed by a file path. The lambda writes the file and its QFile
    // is destroyed on return, so the content is flushed before rodar() starts the program.
    const TSaida t = rodar(SATSIM_CALL, {SATSIM_LIB, "EnviarDadosVenda", "6", kCodigo, "@" + [&] {
                                            QFile f(pasta.arquivo("venda.xml"));
                                            f.open(QIODevice::WriteOnly);
                                            f.write(vendaSimples());
                                            return f.fileName();
                                        }()});
    ASSERT_EQ(codigoDe(t.saida), "06000") << t.saida.constData();
    EXPECT_EQ(camposSat(t.saida)[8].mid(3 + 31, 6), "000003");
}

TEST_F(SatSimTest, EachFaultFiresOnceAndLeavesTheStoredReplyComplete)
{
    ativarEAssociar();
    const QByteArray dados = vendaSimples();

    pasta.falhas("perder_resposta\n");
    // Starts as true so that the check below proves the call set it to false: an empty reply is
    // not the same as a null pointer.
    bool nula = true;
    EXPECT_EQ(sat.EnviarDadosVenda(10, kCodigo, dados.constData(), &nula), "");
    EXPECT_FALSE(nula);
    const QByteArray recuperada = sat.ConsultarNumeroSessao(10, kCodigo, 10);   // the recovery reuses the number
    EXPECT_EQ(codigoDe(recuperada), "06000");
    EXPECT_EQ(camposSat(recuperada).size(), 12);
    EXPECT_TRUE(journal().last().endsWith("|ConsultarNumeroSessao|10|06000|sessao_repetida"));

    // The same loss, but the caller gets a null pointer instead of an empty text. The sale still
    // went through, as the query for session 11 shows.
    pasta.falhas("perder_resposta nulo\n");
    sat.EnviarDadosVenda(11, kCodigo, dados.constData(), &nula);
    EXPECT_TRUE(nula);
    EXPECT_EQ(codigoDe(sat.ConsultarNumeroSessao(12, kCodigo, 11)), "06000");

    // never reached the device: nothing issued, stored or journalled, and the session unknown to it
    const qsizetype linhas = journal().size();
    pasta.falhas("sem_resposta\n");
    EXPECT_EQ(sat.EnviarDadosVenda(30, kCodigo, dados.constData(), &nula), "");
    EXPECT_FALSE(nula);
    EXPECT_EQ(journal().size(), linhas);
    EXPECT_EQ(codigoDe(sat.ConsultarNumeroSessao(31, kCodigo, 30)), "11003");

    // The busy reply is used up by one call, and the next sale succeeds without any change to the
    // control file.
    pasta.falhas("ocupado\n");
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(13, kCodigo, dados.constData())), "06098");
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(14, kCodigo, dados.constData())), "06000");

    pasta.falhas("rejeitar 06005\n");
    EXPECT_EQ(codigoDe(sat.EnviarDadosVenda(15, kCodigo, dados.constData())), "06005");

    pasta.falhas("sessao_trocada 777\n");
    const QByteArray trocada = sat.EnviarDadosVenda(16, kCodigo, dados.constData());
    EXPECT_EQ(camposSat(trocada)[0], "777");
    // Only the returned copy carried the foreign session number 777; the stored one keeps 16.
    EXPECT_EQ(camposSat(sat.ConsultarNumeroSessao(17, kCodigo, 16))[0], "16");

    pasta.falhas("sem_campo6\n");
    EXPECT_EQ(camposSat(sat.EnviarDadosVenda(18, kCodigo, dados.constData())).size(), 6);
    // The reply was cut to six fields on its way out, while the stored reply still has all 12.
    EXPECT_EQ(camposSat(sat.ConsultarNumeroSessao(19, kCodigo, 18)).size(), 12);

    pasta.falhas("cp1252\n");
    const QByteArray cp = sat.ConsultarSAT(20);
    // In Windows-1252 ç and ã are the single bytes E7 and E3. The next call answers in UTF-8
    // again, so its literal is compared as the source file holds it.
    EXPECT_EQ(cp, "20|08000|SAT em opera\xE7\xE3o||");
    EXPECT_EQ(sat.ConsultarSAT(21), "21|08000|SAT em operação||");

    pasta.falhas("status27\n");
    EXPECT_EQ(camposSat(sat.ConsultarStatusOperacional(22, kCodigo)).size(), 27);
    EXPECT_EQ(camposSat(sat.ConsultarStatusOperacional(23, kCodigo)).size(), 28);

    // Two faults at once: the delay is used up by the first call, while "sempre" keeps the other
    // active for both status queries. Afterwards the control file holds only the permanent line.
    pasta.falhas("atraso 5\nstatus27 sempre\n");
    EXPECT_EQ(codigoDe(sat.ConsultarSAT(24)), "08000");
    EXPECT_TRUE(journal().last().endsWith("|ConsultarSAT|24|08000|atraso 5ms"));
    EXPECT_EQ(camposSat(sat.ConsultarStatusOperacional(25, kCodigo)).size(), 27);
    EXPECT_EQ(camposSat(sat.ConsultarStatusOperacional(26, kCodigo)).size(), 27);
    EXPECT_EQ(pasta.ler("controle.txt"), "status27 sempre\n");
}

TEST_F(SatSimTest, CallsFromSeveralThreadsIssueEverySaleOnce)
{
    ativarEAssociar();
    const QByteArray dados = vendaSimples();
    std::vector<std::thread> ts;
    // The session numbers are 1000 to 1004, 1010 to 1014 and so on up to 1034, all different, so
    // every call is a new sale. The lambda copies t because the loop changes it; what it takes by
    // reference outlives the threads, which are joined below.
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&, t] {
            for (int k = 0; k < 5; ++k)
                sat.EnviarDadosVenda(1000 + t * 10 + k, kCodigo, dados.constData());
        });
    for (std::thread &t : ts)
        t.join();
    QDir cfe(pasta.arquivo("cfe"));
    // Four threads with five sales each give 20 files named by key. Two sales with the same key
    // would leave fewer, and the next number, 000021, shows that none was skipped.
    EXPECT_EQ(cfe.entryList(QDir::Files).size(), 20);
    const QByteArray proximo = sat.EnviarDadosVenda(2000, kCodigo, dados.constData());
    EXPECT_EQ(camposSat(proximo)[8].mid(3 + 31, 6), "000021");
}

TEST(SatSimIncompleta, SecondBuildLacksTesteFimAFim)
{
    TSatSimBiblioteca incompleta{QStringLiteral(SATSIM_LIB_SEM_TESTE)};
    EXPECT_EQ(incompleta.funcao("TesteFimAFim"), nullptr);
    EXPECT_NE(incompleta.funcao("ConsultarSAT"), nullptr);
    // Lists the symbols the file defines for the dynamic linker, which confirms the missing
    // function without going through the loader class.
    const TSaida nm = rodar(MAVOPDV_NM, {"-D", "--defined-only", SATSIM_LIB_SEM_TESTE});
    ASSERT_EQ(nm.codigo, 0);
    EXPECT_FALSE(nm.saida.contains("TesteFimAFim"));
    EXPECT_TRUE(nm.saida.contains("EnviarDadosVenda"));
    // The same query on the full library does find the name, so its absence above isn't caused by
    // the way nm is called.
    EXPECT_TRUE(rodar(MAVOPDV_NM, {"-D", "--defined-only", SATSIM_LIB}).saida.contains("TesteFimAFim"));
}

} // namespace
