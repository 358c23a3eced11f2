// The NFC-e DANFE as the program prints it: this folder's layouts registered as at start-up, the
// emitter's shared printing path choosing the ESC/POS one for the station's receipt printer, and
// the bytes reaching the stand-in printer; the borrowed printer let go on every path; the QR code's
// size and the quantities' decimals on every DANFE the emitter prints.
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "fiscal_print/FxNFeDANFCeFortes.h"
#include "fiscal_print/FxNFeDANFeESCPOS.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_xml/NFeWriter.h"
#include "nfe/EmissorNFeFactory.h"
#include "printers/MiniImpressora.h"
#include "NFCeDeTeste.h"
#include "NFeDeTeste.h"
#include "RelatorioDeTeste.h"
#include "StandinClient.h"
#include "support/CupsPrivado.h"
#include "support/EmissorNFeDeTeste.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <qrencode.h>

using namespace nfceteste;

namespace {

using fimp::rel::teste::executar;

// The modules across the QR symbol of the data at level L, encoded byte by byte as a printer may.
int modulos(const QString &dados)
{
    // The length is passed explicitly and version 0 lets the library pick the smallest symbol that
    // holds the bytes, as a printer left to itself does. The width excludes the quiet zone. If
    // encoding fails the result is 0, so a caller that multiplies by it gets 0 and its minimum is
    // not met.
    const QByteArray b = dados.toUtf8();
    QRcode *q = QRcode_encodeData(int(b.size()), reinterpret_cast<const unsigned char *>(b.constData()), 0, QR_ECLEVEL_L);
    const int n = q ? q->width : 0;
    QRcode_free(q);
    return n;
}

// %1 is the note's access key and %2 the two-digit sequence of the event. Together with the event
// type they form the Id, and the signature's Reference repeats that Id, so the three places must
// change together. The note's protocol and the event's protocol differ on purpose, which lets a
// test tell which of them was printed.
const QString kProcCancelamento = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
    "<infEvento Id=\"ID110111%1%2\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb>"
    "<CNPJ>11222333000181</CNPJ><chNFe>%1</chNFe>"
    "<dhEvento>2024-03-15T10:30:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
    "<nProt>135240000012345</nProt><xJust>DESISTENCIA DO CLIENTE NA COMPRA</xJust></detEvento></infEvento>"
    // the signature's form; its values are not checked here
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#ID110111%1%2\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>AAAA</DigestValue></Reference></SignedInfo>"
    "<SignatureValue>AAAA</SignatureValue><KeyInfo><X509Data><X509Certificate>AAAA</X509Certificate></X509Data></KeyInfo></Signature>"
    "</evento>"
    "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>%1</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<dhRegEvento>2024-03-15T10:30:05-03:00</dhRegEvento><nProt>135240000099999</nProt></infEvento></retEvento></procEventoNFe>");

// Builds the state the emitter expects at run time: database, company, settings, clock, registered
// layouts and a receipt printer played by a separate process. SetUp also writes a note and its
// cancellation as files, because the tests hand them to the emitter by path. The emitter, factory,
// settings and clock are global, so TearDown undoes what SetUp installed. danfe() casts to a
// reference, so a layout of another class throws instead of yielding null.
class DANFeESCPOSEmissor : public ::testing::Test {
protected:
    // The database and the printer are asserted first: a fatal failure here makes gtest skip the
    // test body. The rest goes from the globals to the printer's settings and then to the files,
    // which need the test home.
    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(impressora.started()) << impressora.erro().toStdString();
        // Drops any settings instance left by an earlier test, so that the printer chosen below
        // goes into one belonging to this test.
        TConfigIni::DeleteInstance();
        Clock::install(&relogio);
        SetConexaoDados(&db.conexao());
        // Keeps the company data returned here, since TearDown assigns it back to the global
        // DadosEmpresa.
        empresaAntes = emissorteste::lojaDeTeste(home, 1);
        fimp::registrarExtratos();
        TEmissorNFeFactory::Registrar(1, &emissorteste::TEmissorTeste::GetInstance);
        TMiniImpressora &mini = TConfigIni::GetInstance().MiniImpressora();
        // This make leads the emitter to the ESC/POS layout. Tests of the report layout change it
        // to impSpooler before they ask for the emitter.
        mini.SetFabricante(impEpsonPOS);
        mini.SetPorta(impressora.porta());

        // The note must be filled before the writer runs, and the file name is built from its key.
        // The same name later identifies the print job in the spooler tests.
        preencher(nota);
        fis::TNFeW escritor(&nota);
        escritor.GerarXml();
        arquivoNota = escrever(chave(nota) + QStringLiteral("-nfe.xml"), escritor.Gerador().ArquivoFormatoXML);
        arquivoEvento = escrever(QStringLiteral("110111") + chave(nota) + QStringLiteral("01-procEventoNFe.xml"),
                                 kProcCancelamento.arg(chave(nota), QStringLiteral("01")));
    }
    // The emitter goes first, while the connection it was given still exists. The connection and
    // the clock are then cleared from the globals because both belong to this fixture, whose
    // members are destroyed right after this method.
    void TearDown() override
    {
        TEmissorNFe::DeleteInstance();
        TEmissorNFeFactory::Registrar(1, nullptr);
        DadosEmpresa = empresaAntes;
        SetConexaoDados(nullptr);
        Clock::install(nullptr);
        TConfigIni::DeleteInstance();
    }
    // Writes into the test home, replacing a file of the same name. It uses EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value. The file is closed when f
    // goes out of scope, so the text is on disk before the caller gets to use the path.
    QString escrever(const QString &nome, const QString &xml)
    {
        const QString caminho = home.file(nome);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml.toUtf8());
        return caminho;
    }
    // Asks the factory for the NFC-e emitter that SetUp registered. Tests choose the printer's
    // make before calling this, and the weighed-quantity test calls it again after changing the
    // make.
    TEmissorNFe &emissor()
    {
        TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
        EXPECT_TRUE(e);
        return *e;
    }
    // The layout the emitter holds, as this folder built it.
    static fimp::TFxNFeDANFeESCPOS &danfe() { return dynamic_cast<fimp::TFxNFeDANFeESCPOS &>(*TEmissorNFe::DANFeESCPOS()); }

    TTestDatabase db;
    TTestHome home;
    // The clock stands one hour after the note's emission, so the run does not depend on the
    // machine's date.
    TManualClock relogio{QDateTime(kEmissao.addSecs(3600))};
    TStandinPrinterProcess impressora{TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin"),
                                      QStringLiteral("epson")};
    TEmpresa empresaAntes;
    fis::TNFe nota;
    QString arquivoNota, arquivoEvento;
};

// Follows one sale and its cancellation from the XML files to the printer, then checks both what
// was printed and what the layout still holds.
TEST_F(DANFeESCPOSEmissor, TheNoteAndItsCancellationReachThePrinterThroughTheRegisteredLayout)
{
    TEmissorNFe &e = emissor();
    ASSERT_FALSE(e.LerArquivoXML(arquivoNota).HasError);
    ASSERT_FALSE(e.LerArquivoEvento(arquivoEvento).HasError);
    // The emitter's settings for the run reached the layout it created.
    EXPECT_EQ(danfe().ImprimeTributos, trbSeparadamente);
    EXPECT_TRUE(danfe().Sistema.startsWith(QStringLiteral("Mavo PDV")));
    {
        TScriptedUser usuario;   // nothing may be asked
        e.Imprimir();
        e.ImprimirCancelado();
    }
    // The layout outlives a print, while the printer is lent to it for one print. The pointer must
    // be null again, and the cancellation flag must be down so that it does not carry over to the
    // next sale's receipt.
    EXPECT_EQ(danfe().PosPrinter, nullptr);
    EXPECT_FALSE(danfe().Cancelada);

    // The printer is another process, so its events are read after a sync. Otherwise the last
    // bytes might not have been counted yet.
    impressora.sync();
    const QList<QJsonObject> qr = impressora.events(QStringLiteral("qr"));
    // Two documents give two QR codes and two paper cuts. The cancellation carries the sale's own
    // QR text, which is why both are compared with the same string.
    ASSERT_EQ(qr.size(), 2);
    for (const QJsonObject &q : qr)
        EXPECT_EQ(q.value(QStringLiteral("data")).toString(), nota.infNFeSupl.qrCode);
    EXPECT_EQ(impressora.events(QStringLiteral("cut")).size(), 2);
    const QString texto = impressora.textLines().join(QLatin1Char('\n'));
    // The item comes from the note, while the reason and protocol 135240000099999 come from the
    // event file. Finding all three shows that both files were read and printed.
    EXPECT_TRUE(texto.contains(QStringLiteral("ARROZ TIPO 1")));
    EXPECT_TRUE(texto.contains(QStringLiteral("DESISTENCIA DO CLIENTE NA COMPRA")));
    EXPECT_TRUE(texto.contains(QStringLiteral("135240000099999")));
}

// The documents printed are what an authority would file: the cancellation's proof passes its
// schema, its Id the event's own.
TEST_F(DANFeESCPOSEmissor, TheCancellationPrintedIsAValidProofOfTheNotesEvent)
{
    // local-name() avoids having to declare the namespace, and string() takes the first match that
    // has an Id, which is the event's, as the reply's infEvento carries none. The comparison is by
    // prefix because xmllint ends its output with a line break.
    EXPECT_TRUE(executar(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--xpath"),
                                                     QStringLiteral("string(//*[local-name()='infEvento']/@Id)"), arquivoEvento})
                    .startsWith(QStringLiteral("ID110111") + chave(nota) + QStringLiteral("01")));
    // The text returned is not examined here, so the check relies on executar reporting a failed
    // validation.
    executar(QStringLiteral("xmllint"),
             {QStringLiteral("--noout"), QStringLiteral("--schema"), TestEnv::schemaDir() + QStringLiteral("/nfe-4.00/procEventoCancNFe_v1.00.xsd"),
              arquivoEvento});
}

// At 8 dots a millimetre the QR code of the receipt is at least 25 mm wide, the module never
// below the printer's: on the sale's receipt and on the cancellation's, stacked and beside the
// texts; it reads the note's QR text.
TEST_F(DANFeESCPOSEmissor, TheReceiptsQRCodeIsAtLeast25MillimetresWide)
{
    TEmissorNFe &e = emissor();
    ASSERT_FALSE(e.LerArquivoXML(arquivoNota).HasError);
    ASSERT_FALSE(e.LerArquivoEvento(arquivoEvento).HasError);
    // The emitter holds the layout beyond this loop, so the setting is saved here and put back at
    // the end.
    const bool lateralAntes = danfe().ImprimeQRCodeLateral;
    for (bool lateral : {false, true}) {
        SCOPED_TRACE(lateral ? "beside the texts" : "stacked");
        danfe().ImprimeQRCodeLateral = lateral;
        impressora.sync();
        // The event list grows over the whole test. Counting before printing and taking what
        // follows isolates this pass: the second pass starts at 2 and again expects two codes.
        const qsizetype antes = impressora.events(QStringLiteral("qr")).size();
        {
            TScriptedUser usuario;
            e.Imprimir();
            e.ImprimirCancelado();
        }
        impressora.sync();
        const QList<QJsonObject> qr = impressora.events(QStringLiteral("qr")).mid(antes);
        ASSERT_EQ(qr.size(), 2);
        for (const QJsonObject &q : qr) {
            const QString dados = q.value(QStringLiteral("data")).toString();
            EXPECT_EQ(dados, nota.infNFeSupl.qrCode);
            const int modulo = q.value(QStringLiteral("module")).toInt();
            EXPECT_GE(modulo, 4);
            // 25 mm at 8 dots a millimetre is 200 dots. A symbol 45 modules across fails with
            // modules of 4 dots (180) and passes with 5 (225), while one of 57 modules passes with
            // 4 (228).
            EXPECT_GE(modulo * modulos(dados), 200) << modulo << " x " << modulos(dados);
        }
    }
    danfe().ImprimeQRCodeLateral = lateralAntes;
}

// A refused print must show one message and leave the layout as it was before. Sale and
// cancellation are both tried, since they go through different calls of the emitter.
TEST_F(DANFeESCPOSEmissor, APrinterThatRefusesIsShownAndTheLayoutKeepsNothingOfThePrint)
{
    TEmissorNFe &e = emissor();
    ASSERT_FALSE(e.LerArquivoXML(arquivoNota).HasError);
    ASSERT_FALSE(e.LerArquivoEvento(arquivoEvento).HasError);
    ASSERT_TRUE(impressora.comando(QStringLiteral("refuse")));
    for (const char *documento : {"note", "cancellation"}) {
        SCOPED_TRACE(documento);
        TScriptedUser usuario;
        // The message is scripted before printing because the emitter shows it during the call.
        // allConsumed() then proves that it did appear.
        usuario.expectMessage(QStringLiteral("Erro ao imprimir, por favor verifique a impressora."));
        if (QLatin1String(documento) == QLatin1String("note"))
            e.Imprimir();
        else
            e.ImprimirCancelado();
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_EQ(danfe().PosPrinter, nullptr);
        EXPECT_FALSE(danfe().Cancelada);
        // The flag that turns the items on must also survive a failed print, or the next receipt
        // could come out without them.
        EXPECT_TRUE(danfe().ImprimeItens);
    }
    // The printer back, the next print goes through.
    ASSERT_TRUE(impressora.comando(QStringLiteral("accept")));
    {
        TScriptedUser usuario;
        e.Imprimir();
    }
    impressora.sync();
    // The count covers the whole test, so 1 means that the two refused prints sent no QR code and
    // the one after them sent its own.
    EXPECT_EQ(impressora.events(QStringLiteral("qr")).size(), 1);
}

// A weighed quantity prints with the three decimals it was sold with on every DANFE the emitter
// prints: the receipt, the receipt's report on a system printer, and the A4 of an NF-e; a whole
// quantity stays whole on the receipts.
TEST_F(DANFeESCPOSEmissor, AWeighedQuantityPrintsItsThreeDecimalsOnEveryDANFE)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    // Stands in for the print dialogs, which would block an unattended run. Choosing a printer is
    // accepted at once, while a preview counts as a failure because the setting below turns it
    // off.
    struct TSemDialogo : fimp::rel::IDialogosImpressao {
        bool escolherImpressora(QPrinter &) override { return true; }
        void visualizar(QPrinter &, const std::function<void(QPrinter &)> &) override { ADD_FAILURE() << "preview"; }
    } dialogos;
    fimp::rel::DialogosImpressao::install(&dialogos);
    // The word boundaries reject a longer number: 1,2340 or 11,234 would not match, nor would a
    // quantity cut to 1,23.
    const QRegularExpression pesado(QStringLiteral("\\b1,234\\b"));
    // Makes the item at index 1 a weighed one. The total agrees with the quantity: 1.234 x 39.90 =
    // 49.2366, rounded to 49.24. Commercial and taxable fields are set alike, so the result does
    // not depend on which of them a layout prints.
    const auto pesar = [](fis::TNFe &n) {
        fis::TProd &p = n.Det.Items(1).Prod;
        p.qCom = p.qTrib = C("1.234");
        p.vUnCom = p.vUnTrib = 39.9;
        p.vProd = C("49.24");
    };
    pesar(nota);
    fis::TNFeW escritor(&nota);
    escritor.GerarXml();
    // The key does not depend on the quantities, so this overwrites the file SetUp wrote and the
    // emitter reads the weighed version.
    arquivoNota = escrever(chave(nota) + QStringLiteral("-nfe.xml"), escritor.Gerador().ArquivoFormatoXML);
    TConfigIni &ini = TConfigIni::GetInstance();
    ini.SetPreVisualizarCFeNFCe(false);

    // The receipt printer.
    {
        TEmissorNFe &e = emissor();
        ASSERT_FALSE(e.LerArquivoXML(arquivoNota).HasError);
        TScriptedUser usuario;
        e.Imprimir();
    }
    impressora.sync();
    const QString recibo = impressora.textLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(recibo.contains(pesado)) << recibo.toStdString();
    // Anchored to the start of a line, so that 12 UN would not pass for 2 UN. A whole quantity
    // printed as 2,000 would not match either.
    EXPECT_TRUE(recibo.contains(QRegularExpression(QStringLiteral("(^|\\n)2 +UN +X 10,00")))) << recibo.toStdString();
    // The receipt as a report on a system printer.
    ini.MiniImpressora().SetFabricante(impSpooler);
    ini.MiniImpressora().SetImpressora(TCupsPrivado::filaPadrao());
    {
        TEmissorNFe &e = emissor();
        ASSERT_FALSE(e.LerArquivoXML(arquivoNota).HasError);
        TScriptedUser usuario;
        e.Imprimir();
    }
    std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(chave(nota) + QStringLiteral("-nfe.xml"));
    ASSERT_TRUE(t);
    const QString relatorio = executar(QStringLiteral("pdftotext"), {cups.arquivoDocumento(*t), QStringLiteral("-")});
    EXPECT_TRUE(relatorio.contains(pesado)) << relatorio.toStdString();
    // The A4 DANFE of an NF-e.
    fis::TNFe nfe;
    nfeteste::preencher(nfe);
    pesar(nfe);
    fis::TNFeW escritorNFe(&nfe);
    escritorNFe.GerarXml();
    const QString arquivoNFe = escrever(nfeteste::chave(nfe) + QStringLiteral("-nfe.xml"), escritorNFe.Gerador().ArquivoFormatoXML);
    {
        // The NF-e comes from the same factory under another sale type, and its layout is set
        // directly: no preview, and the private queue as its printer.
        TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
        ASSERT_TRUE(e);
        auto &a4 = dynamic_cast<fimp::TFxNFeDANFeRL &>(*TEmissorNFe::DANFeRL());
        a4.MostraPreview = false;
        a4.Impressora = TCupsPrivado::filaPadrao();
        ASSERT_FALSE(e->LerArquivoXML(arquivoNFe).HasError);
        TScriptedUser usuario;
        e->Imprimir();
    }
    t = cups.aguardarTrabalho(nfeteste::chave(nfe));
    ASSERT_TRUE(t);
    const QString a4 = executar(QStringLiteral("pdftotext"), {cups.arquivoDocumento(*t), QStringLiteral("-")});
    EXPECT_TRUE(a4.contains(pesado)) << a4.toStdString();
    fimp::rel::DialogosImpressao::install(nullptr);
}

// A spooler receipt printer: the report layout prints on the named queue, never asking for a printer.
TEST_F(DANFeESCPOSEmissor, ASpoolerReceiptPrinterGetsTheReportLayoutOnItsQueue)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    struct TSemDialogo : fimp::rel::IDialogosImpressao {
        int pedidos = 0;
        // Counts the request and then declines it, since the counter is already positive when it
        // is compared with 0.
        bool escolherImpressora(QPrinter &) override { return ++pedidos < 0; }
        void visualizar(QPrinter &, const std::function<void(QPrinter &)> &) override { ++pedidos; }
    } dialogos;
    fimp::rel::DialogosImpressao::install(&dialogos);
    TConfigIni &ini = TConfigIni::GetInstance();
    ini.SetPreVisualizarCFeNFCe(false);
    ini.MiniImpressora().SetFabricante(impSpooler);
    ini.MiniImpressora().SetImpressora(TCupsPrivado::filaPadrao());
    TEmissorNFe &e = emissor();
    auto &relatorio = dynamic_cast<fimp::TFxNFeDANFCeFortes &>(*TEmissorNFe::DANFCeFortes());
    EXPECT_EQ(relatorio.LarguraBobina, 275);
    EXPECT_EQ(relatorio.ImprimeTributos, trbSeparadamente);
    ASSERT_FALSE(e.LerArquivoXML(arquivoNota).HasError);
    ASSERT_FALSE(e.LerArquivoEvento(arquivoEvento).HasError);
    {
        TScriptedUser usuario;   // nothing may be asked
        e.Imprimir();
        e.ImprimirCancelado();
    }
    fimp::rel::DialogosImpressao::install(nullptr);
    EXPECT_EQ(dialogos.pedidos, 0);
    // Each receipt one page of its own length on the 73 mm roll, its QR code readable.
    for (const QString &titulo : {chave(nota) + QStringLiteral("-nfe.xml"), chave(nota) + QStringLiteral("-cancelado-nfe.xml")}) {
        SCOPED_TRACE(titulo.toStdString());
        const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(titulo);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->fila, TCupsPrivado::filaPadrao());
        const QString doc = cups.arquivoDocumento(*t);
        const std::vector<QImage> paginas = fimp::rel::teste::paginasDesenhadas(doc, 150);
        ASSERT_EQ(paginas.size(), 1u);
        // The page is drawn at 150 pixels an inch, so 73 mm is about 431 pixels and the tolerance
        // of 0.5 mm is about 3.
        EXPECT_NEAR(paginas[0].width() * 25.4 / 150, 73, 0.5);
        // The blank at the end may be the bottom margin plus the layout's final space, with 2 mm
        // to spare. A page of fixed length under a short receipt would exceed it.
        EXPECT_LE(fimp::rel::teste::brancoNoFimMm(paginas[0], 150), relatorio.MargemInferior + fimp::rel::pixelsParaMm(relatorio.EspacoFinal) + 2);
        EXPECT_EQ(fimp::rel::teste::codigosLidos(doc, home.file(QStringLiteral("fila"))).trimmed(), nota.infNFeSupl.qrCode.toUtf8());
    }
}

} // namespace
