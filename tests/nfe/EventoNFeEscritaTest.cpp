// The envEvento writer's choices on top of the layout: organ, id, author document, event time
// offset and the detail by kind; the event model's accessors.

#include "MensagensTeste.h"
#include "nfe/EnvEventoNFe.h"
#include <gtest/gtest.h>
#include <functional>

using namespace msgteste;

namespace {

// Returns the text between the first a and the next b. The search for b starts after a, so an
// earlier b can't end the match. If either mark is missing the result is a null QString, which
// compares equal to an empty one; expectations built on this helper therefore need non-empty text
// to prove that the element was written.
QString entre(const QString &s, const QString &a, const QString &b)
{
    const qsizetype i = s.indexOf(a);
    if (i < 0)
        return QString();
    const qsizetype j = s.indexOf(b, i + a.size());
    return j < 0 ? QString() : s.mid(i + a.size(), j - i - a.size());
}

// Fills what every case shares and leaves cOrgao and CNPJ untouched, so a case that doesn't set
// them shows what the writer derives from the key.
void evento(TInfEvento &e, TfisTpEvento tipo, const QString &chave)
{
    e.tpAmb = taHomologacao;
    e.chNFe = chave;
    // The expected texts keep 10:30 and change only the offset: a time marked UTC is written with
    // the organ's offset and the clock isn't converted. A QDateTime built with Qt::OffsetFromUTC
    // keeps its own offset instead.
    e.dhEvento = QDateTime(QDate(2024, 3, 15), QTime(10, 30), Qt::UTC);
    e.tpEvento = tipo;
    e.nSeqEvento = 1;
    // Protocol, reason and correction are set for every kind. The exact comparison of detEvento
    // can then show that the writer picks the fields by kind and leaves out the rest.
    e.detEvento.nProt = QStringLiteral("135240000012345");
    e.detEvento.xJust = QStringLiteral("Operacao desfeita pelo cliente");
    e.detEvento.xCorrecao = QStringLiteral("Corrige o endereco do destinatario");
}

} // namespace

TEST(EventoNFeEscritaTest, OrganIdAuthorTimeAndDetailByKind)
{
    TFusoPorUF fuso;
    struct Caso {
        const char *nome;
        TfisTpEvento tipo;
        QString chave;
        // Runs after evento(), so it can override any of the common values.
        std::function<void(TInfEvento &)> mudar;
        // autor is the whole element, tags included, or empty when no document is expected.
        QString cOrgao, autor, dhEvento, detalhe;   // detalhe: the content of detEvento
        QString id;
        // An empty list also means that GerarXML must return true.
        QStringList alertas;                        // messages, in order
    };
    const QString kCanc = QStringLiteral("<descEvento>Cancelamento</descEvento><nProt>135240000012345</nProt>"
                                         "<xJust>Operacao desfeita pelo cliente</xJust>");
    const QString kHora = QStringLiteral("2024-03-15T10:30:00-03:00");
    // Rows are positional and follow the field order of Caso. In the series 920 rows the same key
    // gives two documents: the cancellation drops the three leading zeros of 00012345678909 and
    // writes a CPF, while the manifestation writes all 14 digits as CNPJ and raises an alert. A
    // given author loses its punctuation, 123.456.789-09 becoming 12345678909, and one of 7 digits
    // is left out without an alert.
    const Caso casos[] = {
        {"organ 0 takes the key's state", teCancelamento, kChaveNFe, [](TInfEvento &) {}, "35",
         "<CNPJ>11222333000181</CNPJ>", kHora, kCanc, "ID110111" + kChaveNFe + "01", {}},
        {"stored organ 91 and the offset of its state", teManifDestCiencia, kChaveNFe,
         [](TInfEvento &e) { e.setcOrgao(91); e.CNPJ = QStringLiteral("11222333000181"); }, "91",
         "<CNPJ>11222333000181</CNPJ>", kHora, "<descEvento>Ciencia da Operacao</descEvento>",
         "ID210210" + kChaveNFe + "01", {}},
        {"organ of Amazonas writes its own offset", teCancelamento, kChaveNFe, [](TInfEvento &e) { e.setcOrgao(13); },
         "13", "<CNPJ>11222333000181</CNPJ>", "2024-03-15T10:30:00-04:00", kCanc, "ID110111" + kChaveNFe + "01", {}},
        {"an event time read with its own offset keeps it", teCancelamento, kChaveNFe,
         [](TInfEvento &e) { e.dhEvento = QDateTime(QDate(2024, 3, 15), QTime(10, 30), Qt::OffsetFromUTC, -5 * 3600); },
         "35", "<CNPJ>11222333000181</CNPJ>", "2024-03-15T10:30:00-05:00", kCanc, "ID110111" + kChaveNFe + "01", {}},
        {"correction letter number 2", teCCe, kChaveNFe,
         [](TInfEvento &e) { e.nSeqEvento = 2; e.detEvento.setxCondUso(QString()); }, "35",
         "<CNPJ>11222333000181</CNPJ>", kHora,
         "<descEvento>Carta de Correcao</descEvento><xCorrecao>Corrige o endereco do destinatario</xCorrecao>"
         "<xCondUso>" + TDetEvento::CondicaoDeUsoCCe() + "</xCondUso>",
         "ID110110" + kChaveNFe + "02", {}},
        {"key of 43 digits", teCancelamento, kChaveNFe.left(43), [](TInfEvento &) {}, "35",
         "<CNPJ>11222333000181</CNPJ>", kHora, kCanc, "ID110111" + kChaveNFe.left(43) + "01",
         {QStringLiteral("ID de Evento inválido"),
          QStringLiteral("Tamanho menor que o mínimo permitido [") + kChaveNFe.left(43) + "]",
          QStringLiteral("Chave de NFe inválida")}},
        {"series 920 key holds the author's CPF", teCancelamento, kChaveSerie920, [](TInfEvento &) {}, "35",
         "<CPF>12345678909</CPF>", kHora, kCanc, "ID110111" + kChaveSerie920 + "01", {}},
        {"a manifestation keeps the 14 digits", teManifDestDesconhecimento, kChaveSerie920, [](TInfEvento &) {}, "35",
         "<CNPJ>00012345678909</CNPJ>", kHora, "<descEvento>Desconhecimento da Operacao</descEvento>",
         "ID210220" + kChaveSerie920 + "01", {QStringLiteral("Conteúdo inválido")}},
        {"author CPF given", teCancelamento, kChaveNFe,
         [](TInfEvento &e) { e.CNPJ = QStringLiteral("123.456.789-09"); }, "35", "<CPF>12345678909</CPF>", kHora,
         kCanc, "ID110111" + kChaveNFe + "01", {}},
        {"author of another length writes no document", teCancelamento, kChaveNFe,
         [](TInfEvento &e) { e.CNPJ = QStringLiteral("1234567"); }, "35", "", kHora, kCanc,
         "ID110111" + kChaveNFe + "01", {}},
        {"operation not performed carries its reason", teManifDestOperNaoRealizada, kChaveNFe,
         [](TInfEvento &) {}, "35", "<CNPJ>11222333000181</CNPJ>", kHora,
         "<descEvento>Operacao nao Realizada</descEvento><xJust>Operacao desfeita pelo cliente</xJust>",
         "ID210240" + kChaveNFe + "01", {}},
        {"a kind the system never creates writes only its description", teEPECNFe, kChaveNFe, [](TInfEvento &) {},
         "35", "<CNPJ>11222333000181</CNPJ>", kHora, "<descEvento>EPEC</descEvento>", "ID110140" + kChaveNFe + "01",
         {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new object for each row keeps alerts, organ and author from leaking into the next one.
        TEventoNFe ev;
        ev.idLote = 3;
        ev.Versao = QStringLiteral("1.00");
        // The reference points at the item inside the list, so changes made through it reach
        // GerarXML, and the id that GerarXML assigns can be read back from it.
        TInfEvento &e = ev.Evento.New()->InfEvento;
        evento(e, c.tipo, c.chave);
        c.mudar(e);
        const bool ok = ev.GerarXML();
        const QString xml = ev.Gerador.ArquivoFormatoXML;
        // Alerts make the result false but don't stop the writing: the XML checks below also run
        // for the rows that expect alerts.
        EXPECT_EQ(ok, c.alertas.isEmpty());
        EXPECT_EQ(e.id, c.id);
        // "ID" (2) + event type (6) + key (44) + sequence padded to two digits (2) = 54; the
        // 43-digit key isn't padded, which gives 53.
        EXPECT_EQ(e.id.size(), c.chave.size() == 44 ? 54 : 53);
        // One contiguous text fixes the order of the elements too. With an empty autor, chNFe must
        // follow tpAmb directly.
        EXPECT_TRUE(xml.contains(QStringLiteral("<infEvento Id=\"") + c.id + QStringLiteral("\"><cOrgao>") + c.cOrgao +
                                 QStringLiteral("</cOrgao><tpAmb>2</tpAmb>") + c.autor + QStringLiteral("<chNFe>")))
            << xml.toStdString();
        EXPECT_EQ(entre(xml, QStringLiteral("<dhEvento>"), QStringLiteral("</dhEvento>")), c.dhEvento);
        EXPECT_EQ(entre(xml, QStringLiteral("<detEvento versao=\"1.00\">"), QStringLiteral("</detEvento>")), c.detalhe);
        QStringList msgs;
        // Keeps only the message: drops everything up to and including the first " - ", then the
        // last character.
        for (const QString &a : ev.Gerador.ListaDeAlertas)
            msgs << a.mid(a.indexOf(QLatin1String(" - ")) + 3).chopped(1);
        EXPECT_EQ(msgs, c.alertas);
    }
}

TEST(EventoNFeEscritaTest, BatchOfTwoKeepsListOrderAndEachSignatureFollowsItsEvent)
{
    TFusoPorUF fuso;
    TEventoNFe ev;
    ev.idLote = 9;
    ev.Versao = QStringLiteral("1.00");
    evento(ev.Evento.New()->InfEvento, teCancelamento, kChaveNFe);
    evento(ev.Evento.New()->InfEvento, teCancelamento, kChaveNFe2);
    // First pass, run only to assign the ids; the signatures below refer to them.
    ev.GerarXML();
    for (TInfEventoCollectionItem &item : ev.Evento)
        assinaturaFicticia(item.signature, item.InfEvento.id);
    // Second pass, now with signatures. Stops the test on failure, because everything after it
    // examines this XML.
    ASSERT_TRUE(ev.GerarXML()) << ev.Gerador.ListaDeAlertas.join('\n').toStdString();
    const QString xml = ev.Gerador.ArquivoFormatoXML;
    const QString ref1 = QStringLiteral("<Reference URI=\"#ID110111") + kChaveNFe + QStringLiteral("01\">");
    const QString ref2 = QStringLiteral("<Reference URI=\"#ID110111") + kChaveNFe2 + QStringLiteral("01\">");
    // The chain key 1, reference 1, key 2, reference 2 proves both the list order and that each
    // signature comes before the next event.
    EXPECT_LT(xml.indexOf(QStringLiteral("<chNFe>") + kChaveNFe), xml.indexOf(ref1));
    EXPECT_LT(xml.indexOf(ref1), xml.indexOf(QStringLiteral("<chNFe>") + kChaveNFe2));
    EXPECT_LT(xml.indexOf(QStringLiteral("<chNFe>") + kChaveNFe2), xml.indexOf(ref2));
    EXPECT_EQ(xml.count(QStringLiteral("</Signature></evento>")), 2);
    guardar(QStringLiteral("envEvento-lote-dois.xml"), xml);
    // An empty result means that the schema check found nothing to report.
    EXPECT_EQ(validarXsd(xml, QStringLiteral("envEventoCancNFe_v1.00.xsd")), QString());
}

TEST(EventoNFeEscritaTest, AccessorsOfTheEventModel)
{
    struct Caso {
        TfisTpEvento tipo;
        const char *codigo;
        const char *descricao;
    };
    // The last two rows differ: teNaoMapeado has a placeholder code and no description, while
    // tePrestDesacordo has a real code and still an empty description.
    const Caso casos[] = {
        {teCCe, "110110", "Carta de Correcao"},
        {teCancelamento, "110111", "Cancelamento"},
        {teManifDestConfirmacao, "210200", "Confirmacao da Operacao"},
        {teManifDestOperNaoRealizada, "210240", "Operacao nao Realizada"},
        {teEPEC, "110113", "EPEC"},
        {teCanPedProrrog2, "111503", "Cancelamento de Pedido de Prorrogacao"},
        {teConfInternalizacao, "990910", "Confirmacao de Internalizacao da Mercadoria na SUFRAMA"},
        {teCancSubst, "110112", "Cancelamento por substituicao"},
        {teNaoMapeado, "-99999", ""},
        {tePrestDesacordo, "610110", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        TInfEvento e;
        e.tpEvento = c.tipo;
        EXPECT_EQ(e.TipoEvento(), QString::fromLatin1(c.codigo));
        EXPECT_EQ(e.DescEvento(), QString::fromLatin1(c.descricao));
    }

    TInfEvento e;
    // Replaces the two state digits at the start of the key with letters; with no organ stored,
    // cOrgao() then gives 0 rather than failing.
    e.chNFe = QStringLiteral("AB") + kChaveNFe.mid(2);
    EXPECT_EQ(e.cOrgao(), 0);
    // The same object now answers 35, so the organ is worked out from the current key on each read
    // and the earlier 0 wasn't kept.
    e.chNFe = kChaveNFe;
    EXPECT_EQ(e.cOrgao(), 35);
    // A stored organ wins over the key, which still begins with 35.
    e.setcOrgao(91);
    EXPECT_EQ(e.cOrgao(), 91);

    TDetEvento d;
    // Setting an empty text selects the standard condition of use, compared in full below; a
    // non-empty text is kept as given.
    d.setxCondUso(QString());
    EXPECT_EQ(d.xCondUso().toUtf8(),
              QByteArray("A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de "
                         "dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de "
                         "documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
                         "determinam o valor do imposto tais como: base de calculo, aliquota, diferenca de preco, "
                         "quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
                         "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida."));
    d.setxCondUso(QStringLiteral("outro texto"));
    EXPECT_EQ(d.xCondUso(), QStringLiteral("outro texto"));

    TEventoNFe ev;
    // With one item only index 0 is valid; 1, equal to the count, and -1 test both sides of the
    // range.
    ev.Evento.New();
    EXPECT_NO_THROW(ev.Evento.GetItem(0));
    EXPECT_THROW(ev.Evento.GetItem(1), fis::EListIndexError);
    EXPECT_THROW(ev.Evento.GetItem(-1), fis::EListIndexError);
}
