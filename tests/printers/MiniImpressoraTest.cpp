#include "PrinterFixture.h"
#include "printers/DarumaDLL.h"
#include "printers/FxEscPosHookElginDLL.h"
#include "printers/FxEscPosHookEpsonDLL.h"
#include "printers/MiniImpressoraFactory.h"
#include "printers/Spooler.h"
#include "printers/SpoolerProvider.h"

#include <QImage>
#include <QPageSize>
#include <QProcess>

namespace {

using namespace PrinterTest;

// Printers that write a PDF.
class TPdfProvider : public ISpoolerProvider {
public:
    // The default is the second name, so falling back to it can be told from taking the first in
    // the list.
    QStringList nomes{"Recibo", "Laser"};
    QString padraoNome = "Laser";
    // One path serves all jobs of a test, so a result has to be read before the next job is
    // printed.
    QString arquivo;
    QString criadoPara;
    QSizeF papelMm{80, 297};
    QStringList impressoras() override { return nomes; }
    QString padrao() override { return padraoNome; }
    std::unique_ptr<QPrinter> criar(const QString &nome) override
    {
        // Kept so that a test can see which printer the spooler asked for, since the PDF does not
        // tell.
        criadoPara = nome;
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(arquivo);
        p->setPageSize(QPageSize(papelMm, QPageSize::Millimeter));
        p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        return p;
    }
};

class MiniImpressoraTest : public PrinterFixture {
protected:
    TPdfProvider pdf;
    void SetUp() override
    {
        PrinterFixture::SetUp();
        pdf.arquivo = home.file("saida.pdf");
        SpoolerProvider::install(&pdf);
    }
    void TearDown() override
    {
        // The provider is registered by address and pdf dies with the fixture, so it is taken out
        // here. The library path is static too and would carry over into the next test.
        SpoolerProvider::install(nullptr);
        TDarumaDLL::setArquivoBiblioteca({});
        PrinterFixture::TearDown();
    }
    // Reads the last job through pdftotext. Its -layout option keeps the horizontal position of
    // the text as columns, which the alignment checks depend on. If the tool cannot run, the
    // result is an empty string.
    QString pdfTexto()
    {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf.arquivo, "-"});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Takes the number after "Pages:" in the pdfinfo output; -1 means that no such line came.
    int pdfPaginas()
    {
        QProcess p;
        p.start("pdfinfo", {pdf.arquivo});
        p.waitForFinished(20000);
        for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (l.startsWith("Pages:")) return l.mid(6).trimmed().toInt();
        return -1;
    }
    // Text blocks the Daruma stand-in received, decoded from the journal.
    QStringList blocosDaruma()
    {
        QStringList r;
        for (const QString &l : journal()) {
            if (!l.startsWith("iImprimirTexto_DUAL_DarumaFramework(")) continue;
            // The function name with its opening bracket is 36 characters long, so the hex
            // argument starts there and ends at the first comma.
            const QString hex = l.mid(36).section(',', 0, 0);
            r << QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()));
        }
        return r;
    }
};

TEST_F(MiniImpressoraTest, SettingsLists)
{
    // Each entry carries its number in brackets because the list is not in numeric order: 3 stands
    // first.
    EXPECT_EQ(AMiniImpressora::GetModeloImpressoras(),
              QStringList({"[3] Nenhuma", "[0] Daruma DLL", "[1] Bematech POS", "[2] Spooler", "[4] Epson POS",
                           "[5] Daruma POS", "[6] Elgin Spooler", "[7] Elgin POS", "[8] Tanca POS"}));
    EXPECT_EQ(AMiniImpressora::GetPortas(true),
              QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}));
    // The argument true keeps only the ten COM ports; false adds USB and three LPT ports, 14 in
    // all.
    EXPECT_EQ(AMiniImpressora::GetPortas(false).size(), 14);
    EXPECT_EQ(AMiniImpressora::GetPortas(false).mid(10), QStringList({"USB", "LPT1", "LPT2", "LPT3"}));
    EXPECT_EQ(AMiniImpressora::GetBaud().size(), 14);
    EXPECT_EQ(AMiniImpressora::GetBaud().first(), "110");
    EXPECT_EQ(AMiniImpressora::GetBaud().last(), "230400");
    EXPECT_EQ(AMiniImpressora::GetData(), QStringList({"5", "6", "7", "8"}));
    // The Epson kind has no printer list, while the two spooler kinds take theirs from the
    // installed provider.
    EXPECT_TRUE(AMiniImpressora::GetImpressoras(impEpsonPOS).isEmpty());
    EXPECT_EQ(AMiniImpressora::GetImpressoras(impSpooler), pdf.nomes);
    EXPECT_EQ(AMiniImpressora::GetImpressoras(impElginSpooler), pdf.nomes);
    EXPECT_EQ(AMiniImpressora::GetIndiceImpressora("Laser"), 1);
    // Names must match in case; a name that is not found, the empty one included, gives -1.
    EXPECT_EQ(AMiniImpressora::GetIndiceImpressora("laser"), -1);
    EXPECT_EQ(AMiniImpressora::GetIndiceImpressora(""), -1);
}

TEST_F(MiniImpressoraTest, FactoryKinds)
{
    instalar("DarumaFrameWork", "libDarumaFrameWork.so");
    xmlDaruma();
    struct Row { int fabricante; const char *classe; bool spooler; };
    // classe only tells whether an object is expected. The kinds 3, 9 and -1 must give a null
    // pointer, not an error.
    const std::vector<Row> rows = {{0, "TDarumaDLL", false}, {2, "TSpooler", true}, {3, nullptr, false},
                                   {6, "TElginSpooler", true}, {9, nullptr, false}, {-1, nullptr, false}};
    for (const Row &r : rows) {
        mini().SetFabricante(r.fabricante);
        mini().SetPorta("COM1");
        auto d = TMiniImpressoraFactory::GetAMiniImpressora();
        EXPECT_EQ(d != nullptr, r.classe != nullptr) << r.fabricante;
        if (!d) continue;
        EXPECT_EQ(d->Spooler(), r.spooler) << r.fabricante;
        EXPECT_EQ(d->GetFxPosPrinter(), nullptr) << r.fabricante;
        EXPECT_FALSE(d->LinhaALinha());
        if (r.fabricante == 6) {
            EXPECT_NE(dynamic_cast<TElginSpooler *>(d.get()), nullptr);
        }
        if (r.fabricante == 0) {
            EXPECT_NE(dynamic_cast<TDarumaDLL *>(d.get()), nullptr);
        }
    }
}

TEST_F(MiniImpressoraTest, DarumaNetworkAddressAndLoadErrors)
{
    instalar("DarumaFrameWork", "libDarumaFrameWork.so");
    mini().SetFabricante(impDarumaDLL);
    // A serial port name in any case leaves the file alone.
    xmlDaruma("COM1");
    const QByteArray antes = readFile(home.file("DarumaFrameWork.xml"));
    mini().SetPorta("com3");
    ASSERT_TRUE(TMiniImpressoraFactory::GetAMiniImpressora());
    EXPECT_EQ(readFile(home.file("DarumaFrameWork.xml")), antes);
    // The library reports the port it finds in the file, so COM1 here shows that the configured
    // com3 was not written.
    EXPECT_EQ(journal().last(), "eBuscarPortaVelocidade_DUAL_DarumaFramework(COM1)");
    // A network address is written first and read by the library at construction.
    mini().SetPorta("192.168.0.50");
    ASSERT_TRUE(TMiniImpressoraFactory::GetAMiniImpressora());
    EXPECT_TRUE(readFile(home.file("DarumaFrameWork.xml")).contains("<PortaComunicacao>192.168.0.50</PortaComunicacao>"));
    EXPECT_TRUE(readFile(home.file("DarumaFrameWork.xml")).contains("<Velocidade>9600</Velocidade>"));
    EXPECT_EQ(journal().last(), "eBuscarPortaVelocidade_DUAL_DarumaFramework(192.168.0.50)");

    const QString pre = "TMiniImpressoraFactory.GetAMiniImpressora: ";
    // The port is still a network address, so the factory has to write to the file and meets first
    // a missing element, then a missing file. It puts its own name in front of the message.
    PrinterTest::writeFile(home.file("DarumaFrameWork.xml"), "<DARUMAFRAMEWORK><DUAL/></DARUMAFRAMEWORK>");
    EXPECT_EQ(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); }),
              pre + "Elemento DUAL/PortaComunicacao não encontrado no arquivo " + home.file("DarumaFrameWork.xml"));
    QFile::remove(home.file("DarumaFrameWork.xml"));
    EXPECT_EQ(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); }),
              pre + "Arquivo de configuração da Daruma não encontrado: " + home.file("DarumaFrameWork.xml"));

    // A serial port needs no write, so the file removed above does not matter and the scripted -50
    // decides the outcome.
    mini().SetPorta("COM1");
    script("eBuscarPortaVelocidade_DUAL_DarumaFramework=-50\n");
    EXPECT_EQ(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); }), pre + "Mini-impressora Daruma:\rImpressora OFF-LINE.");
    script("");
    // Two load failures are told apart: no library at the given path, and a library that loads but
    // lacks functions the driver needs.
    TDarumaDLL::setArquivoBiblioteca(home.file("libNaoExiste.so"));
    EXPECT_EQ(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); }),
              pre + "Erro ao carregar a biblioteca " + home.file("libNaoExiste.so"));
    TDarumaDLL::setArquivoBiblioteca(standinLib("DarumaFrameWorkIncompleto"));
    EXPECT_EQ(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); }),
              pre + "Erro ao carregar as funções da biblioteca " + standinLib("DarumaFrameWorkIncompleto"));
}

TEST_F(MiniImpressoraTest, DarumaJobBlocksAndReturnCodes)
{
    instalar("DarumaFrameWork", "libDarumaFrameWork.so");
    xmlDaruma();
    mini().SetFabricante(impDarumaDLL);
    mini().SetPorta("COM1");
    auto d = TMiniImpressoraFactory::GetAMiniImpressora();
    ASSERT_TRUE(d);
    // An empty buffer makes no job and returns false.
    EXPECT_FALSE(d->Imprimir(true));
    d->AddTexto("linha 1", nullptr);
    d->AddTexto(QString::fromUtf8("ação\nlinha 3"), nullptr);
    EXPECT_TRUE(d->Imprimir(true));
    EXPECT_TRUE(d->Buffer().isEmpty());
    // The first entry goes out as a block of its own. The rest follows in one block, in Latin-1
    // and with CR LF between lines, the newline inside the text included; four lines of one space
    // and the cut tag close the job.
    EXPECT_EQ(blocosDaruma(), QStringList({"linha 1", QString::fromLatin1("a\xE7\xE3o\r\nlinha 3\r\n \r\n \r\n \r\n \r\n<gui></gui>")}));

    struct Row { const char *codigo; QString erro; };
    // 1 and -5 count as success, while 0 is an error. The buffer must be empty after either
    // outcome, or a failed line would print again with the next job.
    const std::vector<Row> rows = {{"-51", "Mini-impressora Daruma:\rImpressora sem papel."},
                                   {"0", "Mini-impressora Daruma:\rErro de comunicação, não foi possível enviar o método."},
                                   {"-99", "Mini-impressora Daruma:\rMétodo não executado, parâmetro inválido."},
                                   {"1", ""}, {"-5", ""}, {"65535", "Mini-impressora Daruma:\rErro de atualização de Chave."}};
    for (const Row &r : rows) {
        script(QByteArray("iImprimirTexto_DUAL_DarumaFramework=") + r.codigo + "\n");
        d->AddTexto("x", nullptr);
        const QString e = erroDe([&] { d->Imprimir(true); });
        EXPECT_EQ(e, r.erro.isEmpty() ? QString("<sem erro>") : r.erro) << r.codigo;
        EXPECT_TRUE(d->Buffer().isEmpty()) << r.codigo;
    }
    script("");
    d->AbrirGaveta();
    EXPECT_EQ(journal().last(), "iAcionarGaveta_DUAL_DarumaFramework()");
}

TEST_F(MiniImpressoraTest, DarumaMarkupAndImages)
{
    instalar("DarumaFrameWork", "libDarumaFrameWork.so");
    xmlDaruma();
    TDarumaDLL d;
    TFonteMiniImpressora f;
    f.Negrito = true;
    f.Alinhamento = Centralizado;
    d.AddTexto("T", &f);
    TFonteMiniImpressora g;
    g.DuplaAltura = true;
    g.FonteElite = true;
    g.Densidade = Condensado;
    g.Italico = true;
    g.Sublinhado = true;
    g.Alinhamento = ADireita;
    d.AddTexto("U", &g);
    d.AddCodigoBarras("789", upc_a);
    d.AddCodigoBarras("1", i2of5);
    d.AddCodigoBarras("QR", qrCode);
    d.AddCorte();
    d.AddImagem();
    // Tags close in the reverse order of their opening. The QR code call leaves nothing in the
    // buffer, so seven calls give six entries.
    EXPECT_EQ(d.Buffer(), QStringList({"<ce><b>T</b></ce>", "<fe><da><c><ad><s><i>U</i></s></ad></c></da></fe>",
                                       "<n><upc-a><txt><h80>789</h80></txt></upc-a></n>",
                                       "<n><i2of5><txt><h80>1</h80></txt></i2of5></n>", "<gui></gui>", "<bmp></bmp>"}));
    struct Img { int w, h; bool aceita; };
    // At a width of 576 the limit is exact: 200 rows pass and 201 do not.
    for (const Img &i : std::vector<Img>{{150, 400, true}, {576, 200, true}, {200, 200, true}, {576, 201, false}, {300, 200, false}}) {
        QImage img(i.w, i.h, QImage::Format_Mono);
        img.fill(0);
        const QString arq = home.file(QStringLiteral("logo%1x%2.bmp").arg(i.w).arg(i.h));
        ASSERT_TRUE(img.save(arq, "BMP"));
        TScriptedUser user;
        // An accepted image is announced to the user; a refused one raises instead, so no message
        // is expected for it.
        if (i.aceita) user.expectMessage("Logomarca adicionada com sucesso.");
        const QString e = erroDe([&] { d.CarregarImagem(arq); });
        EXPECT_EQ(e, i.aceita ? QString("<sem erro>") : QString("A imagem deve ter tamanho igual a 200x200 ou 576x200 pixels."))
            << i.w << "x" << i.h;
        EXPECT_TRUE(user.allConsumed());
        if (i.aceita) {
            EXPECT_EQ(user.seen().last().caption, "LOGOTIPO (.BIN, .BMP)");
            EXPECT_EQ(user.seen().last().flags, 64);
        }
    }
    // This image passed the size check above, so the error comes from the library's return code.
    script("iEnviarBMP_DUAL_DarumaFramework=-3\n");
    EXPECT_EQ(erroDe([&] { d.CarregarImagem(home.file("logo150x400.bmp")); }), "Mini-impressora Daruma:\rBMP não é monocromatico.");
}

TEST_F(MiniImpressoraTest, SpoolerLineFormatAndPreparation)
{
    mini().SetImpressora("Recibo");
    TSpooler s;
    EXPECT_TRUE(s.Spooler());
    EXPECT_EQ(s.NomeImpressora(), "Recibo");
    TFonteMiniImpressora f;
    f.Negrito = f.Italico = f.Sublinhado = f.FonteElite = true;
    f.Densidade = Expandido;
    f.Alinhamento = ADireita;
    s.AddTexto("abc", nullptr);
    s.AddTexto("abc", &f);
    s.AddCodigoBarras("789", ean13);
    s.CarregarImagem("/tmp/logo.bmp");
    s.AddImagem();
    s.AddCorte();
    // A text entry is its tag, four S/N style flags, the density digit and the alignment letter;
    // without a font these are N, 2 and E. The cut adds no entry, and the image entry holds the
    // path loaded before it.
    EXPECT_EQ(s.Buffer(), QStringList({"<Texto><N,N,N,N,2,E>abc", "<Texto><S,S,S,S,3,D>abc", "<CodigoBarras><ean13>789",
                                       "<Imagem>/tmp/logo.bmp"}));
    struct Row { int n; QChar d, a; int brancos; };
    // d is the density and a the alignment. Density 2 has 48 columns: ten characters need (48 -
    // 10) / 2 = 19 blanks when centred and 38 when set to the right. Density 3 has 24 columns,
    // which gives 7. An unknown digit such as 9 counts as 2, and text wider than the line gets no
    // blanks and is not cut.
    for (const Row &r : std::vector<Row>{{10, '2', 'C', 19}, {10, '3', 'C', 7}, {10, '1', 'C', 23}, {60, '2', 'D', 0},
                                         {10, '2', 'D', 38}, {48, '2', 'C', 0}, {10, '9', 'C', 19}, {10, '2', 'E', 0}}) {
        const QString t(r.n, 'x');
        const QString p = TSpooler::PrepararLinha(t, r.d, r.a);
        EXPECT_EQ(p.size() - t.size(), r.brancos) << r.n << " " << r.d.toLatin1() << r.a.toLatin1();
        EXPECT_TRUE(p.endsWith(t));
    }
    mini().SetImpressora("recibo");   // names differ in case: the default printer
    TElginSpooler e;
    EXPECT_EQ(e.NomeImpressora(), "Laser");
}

TEST_F(MiniImpressoraTest, SpoolerPrintsToPdf)
{
    mini().SetFabricante(impSpooler);
    auto d = TMiniImpressoraFactory::GetAMiniImpressora();
    ASSERT_TRUE(d);
    TFonteMiniImpressora f;
    d->AddTexto("PLAIN LINE", nullptr);
    f.Alinhamento = Centralizado;
    d->AddTexto("CENTRED", &f);
    f.Alinhamento = ADireita;
    d->AddTexto("RIGHT", &f);
    // The same font object serves several lines, so the alignment is set back before the densities
    // are tried.
    f.Alinhamento = AEsquerda;
    f.Densidade = Condensado;
    d->AddTexto("CONDENSED", &f);
    f.Densidade = Expandido;
    f.Negrito = true;
    d->AddTexto("EXPANDED", &f);
    d->AddTexto("FIRST OF TWO\nSECOND OF TWO", nullptr);
    d->AddCodigoBarras("789", ean13);
    d->AddCorte();
    EXPECT_TRUE(d->Imprimir(true));
    EXPECT_TRUE(d->Buffer().isEmpty());
    // The test names no printer, so the provider's default is used.
    EXPECT_EQ(pdf.criadoPara, "Laser");
    TestEnv::keepDocument("printers", "spooler.pdf", readFile(pdf.arquivo));
    const QString texto = pdfTexto();
    QStringList ordem;
    for (const QString &l : texto.split('\n'))
        if (!l.trimmed().isEmpty()) ordem << l.trimmed();
    // The newline inside one text made two lines, and the barcode left no text in the file.
    EXPECT_EQ(ordem, QStringList({"PLAIN LINE", "CENTRED", "RIGHT", "CONDENSED", "EXPANDED", "FIRST OF TWO", "SECOND OF TWO"}));
    QString centrada, direita, simples;
    for (const QString &l : texto.split('\n')) {
        if (l.contains("CENTRED")) centrada = l;
        if (l.contains("RIGHT")) direita = l;
        if (l.contains("PLAIN")) simples = l;
    }
    // In the -layout text a start further to the right means a larger index, so the order must be
    // left, centred, right.
    EXPECT_GT(centrada.indexOf("CENTRED"), simples.indexOf("PLAIN"));
    EXPECT_GT(direita.indexOf("RIGHT"), centrada.indexOf("CENTRED"));

    d->AddCodigoBarras("789", ean13);
    EXPECT_TRUE(d->Imprimir(true));
    EXPECT_EQ(pdfPaginas(), 1);
    // A job with only a barcode still makes its page but puts no text on it.
    EXPECT_TRUE(pdfTexto().trimmed().isEmpty());
    EXPECT_TRUE(d->Imprimir(true));   // an empty buffer still makes a job
    EXPECT_EQ(pdfPaginas(), 1);
}

TEST_F(MiniImpressoraTest, SpoolerStartsANewPageBeforeALineThatWouldNotFit)
{
    // This paper is too short for 30 lines, so the spooler has to break the job into pages without
    // losing a line.
    pdf.papelMm = QSizeF(80, 30);
    TSpooler s;
    for (int i = 1; i <= 30; ++i) s.AddTexto(QStringLiteral("LINHA %1").arg(i, 2, 10, QLatin1Char('0')), nullptr);
    EXPECT_TRUE(s.Imprimir(true));
    EXPECT_GT(pdfPaginas(), 1);
    const QString texto = pdfTexto();
    // Two-digit numbers keep one label from matching inside another, as LINHA 1 would in LINHA 10.
    for (int i = 1; i <= 30; ++i) EXPECT_TRUE(texto.contains(QStringLiteral("LINHA %1").arg(i, 2, 10, QLatin1Char('0')))) << i;
}

TEST_F(MiniImpressoraTest, SpoolerThatCannotStartRaises)
{
    // The folder does not exist, so the PDF cannot be opened and the job fails at its start. The
    // buffer is emptied all the same.
    pdf.arquivo = home.file("nao/existe/saida.pdf");
    TSpooler s;
    s.AddTexto("x", nullptr);
    EXPECT_EQ(erroDe([&] { s.Imprimir(true); }), "Não foi possível iniciar a impressão na impressora \"Laser\".");
    EXPECT_TRUE(s.Buffer().isEmpty());
}

} // namespace

namespace {

TEST_F(MiniImpressoraTest, LibraryFileNamesComeFromThePlatformSettings)
{
    xmlDaruma();
    instalar("DarumaFrameWork", "outra-daruma.so");
    instalar("InterfaceEpsonNF", "libInterfaceEpsonNF.so");
    // A plain file name is looked up in the home folder, and a full path is taken as it stands.
    // The Epson library is installed under its default name, so the check below fails because of
    // the setting and not because the library is absent.
    writeFile(home.file("plataforma.ini"), "[Plataforma]\nBibliotecaDaruma=outra-daruma.so\nBibliotecaEpsonUSB=/nao/existe.so\n");
    EXPECT_EQ(TDarumaDLL::ArquivoBiblioteca(), home.file("outra-daruma.so"));
    mini().SetFabricante(impDarumaDLL);
    mini().SetPorta("COM2");
    EXPECT_TRUE(TMiniImpressoraFactory::GetAMiniImpressora());
    EXPECT_FALSE(TEpsonUSBPrinter::CanInitilize());
    QFile::remove(home.file("plataforma.ini"));
    // With the settings file gone the default name applies at once, so the earlier name is not
    // held over between calls.
    EXPECT_TRUE(TEpsonUSBPrinter::CanInitilize());
    EXPECT_EQ(TElginUSBPrinter::ArquivoBiblioteca(), home.file("libHprtPrinter.so"));
}

} // namespace
