#include "FakePosContext.h"
#include "PrinterFixture.h"
#include "StandinClient.h"
#include "printers/FxEscPosEpson.h"
#include "printers/FxEscPosHookEpsonDLL.h"
#include "printers/FxPosPrinter.h"
#include "printers/MiniImpressoraFactory.h"
#include "printers/PosPrinterDrivers.h"

#include <QDir>

namespace {

using namespace PrinterTest;

class PosPrinterTest : public PrinterFixture {
protected:
    void TearDown() override
    {
        // Both overrides are static in TFxDevice, so a fake device tree left in place would reach
        // the next test.
        TFxDevice::setUSBSysfsRoot({});
        TFxDevice::setUSBTabela({});
        PrinterFixture::TearDown();
    }
    // The captures share this one path, so the file is deleted before a case that must start from
    // nothing.
    QString captura() const { return home.file("cupom.prn"); }
};

TEST_F(PosPrinterTest, ComponentEdgeCases)
{
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    p.BufferAdd("linha");
    EXPECT_EQ(erroDe([&] { p.Imprimir("x"); }), "Não está Ativo");
    // The failed print empties the buffer, so the queued line cannot turn up in a later job.
    EXPECT_TRUE(p.Buffer().isEmpty());
    EXPECT_EQ(erroDe([&] { p.setModelo(ppExterno); }), "Nenhum Modelo Externo atribuído");

    EXPECT_EQ(p.ColunasFonteCondensada(), 64);
    EXPECT_EQ(p.ColunasFonteExpandida(), 24);
    // Three lines of 62 at the default spacing; with a spacing of 40 each line takes 42, which
    // makes 126.
    EXPECT_EQ(p.CalcularAlturaTexto(3), 186);
    p.setEspacoEntreLinhas(40);
    EXPECT_EQ(p.CalcularAlturaTexto(3), 126);
    struct Q { int n; int altura; };
    // The height grows in steps of 32: 19 characters give 248, 20 and 37 both give 280, and 38
    // give 312. 599 is the longest text that fits.
    for (const Q &q : std::vector<Q>{{19, 248}, {20, 280}, {37, 280}, {38, 312}, {599, 696}})
        EXPECT_EQ(TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(QString(q.n, 'A')), q.altura) << q.n;
    EXPECT_EQ(erroDe([] { TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(QString(600, 'A')); }), "QRCode muito grande");
    // The third argument is the height and the fourth the width. The spacing is no argument but
    // comes from the 40 set above.
    EXPECT_EQ(p.ConfigurarRegiaoModoPagina(1, 2, 3, 4),
              "<mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_altura>3</mp_altura><mp_largura>4</mp_largura>"
              "<mp_espaco>40</mp_espaco></mp_configurar>");
    TFakePosContext ctx;
    TFxEscPosEpson externo(&ctx);
    // The external command set has to be assigned before ppExterno is chosen, or setModelo raises
    // as above. The component works with this very object and makes no copy, so it must stay alive
    // while in use.
    p.ModeloExterno = &externo;
    p.setModelo(ppExterno);
    EXPECT_EQ(p.PosPrinter(), &externo);
}

TEST_F(PosPrinterTest, CaptureFileInitialisationCopiesAndCodePages)
{
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    p.setPorta("FILE:" + captura());
    p.VerificarImpressora = true;
    p.Ativar();
    // A file can only be written, so the status says just that and the question about the cutter
    // gives -1. Neither stops the print below, although VerificarImpressora is on.
    EXPECT_EQ(p.LerStatusImpressora().bits(), TFxPosPrinterStatus{stApenasEscrita}.bits());
    EXPECT_EQ(p.TemGuilhotina(), -1);
    // Two copies: the initialisation only before the first.
    p.Imprimir(QString::fromUtf8("ação €"), true, true, true, 2);
    // ESC 2 sets the default line spacing and ESC t selects the code page.
    const QByteArray ini = hx("1B 32 1B 74 02");
    // In code page 850 ç is 87 and ã is C6. The euro sign has no place there and becomes a
    // question mark; the line feed comes from the second argument of Imprimir.
    const QByteArray linha = QByteArray("a\x87\xC6o ?\n", 7);
    EXPECT_EQ(toHex(readFile(captura())), toHex(ini + linha + linha));
    // Text that already carries the initialisation gets no second one.
    p.Desativar();
    // The port is closed before the file goes, so Ativar starts a new capture and the
    // initialisation is due again.
    QFile::remove(captura());
    p.Ativar();
    p.Imprimir("</zera>ok");
    // 1B 40 is the reset that </zera> stands for, with the initialisation right behind it.
    EXPECT_EQ(toHex(readFile(captura())), toHex(hx("1B 40 1B 32 1B 74 02") + "ok"));
    // Code pages: none strips accents; without page coding the text goes out as CP1252.
    struct Row { TFxPosPaginaCodigo pc; bool codificar; QByteArray esperado; };
    const std::vector<Row> rows = {{pcNone, true, "acao \x01?"}, {pc1252, true, "a\xE7\xE3o"}, {pcUTF8, true, "a\xC3\xA7\xC3\xA3o"},
                                   {pc437, false, "a\xE7\xE3o"}};
    for (const Row &r : rows) {
        QFile::remove(captura());
        // A new component for each row, left at its default model, which puts no initialisation
        // before the text.
        TFxPosPrinter q;
        q.setPorta("FILE:" + captura());
        q.setPaginaDeCodigo(r.pc);
        q.Ativar();
        q.Imprimir(r.pc == pcNone ? QString::fromUtf8("ação \x01\t") : QString::fromUtf8("ação"), false, false, r.codificar);
        QByteArray esperado = r.esperado;
        // The accented letters become plain ones, and the space, the \x01 and the tab come out as
        // three spaces.
        if (r.pc == pcNone) esperado = "acao   ";
        EXPECT_EQ(toHex(readFile(captura())), toHex(esperado)) << int(r.pc);
    }
    // Line ends become the command set's line feed; LinhasBuffer prints by itself.
    QFile::remove(captura());
    TFxPosPrinter b;
    b.setPorta("FILE:" + captura());
    b.Ativar();
    // The buffer prints when an entry takes it past this count, not when it reaches it: the first
    // two calls only queue, and the third sends everything. Entries count here and not lines,
    // since the first one alone holds two lines.
    b.LinhasBuffer = 2;
    b.BufferAdd("a\r\nb");
    b.BufferAdd("c");
    EXPECT_TRUE(readFile(captura()).isEmpty());
    b.BufferAdd("d\re");
    EXPECT_EQ(readFile(captura()), QByteArray("a\nb\nc\nd\ne\n"));
    EXPECT_TRUE(b.Buffer().isEmpty());
}

TEST_F(PosPrinterTest, StatusCheckBeforePrinting)
{
    TStandinPrinterProcess s(standinProgram(), "epson");
    ASSERT_TRUE(s.started());
    struct Row { QStringList estados; QString erro; };
    // With several faults at once one is reported: the open cover before missing paper, and
    // missing paper before the general error. Low paper and an open drawer do not stop a job.
    const std::vector<Row> rows = {
        {{"paper_out", "error"}, "Impressora Sem Papel"},
        {{"cover_open", "paper_out"}, "Impressora com Tampa Aberta"},
        {{"offline"}, "Impressora Desligada"},
        {{"error"}, "Impressora em Erro"},
        {{"paper_low", "drawer_open"}, "<sem erro>"},
    };
    for (const Row &r : rows) {
        // "ok" clears the states of the previous row; the ones set after it add up.
        ASSERT_TRUE(s.setState("ok"));
        for (const QString &e : r.estados) ASSERT_TRUE(s.setState(e));
        TFxPosPrinter p;
        p.setModelo(ppEscPosEpson);
        p.setPorta(s.porta());
        p.VerificarImpressora = true;
        p.Ativar();
        p.BufferAdd("linha do buffer");
        EXPECT_EQ(erroDe([&] { p.Imprimir("texto"); }), r.erro) << r.estados.join(",").toStdString();
        EXPECT_TRUE(p.Buffer().isEmpty());
    }
    s.sync();
    EXPECT_EQ(s.events("line").size(), 2);   // only the job of the printer without fault: its two lines
    // Inverted drawer sensor and retries.
    ASSERT_TRUE(s.setState("ok"));
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    p.setPorta(s.porta());
    p.ConfigGaveta().SinalInvertido = true;
    // The component is not active at this point: the status read opens the port for itself and
    // closes it again.
    EXPECT_TRUE(p.LerStatusImpressora(2).has(stGavetaAberta));
    EXPECT_FALSE(p.Ativo());   // restored
    ASSERT_TRUE(s.setState("silent"));
    // Silence on three tries is reported as a status and does not raise.
    EXPECT_TRUE(p.LerStatusImpressora(3).has(stErroLeitura));
}

TEST_F(PosPrinterTest, HookAndUsbIdentificationOnActivation)
{
    instalar("InterfaceEpsonNF", "libInterfaceEpsonNF.so");
    TFxPosPrinter p;
    // The hook behind the DLL port decides the model, so this setting is replaced by the Epson one
    // on activation.
    p.setModelo(ppEscBematech);
    p.setPorta("DLL");
    p.VerificarImpressora = true;
    script("Le_Status=32\n");
    p.Ativar();
    EXPECT_EQ(p.Modelo(), ppEscPosEpson);
    ASSERT_TRUE(p.Hook());
    EXPECT_EQ(p.Hook()->BrandName(), "EPSON");
    EXPECT_EQ(erroDe([&] { p.Imprimir("x"); }), "Impressora Sem Papel");
    // The status is asked again for each job, so the same open printer works once the library
    // answers 24 in place of 32.
    script("Le_Status=24\nLe_Status_Gaveta=2\n");
    p.Imprimir("ok\n");
    // The journal shows the bytes handed to the library: the initialisation, then 6F 6B 0A for
    // "ok" and its line feed.
    EXPECT_TRUE(journal().contains("ComandoTX(1B 32 1B 74 02 6F 6B 0A)"));
    p.AbrirGaveta();
    // ESC p with drawer 0 and the pulse times 32 and C8, which are 50 and 200 in decimal.
    EXPECT_TRUE(journal().contains("ComandoTX(1B 70 00 32 C8)"));
    p.Desativar();

    const QString root = home.file("sys");
    // A small copy of the Linux sysfs layout: the device link of the tty points to the interface
    // directory, and the vendor and product ids lie one level above it.
    QDir().mkpath(root + "/devices/usb1/1-1/iface");
    writeFile(root + "/devices/usb1/1-1/idVendor", "0b1b\n");
    writeFile(root + "/devices/usb1/1-1/idProduct", "0003\n");
    QDir().mkpath(root + "/class/tty/ttyACM7");
    QFile::link(root + "/devices/usb1/1-1/iface", root + "/class/tty/ttyACM7/device");
    // The table knows the device, but the entry does not name a printer model, so activation is
    // refused and the component stays inactive.
    writeFile(home.file("usb.txt"), "0b1b:0003 etiqueta\n");
    TFxDevice::setUSBSysfsRoot(root);
    TFxDevice::setUSBTabela(home.file("usb.txt"));
    TFxPosPrinter q;
    q.setPorta("/dev/ttyACM7");
    EXPECT_EQ(erroDe([&] { q.Ativar(); }), "Porta: /dev/ttyACM7 não está conectada a uma Impressora");
    EXPECT_FALSE(q.Ativo());
}

// ---------------------------------------------------------------- drivers end to end

struct DriverCase {
    const char *name;
    TImpressoras kind;
    const char *dialeto;
    QString modo;   // tcp, pty, file
};

// Queues a job with the things the driver test checks: a bold, expanded and centred title, plain
// lines, a right-aligned total and a barcode. The plain line follows the title, so bold left
// switched on would show there.
void voucher(AMiniImpressora &d)
{
    TFonteMiniImpressora titulo;
    titulo.Negrito = true;
    titulo.Alinhamento = Centralizado;
    titulo.Densidade = Expandido;
    d.AddTexto("CUPOM", &titulo);
    d.AddTexto("Item simples", nullptr);
    TFonteMiniImpressora total;
    total.Negrito = true;
    total.Alinhamento = ADireita;
    d.AddTexto("TOTAL 10,00", &total);
    d.AddCodigoBarras("7891234567895", ean13);
    d.AddTexto("Obrigado", nullptr);
}

QList<QJsonObject> eventosDaCaptura(const QString &dialeto, const QString &arquivo)
{
    return TStandinPrinterProcess::decode(dialeto, readFile(arquivo));
}

// Keeps the events in their order of arrival, which the comparison of the printed texts relies on.
QList<QJsonObject> doTipo(const QList<QJsonObject> &evs, const QString &t)
{
    QList<QJsonObject> r;
    for (const QJsonObject &e : evs)
        if (e.value("type").toString() == t) r << e;
    return r;
}

TEST_F(PosPrinterTest, EveryModelDriverPrintsAVoucher)
{
    const std::vector<DriverCase> rows = {
        {"bematech tcp", impBematechPOS, "bematech", "tcp"}, {"epson tcp", impEpsonPOS, "epson", "tcp"},
        {"daruma tcp", impDarumaPOS, "daruma", "tcp"},       {"elgin tcp", impElginPOS, "epson", "tcp"},
        {"tanca tcp", impTancaPOS, "epson", "tcp"},          {"bematech serial", impBematechPOS, "bematech", "pty"},
        {"epson arquivo", impEpsonPOS, "epson", "file"},
    };
    for (const DriverCase &r : rows) {
        std::unique_ptr<TStandinPrinterProcess> s;
        // A capture file needs no process. s then stays null, and the choice of port and the
        // source of the events below follow from that.
        if (r.modo != "file") {
            s = std::make_unique<TStandinPrinterProcess>(standinProgram(), r.dialeto, r.modo);
            ASSERT_TRUE(s->started()) << r.name;
        }
        QFile::remove(captura());
        mini().SetFabricante(r.kind);
        mini().SetPorta(s ? s->porta() : "FILE:" + captura());
        {
            // The inner scope destroys the driver, so it no longer holds the port when the events
            // are read or the capture is decoded.
            auto d = TMiniImpressoraFactory::GetAMiniImpressora();
            ASSERT_TRUE(d) << r.name;
            ASSERT_TRUE(d->GetFxPosPrinter()) << r.name;
            voucher(*d);
            EXPECT_TRUE(d->Imprimir(true)) << r.name;
            EXPECT_TRUE(d->Buffer().isEmpty());
            // The one drawer event expected below comes from this call; the voucher itself opens
            // no drawer.
            d->AbrirGaveta();
        }
        QList<QJsonObject> evs;
        if (s) {
            s->sync();
            evs = s->events();
        } else {
            evs = eventosDaCaptura(r.dialeto, captura());
        }
        QStringList textos;
        for (const QJsonObject &l : doTipo(evs, "line"))
            if (!l.value("text").toString().trimmed().isEmpty()) textos << l.value("text").toString().trimmed();
        EXPECT_EQ(textos, QStringList({"CUPOM", "Item simples", "TOTAL 10,00", "Obrigado"})) << r.name;
        for (const QJsonObject &l : doTipo(evs, "line")) {
            const QString t = l.value("text").toString().trimmed();
            if (t == "CUPOM") {
                EXPECT_TRUE(l.value("bold").toBool()) << r.name;
                EXPECT_TRUE(l.value("expanded").toBool()) << r.name;
                // An expanded character takes two columns, which leaves 24 of the 48, and (24 - 5)
                // / 2 rounds down to 9.
                EXPECT_EQ(l.value("text").toString().indexOf("CUPOM"), 9) << r.name;   // centred in 24 columns
            }
            if (t == "TOTAL 10,00") {
                EXPECT_TRUE(l.value("bold").toBool()) << r.name;
                // 37 blanks and the 11 characters of the text fill the line of 48.
                EXPECT_EQ(l.value("text").toString().size(), 48) << r.name;
                EXPECT_TRUE(l.value("text").toString().endsWith("TOTAL 10,00")) << r.name;
            }
            if (t == "Item simples") {
                EXPECT_FALSE(l.value("bold").toBool()) << r.name;
            }
        }
        const auto barras = doTipo(evs, "barcode");
        ASSERT_EQ(barras.size(), 1) << r.name;
        EXPECT_EQ(barras[0].value("symbology").toString(), "EAN13") << r.name;
        // The first 12 of the 13 digits arrive. The last one, 5, is the check digit: the others,
        // weighted 1 and 3 in turn, add up to 135, and 5 more reach a multiple of ten.
        EXPECT_EQ(barras[0].value("data").toString(), "789123456789") << r.name;
        EXPECT_EQ(barras[0].value("height").toInt(), 80) << r.name;
        EXPECT_TRUE(barras[0].value("hri").toBool()) << r.name;
        const auto cortes = doTipo(evs, "cut");
        ASSERT_EQ(cortes.size(), 1) << r.name;
        EXPECT_FALSE(cortes[0].value("partial").toBool()) << r.name;
        EXPECT_EQ(doTipo(evs, "drawer").size(), 1) << r.name;
        EXPECT_TRUE(doTipo(evs, "unknown").isEmpty()) << r.name;
        if (r.kind == impDarumaPOS) {
            EXPECT_EQ(doTipo(evs, "setup").size(), 1) << r.name;
        }
    }
}

// Lines per block: a block starts after the status questions that precede it.
QList<int> blocos(const QList<QJsonObject> &evs)
{
    // Several questions in a row open one block: question, question, line, line, question, line
    // gives {2, 1}. Lines that come before the first question are not counted.
    QList<int> r;
    bool emPergunta = false;
    for (const QJsonObject &e : evs) {
        const QString t = e.value("type").toString();
        if (t == "question") {
            if (!emPergunta) r << 0;
            emPergunta = true;
        } else if (t == "line") {
            emPergunta = false;
            if (!r.isEmpty()) ++r.last();
        }
    }
    return r;
}

TEST_F(PosPrinterTest, BlocksStatusQuestionsAndLineByLine)
{
    struct Row { const char *name; TImpressoras kind; const char *dialeto; bool linhaALinha; QList<int> blocos; };
    // The 17 lines go out as one, then 15, then the rest. The Epson job has five more lines at its
    // end, so its last block holds 6. Line by line, each of the 17 has its own status questions in
    // front.
    const std::vector<Row> rows = {
        {"bematech", impBematechPOS, "bematech", false, {1, 15, 1}},
        {"epson", impEpsonPOS, "epson", false, {1, 15, 6}},
        {"bematech linha a linha", impBematechPOS, "bematech", true, QList<int>(17, 1)},
    };
    for (const Row &r : rows) {
        TStandinPrinterProcess s(standinProgram(), r.dialeto);
        ASSERT_TRUE(s.started());
        mini().SetFabricante(r.kind);
        mini().SetPorta(s.porta());
        {
            auto d = TMiniImpressoraFactory::GetAMiniImpressora();
            ASSERT_TRUE(d);
            d->setLinhaALinha(r.linhaALinha);
            for (int i = 1; i <= 17; ++i) d->AddTexto(QStringLiteral("Linha %1").arg(i), nullptr);
            EXPECT_TRUE(d->Imprimir(true));
        }
        s.sync();
        EXPECT_EQ(blocos(s.events()), r.blocos) << r.name;
    }
}

TEST_F(PosPrinterTest, FaultyPrinterPrintsNothing)
{
    struct Row { const char *estado; QString erro; };
    for (const Row &r : std::vector<Row>{{"paper_out", "Impressora Sem Papel"}, {"offline", "Impressora Desligada"}}) {
        TStandinPrinterProcess s(standinProgram(), "epson");
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.setState(r.estado));
        mini().SetFabricante(impEpsonPOS);
        mini().SetPorta(s.porta());
        auto d = TMiniImpressoraFactory::GetAMiniImpressora();
        ASSERT_TRUE(d);
        voucher(*d);
        EXPECT_EQ(erroDe([&] { d->Imprimir(true); }), r.erro) << r.estado;
        EXPECT_TRUE(d->Buffer().isEmpty());
        // The driver goes before the events are read, so anything it still sent on closing would
        // be among them.
        d.reset();
        s.sync();
        EXPECT_TRUE(s.events("line").isEmpty()) << r.estado;
        EXPECT_TRUE(s.events("barcode").isEmpty()) << r.estado;
    }
    mini().SetFabricante(impBematechPOS);
    // The factory opens the port while it builds the driver, so a connection that fails shows up
    // here and not at the first print. Only the start of the message is compared; the reason that
    // follows is left open.
    mini().SetPorta("TCP:127.0.0.1:1");
    EXPECT_TRUE(erroDe([] { TMiniImpressoraFactory::GetAMiniImpressora(); })
                    .startsWith("TMiniImpressoraFactory.GetAMiniImpressora: Não foi possível abrir a porta TCP:127.0.0.1:1: "));
}

TEST_F(PosPrinterTest, CallerTextIsPrintedLiterally)
{
    TStandinPrinterProcess s(standinProgram(), "epson");
    ASSERT_TRUE(s.started());
    mini().SetFabricante(impEpsonPOS);
    mini().SetPorta(s.porta());
    {
        auto d = TMiniImpressoraFactory::GetAMiniImpressora();
        TFonteMiniImpressora f;
        f.Alinhamento = ADireita;
        d->AddTexto("</abre_gaveta></corte_total>", nullptr);
        d->AddTexto("a<b</ae></zera>", &f);
        EXPECT_TRUE(d->Imprimir(true));
    }
    s.sync();
    QStringList textos;
    for (const QJsonObject &l : s.events("line"))
        if (!l.value("text").toString().trimmed().isEmpty()) textos << l.value("text").toString();
    ASSERT_EQ(textos.size(), 2);
    EXPECT_EQ(textos[0].trimmed(), "</abre_gaveta></corte_total>");
    // The text is 15 characters long, so 33 blanks go before it. The padding counts the caller's
    // characters and not the markup that keeps them literal.
    EXPECT_EQ(textos[1], QString(48 - 15, ' ') + "a<b</ae></zera>");
    // A drawer pulse or a reset here would mean that a tag inside the text had been carried out.
    EXPECT_TRUE(s.events("drawer").isEmpty());
    EXPECT_EQ(s.events("cut").size(), 1);   // only the job's own cut
    EXPECT_EQ(s.events("init").size(), 0);
}

// An empty f makes the test pass a null font in place of a filled one.
struct TagsDriverCase { const char *name; std::function<void(TFonteMiniImpressora &)> f; QString texto; QString esperado; };

TEST_F(PosPrinterTest, DriverMarkup)
{
    TTestHome h2;
    // Styles nest from the density on the outside to the alignment on the inside and close the
    // other way round; </fb> and </fa> change the font before and after them. Double height adds
    // no tag. Of the caller's own text only the < is wrapped, because that is what would start a
    // tag.
    const std::vector<TagsDriverCase> rows = {
        {"sem fonte", nullptr, "x", "<ae>x</ae>"},
        {"padrão com altura dupla", [](TFonteMiniImpressora &f) { f.DuplaAltura = true; }, "x", "<ae>x</ae>"},
        {"negrito centrado", [](TFonteMiniImpressora &f) { f.Negrito = true; f.Alinhamento = Centralizado; }, "x", "<n><ce>x</ce></n>"},
        {"tudo", [](TFonteMiniImpressora &f) { f.Negrito = f.Italico = f.Sublinhado = f.FonteElite = true; f.Densidade = Condensado; f.Alinhamento = ADireita; },
         "x", "</fb><c><s><i><n><ad>x</ad></n></i></s></c></fa>"},
        {"expandido", [](TFonteMiniImpressora &f) { f.Densidade = Expandido; }, "x", "<e><ae>x</ae></e>"},
        {"texto com tag", nullptr, "<x>", "<ae><ignorar_tags><</ignorar_tags>x></ae>"},
    };
    mini().SetFabricante(impEpsonPOS);
    mini().SetPorta("FILE:" + captura());
    auto d = TMiniImpressoraFactory::GetAMiniImpressora();
    ASSERT_TRUE(d);
    for (const TagsDriverCase &r : rows) {
        // Without this the entries of earlier rows would stay in the buffer and the comparison
        // with a single entry would fail.
        d->LimparBuf();
        TFonteMiniImpressora f;
        if (r.f) r.f(f);
        d->AddTexto(r.texto, r.f ? &f : nullptr);
        EXPECT_EQ(d->Buffer(), QStringList{r.esperado}) << r.name;
    }
    d->LimparBuf();
    d->AddCodigoBarras("", ean13);
    d->AddCodigoBarras("123", qrCode);
    d->AddCodigoBarras("9", i2of5);
    d->AddCorte();
    d->AddImagem();
    // The empty EAN-13 is still queued, as an empty element, while the 123 given as qrCode appears
    // nowhere. The bar settings are entries of their own and stand ahead of the one that holds the
    // 9.
    EXPECT_EQ(d->Buffer(), QStringList({"<n><ean13></ean13></n>", "<barra_mostrar>1</barra_mostrar><barra_altura>80</barra_altura>",
                                        "<barra_mostrar>1</barra_mostrar><barra_altura>80</barra_altura>", "<n><inter>9</inter></n>",
                                        "</corte_total>", "</ce></logo></ae>"}));
    d->LimparBuf();
    // With nothing queued this driver makes no job, whereas the spooler returns true for an empty
    // buffer.
    EXPECT_FALSE(d->Imprimir(true));
}

TEST_F(PosPrinterTest, ModelSettings)
{
    struct Row { TImpressoras kind; TFxPosPrinterModelo modelo; QString params; int kc1, kc2; TFxPosPaginaCodigo pc; };
    // Bematech and Daruma take this rate. The Epson, Elgin and Tanca rows keep rates of their own
    // and add a handshake.
    mini().SetBaudRate(19200);
    const std::vector<Row> rows = {
        {impBematechPOS, ppEscBematech, "BAUD=19200", 32, 32, pc850},
        {impEpsonPOS, ppEscPosEpson, "BAUD=38400 HANDSHAKE=DTR/DSR", 32, 32, pc850},
        {impDarumaPOS, ppEscDaruma, "BAUD=19200", 1, 0, pc1252},
        {impElginPOS, ppEscPosEpson, "BAUD=38400 HANDSHAKE=DTR/DSR", 48, 48, pc850},
        {impTancaPOS, ppEscPosEpson, "BAUD=115200 HANDSHAKE=DTR/DSR", 1, 0, pc850},
    };
    for (const Row &r : rows) {
        mini().SetFabricante(r.kind);
        mini().SetPorta("FILE:" + captura());
        // -1 in the first code selects the model's defaults for both codes: from the second row on
        // the second code still holds 300, yet kc2 is expected.
        mini().SetKeyCode1(-1);
        auto d = TMiniImpressoraFactory::GetAMiniImpressora();
        TFxPosPrinter *p = d->GetFxPosPrinter();
        EXPECT_EQ(p->Modelo(), r.modelo) << r.kind;
        EXPECT_EQ(p->Device.ParamsString, r.params) << r.kind;
        EXPECT_EQ(p->ConfigLogo().KeyCode1, r.kc1) << r.kind;
        EXPECT_EQ(p->ConfigLogo().KeyCode2, r.kc2) << r.kind;
        EXPECT_EQ(p->PaginaDeCodigo(), r.pc) << r.kind;
        EXPECT_EQ(p->EspacoEntreLinhas(), 40) << r.kind;
        EXPECT_TRUE(p->VerificarImpressora);
        // The component comes active from the factory, before anything is printed.
        EXPECT_TRUE(p->Ativo());
        mini().SetKeyCode1(5);
        mini().SetKeyCode2(300);
        auto e = TMiniImpressoraFactory::GetAMiniImpressora();
        EXPECT_EQ(e->GetFxPosPrinter()->ConfigLogo().KeyCode1, 5);
        // The code is kept as one byte: 300 - 256 = 44.
        EXPECT_EQ(e->GetFxPosPrinter()->ConfigLogo().KeyCode2, 44);
    }
}

} // namespace

namespace {

TEST_F(PosPrinterTest, PortControlAndSendCallback)
{
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    p.setPorta("FILE:" + captura());
    p.ControlePorta = true;
    // Inactive with port control: it activates itself; the port closes after each send, so a file
    // port gets the initialisation again before the second copy.
    p.Imprimir("x\n", false, true, true, 2);
    EXPECT_FALSE(p.Device.Ativo());
    const QByteArray ini = hx("1B 32 1B 74 02");
    EXPECT_EQ(toHex(readFile(captura())), toHex(ini + "x\n" + ini + "x\n"));
    // The send callback may take a string over; activation drops it.
    QList<QByteArray> vistos;
    // Setting tratado to true tells the component that the string is dealt with, so nothing
    // reaches the file.
    p.OnEnviarStringDevice = [&](const QByteArray &s, bool &tratado) { vistos << s; tratado = true; };
    p.Imprimir("y");
    EXPECT_EQ(vistos.size(), 1);
    EXPECT_EQ(toHex(readFile(captura())), toHex(ini + "x\n" + ini + "x\n"));
    p.Desativar();
    // Set while the component is inactive, so the next Ativar clears it. A callback that is to
    // last has to be assigned after activation.
    p.OnEnviarStringDevice = [&](const QByteArray &s, bool &tratado) { vistos << s; tratado = true; };
    p.Ativar();
    EXPECT_FALSE(bool(p.OnEnviarStringDevice));
    // A cut and a drawer pulse each wait 500 ms on the program clock.
    const qint64 antes = clock.elapsedMs();
    p.CortarPapel(true);
    p.AbrirGaveta(2);
    EXPECT_GE(clock.elapsedMs() - antes, 1000);
    // 1D 56 01 is the partial cut. The port closed after it, so the initialisation stands again
    // before the pulse, and drawer 2 goes out as 01.
    EXPECT_TRUE(readFile(captura()).endsWith(hx("1D 56 01") + ini + hx("1B 70 01 32 C8")));
}

} // namespace

// With --jobs the stand-in files what each connection printed, named by time and the kind its
// title tells, QR codes readable; a connection that printed nothing leaves no file.
TEST_F(PosPrinterTest, StandinFilesEachPrintJobByItsKind)
{
    const QString pasta = home.file("Impressos");
    TStandinPrinterProcess s(standinProgram(), "epson", "tcp", {"--jobs", pasta});
    ASSERT_TRUE(s.started()) << s.erro().toStdString();
    // Tags take effect in these texts, since they go straight to the component and not through a
    // driver's AddTexto.
    const char *const jobs[] = {
        "<c>Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica</c>\n<qrcode>https://sefaz.test/qr?p=123|2</qrcode>\nfim\n",
        "VIA CLIENTE\nAPROVADA\n",
        "",
    };
    // Each round opens and closes its own connection, which is what bounds a job; the empty text
    // connects and prints nothing.
    for (const char *texto : jobs) {
        TFxPosPrinter p;
        p.setModelo(ppEscPosEpson);
        p.setPorta(s.porta());
        p.Ativar();
        if (*texto) p.Imprimir(QString::fromUtf8(texto));
        p.Desativar();
    }
    s.sync();
    // The names begin with the time, so sorting by name gives the order of printing and the index
    // tells the job.
    const QStringList arquivos = QDir(pasta).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(arquivos.size(), 2) << arquivos.join(", ").toStdString();
    EXPECT_TRUE(arquivos[0].endsWith("-danfe-nfce.txt")) << arquivos[0].toStdString();
    EXPECT_TRUE(arquivos[1].endsWith("-comprovante-cartao.txt")) << arquivos[1].toStdString();
    const QString danfe = QString::fromUtf8(readFile(pasta + "/" + arquivos[0]));
    EXPECT_TRUE(danfe.contains("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica")) << danfe.toStdString();
    // The QR code is filed as its data in plain text, with the | kept.
    EXPECT_TRUE(danfe.contains("[QR Code] https://sefaz.test/qr?p=123|2\n")) << danfe.toStdString();
    EXPECT_TRUE(danfe.contains("fim\n"));
}
