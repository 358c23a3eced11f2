// NF-e events on A4: the correction letter, cancellation, EPEC and other kinds as sheets that are
// no fiscal document, read back from their PDF; events of loaded notes printed one job each.
#include "fiscal_print/FxNFeDANFeEventoRL.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/FxNFe.h"
#include "nfe/NotasFiscais.h"
#include "NFeDeTeste.h"
#include "RelatorioDeTeste.h"
#include "support/CupsPrivado.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace nfeteste;
using fimp::rel::teste::executar;

namespace {

// Collapsing white space lets a phrase be found even where the PDF wraps it over two lines. Pass
// false for simples when the line breaks themselves are being tested.
QString texto(const QString &pdf, bool simples = true)
{
    const QString t = executar(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    return simples ? t.simplified() : t;
}

// If pdfinfo prints no page count, the capture is empty and the result is 0, which no caller
// expects.
int paginas(const QString &pdf)
{
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(executar(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// Adds to the list an event already registered by the authority (status 135), one day after the
// note's emission and registered 30 seconds later. The list owns the item, and the caller fills in
// what is specific to the kind. The environment is left at its default, which the correction
// letter's test expects to print as production.
TInfEventoCollectionItem &evento(TEventoNFe &l, const fis::TNFe &n, TfisTpEvento tipo)
{
    TInfEventoCollectionItem *e = l.Evento.New();
    e->InfEvento.chNFe = chave(n);
    e->InfEvento.tpEvento = tipo;
    e->InfEvento.dhEvento = kEmissao.addDays(1);
    e->InfEvento.nSeqEvento = 1;
    e->InfEvento.versaoEvento = QStringLiteral("1.00");
    e->RetInfEvento.cStat = 135;
    e->RetInfEvento.xMotivo = QStringLiteral("Evento registrado e vinculado a NF-e");
    e->RetInfEvento.nProt = QStringLiteral("135240000077777");
    e->RetInfEvento.dhRegEvento = kEmissao.addDays(1).addSecs(30);
    return *e;
}

// Semicolons separate the second and third conditions, while the first follows a colon and a
// space. The test expects all three to begin a line, so both forms of break are exercised.
const QString kCondicoes = QStringLiteral(
    "A Carta de Correcao e disciplinada pelo art. 7o do Convenio S/N, de 15 de dezembro de 1970, e pode ser utilizada para "
    "regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
    "determinam o valor do imposto;II - a correcao de dados cadastrais;III - a data de emissao ou de saida.");

// Holds one note, a list of events and the A4 layout whose margins and system name the event sheet
// uses. Events added by a test stay in the list until the test ends.
class EventoA4 : public ::testing::Test {
protected:
    void SetUp() override
    {
        preencher(nfe);
        danfe.MostraPreview = false;
        danfe.Sistema = QStringLiteral("MAVO SISTEMAS");
    }
    // Saves the event straight to a PDF, without a print queue, keeps a copy among the test
    // documents and checks the margins before returning the path. A null n means that the note of
    // the event is not at hand.
    QString salvar(const TInfEventoCollectionItem &e, const fis::TNFe *n, const QString &nome)
    {
        const QString pdf = home.file(nome + QStringLiteral(".pdf"));
        fimp::TfrlDANFeEventoRL::SalvarPDF(danfe, e, n, pdf);
        QFile f(pdf);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pdf.toStdString();
        TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("evento-a4-") + nome + QStringLiteral(".pdf"), f.readAll());
        naFolha(pdf);
        return pdf;
    }
    void naFolha(const QString &pdf) const
    {
        // The helper returns text about any ink beyond the right or bottom margin, so an empty
        // string means that everything stayed inside.
        EXPECT_EQ(fimp::rel::teste::tintaForaDaAreaImpressa(pdf, danfe.MargemDireita, danfe.MargemInferior), QString()) << pdf.toStdString();
    }

    TTestHome home;
    fis::TNFe nfe;
    TEventoNFe eventos;
    fimp::TFxNFeDANFeRL danfe;
};

} // namespace

// The correction letter is the one kind tested here with conditions of use. They stay on the first
// page and push the correction to a second, hence the two pages.
TEST_F(EventoA4, CartaDeCorrecaoComCondicoesEmLinhasECorrecaoEmPaginaPropria)
{
    TInfEventoCollectionItem &e = evento(eventos, nfe, teCCe);
    e.InfEvento.detEvento.setxCondUso(kCondicoes);
    e.InfEvento.detEvento.xCorrecao = QStringLiteral("ONDE SE LE VOLUMES 2;LEIA-SE VOLUMES 3");
    const QString pdf = salvar(e, &nfe, QStringLiteral("cce"));
    EXPECT_TRUE(executar(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Evento - Nota fiscal nº 000.001.234")));
    ASSERT_EQ(paginas(pdf), 2);
    const QString t = texto(pdf);
    // The values come from different places: 05/24 is the month and year of the note's emission,
    // and 21/05/2024 09:15:30 is the event's registration, one day and 30 seconds after the note's
    // 20/05/2024 09:15:00.
    for (const QString &s : {QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA"), QStringLiteral("Não possui valor fiscal. Simples representação do evento indicado abaixo."),
                             QStringLiteral("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA."), QStringLiteral("MODELO"), QStringLiteral("55"),
                             QStringLiteral("001"), QStringLiteral("000.001.234"), QStringLiteral("05/24"), QStringLiteral("PRODUÇÃO"),
                             QStringLiteral("135 - Evento registrado e vinculado a NF-e"), QStringLiteral("135240000077777"), QStringLiteral("21/05/2024 09:15:30"),
                             QStringLiteral("110110"), QStringLiteral("CONDIÇÕES DE USO"), QStringLiteral("CORREÇÃO"), QStringLiteral("EMITENTE"),
                             QStringLiteral("DISTRIBUIDORA EXEMPLO LTDA"), QStringLiteral("COMPRADORA MODELO S.A."), QStringLiteral("MAVO SISTEMAS")})
        EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("JUSTIFICATIVA")));
    // each condition on a line of its own; the correction on the second page, a line per part
    QStringList linhas;
    // The line breaks are kept this time and the indentation is removed, so that startsWith tests
    // the first word of each printed line.
    for (const QString &l : texto(pdf, false).split(QLatin1Char('\n')))
        linhas << l.trimmed();
    auto comeca = [&](const char *p) {
        return std::any_of(linhas.begin(), linhas.end(), [&](const QString &l) { return l.startsWith(QString::fromUtf8(p)); });
    };
    for (const char *p : {"I - as variaveis", "II - a correcao de dados cadastrais", "III - a data de emissao", "LEIA-SE VOLUMES 3"})
        EXPECT_TRUE(comeca(p)) << p;
    // Extracting from page 2 onwards proves where the correction is, which a search of the whole
    // text could not.
    const QString pagina2 = executar(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(pagina2.contains(QStringLiteral("ONDE SE LE VOLUMES 2")));
    const QString png = home.file(QStringLiteral("cce"));
    // One page at 300 dpi gives the bar code enough pixels to be read. With -singlefile the image
    // is named cce.png, without a page number, which is the name passed to the reader below.
    executar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
    // --raw leaves the bare content, one code a line. A whole line must equal the 44 digits of the
    // key, so a partial reading does not pass.
    const QString codigos = executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png")});
    EXPECT_TRUE(codigos.split(QLatin1Char('\n')).contains(chave(nfe))) << codigos.toStdString();
}

// One row for each kind of event, with texts that must appear and texts that must not. The absent
// ones catch a box belonging to another kind, such as conditions of use on a cancellation.
TEST_F(EventoA4, TextosPorTipoDeEvento)
{
    struct Caso {
        const char *nome;
        TfisTpEvento tipo;
        std::function<void(TInfEventoCollectionItem &)> ajuste;
        bool comNota;
        QStringList presentes, ausentes;
    };
    const std::vector<Caso> casos = {
        {"cancellation in homologation", teCancelamento,
         [](TInfEventoCollectionItem &e) {
             e.InfEvento.tpAmb = taHomologacao;
             e.InfEvento.detEvento.xJust = QStringLiteral("ERRO NA DIGITACAO DOS ITENS");
         },
         true,
         {QStringLiteral("CANCELAMENTO DE NF-E"), QStringLiteral("JUSTIFICATIVA"), QStringLiteral("ERRO NA DIGITACAO DOS ITENS"),
          QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL")},
         {QStringLiteral("CONDIÇÕES DE USO"), QStringLiteral("CORREÇÃO")}},
        {"EPEC: the four lines of its description", teEPECNFe,
         [](TInfEventoCollectionItem &e) {
             // The amounts must come out in Brazilian format, 1234.5 as 1.234,50, and a zero ICMS
             // ST is still printed as 0,00. The labels are compared after white space is
             // collapsed, so padding between label and colon does not matter.
             TDetEvento &d = e.InfEvento.detEvento;
             d.dest.CNPJCPF = QStringLiteral("44555666000199");
             d.vNF = C("1234.5");
             d.vICMS = C("222.21");
             d.vST = C("0");
         },
         true,
         {QStringLiteral("EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC"), QStringLiteral("DESCRIÇÃO"), QStringLiteral("Destinatário : 44555666000199"),
          QStringLiteral("Valor da Nota : 1.234,50"), QStringLiteral("Valor do ICMS : 222,21"), QStringLiteral("Valor do ICMS ST: 0,00")},
         {QStringLiteral("JUSTIFICATIVA"), QStringLiteral("CORREÇÃO")}},
        {"a manifestation without its note: no issuer nor recipient, the number from the key", teManifDestCiencia, [](TInfEventoCollectionItem &) {},
         false, {QStringLiteral("CIÊNCIA DA EMISSÃO/OPERAÇÃO"), QStringLiteral("000.001.234")},
         {QStringLiteral("EMITENTE"), QStringLiteral("DESTINATÁRIO"), QStringLiteral("DISTRIBUIDORA")}},
        {"a kind without a title of its own", teEncerramento, [](TInfEventoCollectionItem &) {}, true, {QStringLiteral("NOME DO EVENTO")}, {}},
    };
    int k = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TInfEventoCollectionItem &e = evento(eventos, nfe, c.tipo);
        c.ajuste(e);
        // The counter gives each case its own PDF. Without a note the sheet must take the number
        // from the event's key, and the document title checked below must show the same number.
        const QString pdf = salvar(e, c.comNota ? &nfe : nullptr, QStringLiteral("tipo-%1").arg(++k));
        const QString t = texto(pdf);
        for (const QString &s : c.presentes)
            EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
        for (const QString &s : c.ausentes)
            EXPECT_FALSE(t.contains(s)) << s.toStdString();
        if (!c.comNota)
            EXPECT_TRUE(executar(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Evento - Nota fiscal nº 000.001.234")));
    }
}

// Through the NF-e component: each event with its own loaded note, one job each; a key that
// matches no loaded note prints without the parties.
TEST_F(EventoA4, EventosDasNotasCarregadasUmTrabalhoCada)
{
    TCupsPrivado &cups = TCupsPrivado::instancia();
    ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
    TFxNFe fx;
    for (int k = 0; k < 2; ++k) {
        fis::TNFe &n = fx.NotasFiscais().Add().NFe();
        preencher(n);
        // The number is part of the access key, so the Id is rebuilt after changing it. Events are
        // matched to notes by that key, and two notes with equal keys could not be told apart.
        n.Ide.nNF = 3000 + k;
        n.Emit.xNome = QStringLiteral("EMITENTE NUMERO %1").arg(k + 1);
        n.infNFe.ID = QStringLiteral("NFe") + MontarChaveAcesso(35, QStringLiteral("11222333000181"), 1, 55, 10203040, 1, n.Ide.nNF, kEmissao);
    }
    // This note is never added to the component, so its event has a valid key with nothing loaded
    // to match.
    fis::TNFe avulsa;
    preencher(avulsa);
    avulsa.Ide.nNF = 3999;
    avulsa.infNFe.ID = QStringLiteral("NFe") + MontarChaveAcesso(35, QStringLiteral("11222333000181"), 1, 55, 10203040, 1, 3999, kEmissao);
    // The events are added in the reverse of the notes' order. Pairing by position would print
    // issuer 1 on the event of note 3001, whereas pairing by key prints issuer 2. The casts give
    // the list a single element type.
    for (const fis::TNFe *n : {static_cast<const fis::TNFe *>(&fx.NotasFiscais().GetItem(1).NFe()), static_cast<const fis::TNFe *>(&fx.NotasFiscais().GetItem(0).NFe()),
                               static_cast<const fis::TNFe *>(&avulsa)})
        evento(fx.EventoNFe(), *n, teCancelamento).InfEvento.detEvento.xJust = QStringLiteral("DESISTENCIA DO CLIENTE");
    danfe.Impressora = TCupsPrivado::filaPadrao();
    fx.setDANFE(&danfe);
    fx.ImprimirEvento();
    // A null issuer marks the event without a loaded note. Its sheet must not contain the word
    // EMITENTE at all, which rules out both the box's heading and the issuers' names, as they
    // begin with the same word.
    struct Esperado {
        const char *numero;
        const char *emitente;
    } esperados[] = {{"003.001", "EMITENTE NUMERO 2"}, {"003.000", "EMITENTE NUMERO 1"}, {"003.999", nullptr}};
    for (const Esperado &x : esperados) {
        SCOPED_TRACE(x.numero);
        // Each job is found by its title, which carries the note's number, so the order in which
        // the queue finishes them does not matter.
        const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(QStringLiteral("Evento - Nota fiscal nº 000.") + QString::fromLatin1(x.numero));
        ASSERT_TRUE(t);
        naFolha(cups.arquivoDocumento(*t));
        const QString doc = texto(cups.arquivoDocumento(*t));
        EXPECT_TRUE(doc.contains(QStringLiteral("CANCELAMENTO DE NF-E")));
        if (x.emitente)
            EXPECT_TRUE(doc.contains(QString::fromLatin1(x.emitente))) << doc.toStdString();
        else
            EXPECT_FALSE(doc.contains(QStringLiteral("EMITENTE")));
    }
    fx.setDANFE(nullptr);
}
