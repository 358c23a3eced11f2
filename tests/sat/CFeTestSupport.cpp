/*
 * Fills documents with fixed data for the CF-e tests and runs written XML through xmllint. The
 * configuration holds the issuer, software house and register; the sale adds a customer, two items
 * and two payments, leaving the configuration fields alone, so either can be used without the
 * other. The sale appends to the lists, so filling one document twice doubles its items. Tests
 * compare against these exact values, and changing one means changing their expected results.
 */
#include "CFeTestSupport.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace cfeteste {

// Checks that the text is well formed, not that it follows a schema. A failed ASSERT returns from
// this function and the calling test goes on.
void ExigirXmlValido(const QByteArray &xml, const QString &nome)
{
    TestEnv::keepDocument(QStringLiteral("sat"), nome, xml);
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    f.write(xml);
    // xmllint is another process and sees just what has left this one's buffer.
    f.flush();
    QProcess p;
    p.start(QStringLiteral(MAVOPDV_XMLLINT), {QStringLiteral("--noout"), f.fileName()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << nome.toStdString() << ": " << p.readAllStandardError().toStdString();
}

void PreencherConfiguracao(fiscfe::TCFe &cfe, const char *versao)
{
    cfe.infCFe.versaoDadosEnt = C(versao);
    cfe.ide.CNPJ = QStringLiteral("16716114000146");
    cfe.ide.signAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");
    cfe.ide.tpAmb = taHomologacao;
    cfe.ide.numeroCaixa = 1;
    cfe.ide.modelo = 59;
    cfe.Emit.CNPJ = QStringLiteral("11222333000181");
    cfe.Emit.IE = QStringLiteral("111.111.111.111");
    cfe.Emit.cRegTrib = RTSimplesNacional;
    cfe.Emit.indRatISSQN = irNao;
}

void PreencherVenda(fiscfe::TCFe &cfe)
{
    cfe.Dest.CNPJCPF = QStringLiteral("111.444.777-35");
    cfe.Dest.xNome = QStringLiteral("José da Silva");
    auto *a = cfe.Det.New();
    a->nItem = 1;
    a->Prod.cProd = QStringLiteral("7891");
    a->Prod.cEAN = QStringLiteral("7891234567895");
    a->Prod.xProd = QStringLiteral("Pão de queijo");
    a->Prod.NCM = QStringLiteral("19059090");
    a->Prod.CFOP = QStringLiteral("5.102");
    a->Prod.uCom = QStringLiteral("UN");
    a->Prod.qCom = C("3");
    a->Prod.vUnCom = 3.33;
    a->Prod.vDesc = C("0.50");
    a->Imposto.vItem12741 = C("1.20");
    a->Imposto.ICMS.CSOSN = csosn102;
    a->Imposto.PIS.CST = pis49;
    a->Imposto.COFINS.CST = cof49;
    a->infAdProd = QStringLiteral("Assado na hora");
    auto *b = cfe.Det.New();
    b->nItem = 2;
    b->Prod.cProd = QStringLiteral("2");
    b->Prod.xProd = QStringLiteral("Gasolina comum");
    b->Prod.CFOP = QStringLiteral("5656");
    b->Prod.uCom = QStringLiteral("L");
    b->Prod.EhCombustivel = true;
    b->Prod.qCom = C("10.5");
    b->Prod.vUnCom = 5.799;
    b->Imposto.ICMS.CSOSN = csosn900;
    b->Imposto.ICMS.pICMS = C("18");
    b->Imposto.PIS.CST = pis01;
    b->Imposto.PIS.vBC = C("60.88");
    // PIS and COFINS rates are fractions, unlike the ICMS 18 above, which is a percentage: 60.88 x
    // 0.0165 gives 1.00.
    b->Imposto.PIS.pPIS = C("0.0165");
    b->Imposto.COFINS.CST = cof01;
    b->Imposto.COFINS.vBC = C("60.88");
    b->Imposto.COFINS.pCOFINS = C("0.076");
    cfe.Total.DescAcrEntr.vDescSubtot = C("1.00");
    cfe.Total.vCFeLei12741 = C("2.50");
    auto *mp = cfe.Pagto.New();
    mp->cMP = mpDinheiro;
    mp->vMP = C("50");
    mp->cAdmC = 999;
    auto *mp2 = cfe.Pagto.New();
    mp2->cMP = mpCartaodeCredito;
    mp2->vMP = C("30");
    mp2->cAdmC = 999;
    cfe.InfAdic.infCpl = QStringLiteral("Obrigado  pela   preferência");
}

} // namespace cfeteste
