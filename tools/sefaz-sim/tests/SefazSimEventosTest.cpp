// Voiding of number ranges, events and the national distribution, driven with curl, signed by
// xmlsec1, the distributed documents unpacked by base64, gunzip and xmllint.

#include "SefazSimFixture.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Helpers that wrap a payload in the envelope of its service, post it and return the raw reply. In
// the replies to batches, the cStat at index 0 is that of the batch and index 1 that of the first
// note or event in it; a refused event therefore still comes under a batch status of 128.
class SefazSimEventosTest : public SefazSimTest {
protected:
    // An authorised note of the shop, number n, and its protocol number.
    QString autorizada(int n, QString *nProt = nullptr)
    {
        // Only the number is set, so a test can rebuild the same key later from a DadosNota with
        // the same nNF.
        DadosNota d;
        d.nNF = n;
        const Http h = enviar({notaAssinada(d)}, true);
        // EXPECT and not ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns a QString.
        EXPECT_EQ(campo(h.corpo, "cStat", 1), "100");
        if (nProt) *nProt = campo(h.corpo, "nProt");
        return chave(d);
    }
    Http eventos(const QList<QByteArray> &evs, const QString &aut = "SP")
    {
        QByteArray msg = "<envEvento xmlns=\"" + kNs.toUtf8() + "\" versao=\"1.00\"><idLote>7</idLote>";
        // The events become children of envEvento, where an XML declaration is not allowed. They
        // go in as given, signed or not, so that a test can also send an unsigned one.
        for (const QByteArray &e : evs) msg += semDeclaracao(e);
        msg += "</envEvento>";
        return postar(url("NFeRecepcaoEvento4", aut), envelope("NFeRecepcaoEvento4", msg),
                      acao("NFeRecepcaoEvento4", "/nfeRecepcaoEvento"));
    }
    // nProt must be the protocol number that authorised the note; any other is refused with 222.
    static QByteArray cancelamento(const QString &nProt)
    {
        return "<nProt>" + nProt.toUtf8() + "</nProt><xJust>Cancelamento por erro de digitacao</xJust>";
    }
    static QByteArray correcao()
    {
        // xCondUso is wording set by the NF-e event layout, not free text, so it must not be
        // reworded. xCorrecao is the part a sender writes.
        return "<xCorrecao>Corrige o endereco de entrega da mercadoria</xCorrecao><xCondUso>A Carta de Correcao e "
               "disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e pode ser "
               "utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao esteja "
               "relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, aliquota, "
               "diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
               "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.</xCondUso>";
    }
    Http inutilizacao(const QByteArray &pedido)
    {
        return postar(url("NFeInutilizacao4"), envelope("NFeInutilizacao4", semDeclaracao(pedido)),
                      acao("NFeInutilizacao4", "/nfeInutilizacaoNF"));
    }
    // consulta is the query element: distNSU to page, consNSU for one number, consChNFe for one
    // key. The defaults ask the national authority for the shop's own documents; aut and doc let a
    // test use a wrong path or another company.
    Http distribuicao(const QByteArray &consulta, const QString &aut = "AN", const QString &doc = "11222333000181")
    {
        const QByteArray msg = "<distDFeInt xmlns=\"" + kNs.toUtf8() + "\" versao=\"1.01\"><tpAmb>2</tpAmb>"
                               "<cUFAutor>35</cUFAutor><CNPJ>" + doc.toUtf8() + "</CNPJ>" + consulta + "</distDFeInt>";
        return postar(url("NFeDistribuicaoDFe", aut), envelope("NFeDistribuicaoDFe", msg, {}, "nfeDistDFeInteresse"),
                      acao("NFeDistribuicaoDFe", "/nfeDistDFeInteresse"));
    }
};

TEST_F(SefazSimEventosTest, VoidingARangeOnceAndNeverOverAnAuthorisedNumber)
{
    // This note lies inside the range 10 to 12 voided further down, which must therefore fail.
    autorizada(11);
    struct Caso { const char *nome; QByteArray pedido; QString cert, cStat; };
    // The order of the rows matters. The first voids 20 to 25, and the next three depend on it:
    // the identical range gives 563, while 24 to 30, which shares 24 and 25, and 21 to 22, which
    // lies inside, give 256. As 24 to 30 is refused whole, 30 stays free for the malformed Id.
    // Each other refused row has a range of its own, so nothing but the named reason can refuse
    // it, and series 2 shows that numbers are counted per series.
    const Caso casos[] = {
        {"faixa livre", inutTemplate("11222333000181", 1, 20, 25), "client", "102"},
        {"a mesma faixa", inutTemplate("11222333000181", 1, 20, 25), "client", "563"},
        {"faixa que cruza uma inutilizada", inutTemplate("11222333000181", 1, 24, 30), "client", "256"},
        {"faixa dentro de uma inutilizada", inutTemplate("11222333000181", 1, 21, 22), "client", "256"},
        {"certificado vencido", inutTemplate("11222333000181", 1, 60, 61), "client-expired", "291"},
        {"certificado de outra raiz", inutTemplate("11222333000181", 1, 62, 63), "client-untrusted", "293"},
        {"faixa com numero autorizado", inutTemplate("11222333000181", 1, 10, 12), "client", "241"},
        {"outra serie", inutTemplate("11222333000181", 2, 10, 12), "client", "102"},
        {"Id mal formado", inutTemplate("11222333000181", 1, 30, 31, true), "client", "215"},
        {"certificado de outra empresa", inutTemplate("11222333000181", 1, 40, 41), "client-other", "213"},
        {"sem assinatura", inutTemplate("11222333000181", 1, 50, 51), "", "297"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // An empty certificate name means that the request goes out unsigned.
        const QByteArray pedido = c.cert.isEmpty() ? c.pedido : assinar(c.pedido, "infInut", c.cert);
        const Http h = inutilizacao(pedido);
        ASSERT_EQ(h.codigo, 200);
        EXPECT_EQ(campo(h.corpo, "cStat"), c.cStat) << h.corpo.constData();
        // A protocol number is given only when the range is really voided.
        EXPECT_EQ(!campo(h.corpo, "nProt").isEmpty(), c.cStat == "102");
        if (c.cStat == "102") {
            EXPECT_EQ(campo(h.corpo, "CNPJ"), "11222333000181");
            EXPECT_EQ(campo(h.corpo, "ano"), "26");
            EXPECT_EQ(campo(h.corpo, "mod"), "55");
            EXPECT_EQ(campo(h.corpo, "nNFIni"), campo(pedido, "nNFIni"));
            EXPECT_EQ(campo(h.corpo, "nNFFin"), campo(pedido, "nNFFin"));
            EXPECT_EQ(campo(h.corpo, "dhRecbto"), "2026-12-15T12:00:00-03:00");
        }
        if (c.cStat == "256") {
            EXPECT_EQ(campo(h.corpo, "xMotivo"), "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ");
        }
    }
    // a voided number is never authorised
    DadosNota d;
    // 21 lies in the voided range 20 to 25. The note is refused with 206 and not stored, so asking
    // for its situation gives 217, the same as for a note never sent.
    d.nNF = 21;
    const Http nota = enviar({notaAssinada(d)}, true);
    EXPECT_EQ(campo(nota.corpo, "cStat", 1), "206");
    EXPECT_EQ(campo(nota.corpo, "xMotivo", 1), "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ");
    EXPECT_EQ(campo(situacao(chave(d)).corpo, "cStat"), "217");
}

TEST_F(SefazSimEventosTest, CancellationMakesTheSituationCancelledOnce)
{
    QString nProt;
    const QString k = autorizada(1, &nProt);
    // This protocol number has the right length but belongs to no note here. The refusal must
    // leave the note authorised, or the cancellation below could not succeed.
    const Http errado = eventos({eventoAssinado(k, "110111", 1, cancelamento("135000000000000"))});
    EXPECT_EQ(campo(errado.corpo, "cStat", 1), "222");

    const Http h = eventos({eventoAssinado(k, "110111", 1, cancelamento(nProt))});
    ASSERT_EQ(h.codigo, 200);
    EXPECT_EQ(campo(h.corpo, "cStat", 0), "128");
    EXPECT_EQ(campo(h.corpo, "idLote"), "7");
    EXPECT_EQ(campo(h.corpo, "cStat", 1), "135");
    EXPECT_EQ(campo(h.corpo, "tpEvento"), "110111");
    EXPECT_EQ(campo(h.corpo, "nSeqEvento"), "1");
    const QString nProtEvento = campo(h.corpo, "nProt");
    EXPECT_EQ(nProtEvento.size(), 15);
    // The Id of the registered event is ID followed by its own protocol number, not by the note's.
    EXPECT_TRUE(h.corpo.contains("<infEvento Id=\"ID" + nProtEvento.toUtf8() + "\">"));

    const Http s = situacao(k);
    EXPECT_EQ(campo(s.corpo, "cStat", 0), "101");
    // A cancelled note keeps its authorisation: the reply carries both the original protocol and
    // the event that cancelled it.
    EXPECT_TRUE(s.corpo.contains("<protNFe"));
    EXPECT_TRUE(s.corpo.contains("<procEventoNFe"));
    EXPECT_TRUE(s.corpo.contains("<nProt>" + nProtEvento.toUtf8() + "</nProt>"));

    // The same cancellation again is a duplicate event.
    const Http de_novo = eventos({eventoAssinado(k, "110111", 1, cancelamento(nProt))});
    EXPECT_EQ(campo(de_novo.corpo, "cStat", 1), "573");
    EXPECT_EQ(campo(de_novo.corpo, "xMotivo", 1), "Rejeicao: Duplicidade de evento");
    DadosNota outra;
    // Number 99 was never sent, so its key is unknown and the cancellation has no note to act on.
    outra.nNF = 99;
    EXPECT_EQ(campo(eventos({eventoAssinado(chave(outra), "110111", 1, cancelamento(nProt))}).corpo, "cStat", 1), "217");

    // nProt is overwritten here with the protocol of the second note, which the cancellation below
    // needs.
    const QString k2 = autorizada(2, &nProt);
    // The control line forces the status of the next event and is then used up. 155 still counts
    // as a cancellation, so the situation must become 101 just as after 135.
    controle("evento cstat=155 once\n");
    EXPECT_EQ(campo(eventos({eventoAssinado(k2, "110111", 1, cancelamento(nProt))}).corpo, "cStat", 1), "155");
    EXPECT_EQ(campo(situacao(k2).corpo, "cStat"), "101");
}

// A note authorised at 12:00 may be cancelled for 24 hours, on the stand-in's clock.
TEST_F(SefazSimEventosTest, ACancellationPastTwentyFourHoursIsRefusedWith501)
{
    struct Caso { const char *nome; int nNF; QString agora, cStat, motivo, situacao; };
    // The notes are authorised at 12:00 on the 15th, so the limit is 12:00 on the 16th. 11:59 that
    // day is one minute inside it; 12:00 on the 18th is 72 hours after the authorisation and
    // leaves the note at 100.
    const Caso casos[] = {
        {"um minuto antes do prazo", 1, "2026-12-16T11:59:00-03:00", "135", "Evento registrado e vinculado a NF-e", "101"},
        {"tres dias depois", 2, "2026-12-18T12:00:00-03:00", "501",
         "Rejeicao: Prazo de cancelamento superior ao previsto na Legislacao", "100"},
    };
    QMap<int, QString> protocolos;
    // All notes are authorised in a loop of their own, before the first restart moves the clock.
    // Authorised inside the next loop, they would carry the later time and no deadline would have
    // passed.
    for (const Caso &c : casos) autorizada(c.nNF, &protocolos[c.nNF]);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Restarts the simulator with another fixed time. The notes must survive this in the
        // state, or the events would find no note.
        iniciar({"--now", c.agora});
        DadosNota d;
        d.nNF = c.nNF;
        const Http h = eventos({eventoAssinado(chave(d), "110111", 1, cancelamento(protocolos.value(c.nNF)))});
        EXPECT_EQ(campo(h.corpo, "cStat", 1), c.cStat) << h.corpo.constData();
        EXPECT_EQ(campo(h.corpo, "xMotivo", 1), c.motivo);
        EXPECT_EQ(campo(situacao(chave(d)).corpo, "cStat"), c.situacao);
    }
}

// The note was issued at 11:58 and the stand-in's clock says 12:00: an event may be dated from the
// issue up to five minutes ahead of the clock.
TEST_F(SefazSimEventosTest, AnEventDatedBeforeItsNoteOrAheadOfTheClockIsRefused)
{
    struct Caso { const char *nome; const char *tpEvento; QString dhEvento, cStat, motivo; };
    // Both limits are inclusive: 11:58:00 and 12:05:00 pass, 11:57:59 and 12:06:00 do not. The row
    // in another zone shows that instants are compared and not the written hours: 20:00 at +00:00
    // is 17:00 at -03:00, five hours ahead of the clock.
    const Caso casos[] = {
        {"cancellation before the issue", "110111", "2026-12-15T11:57:59-03:00", "577",
         "Rejeicao: A data do evento nao pode ser menor que a data de emissao da NF-e"},
        {"correction letter before the issue", "110110", "2026-12-15T11:00:00-03:00", "577",
         "Rejeicao: A data do evento nao pode ser menor que a data de emissao da NF-e"},
        {"cancellation six minutes ahead", "110111", "2026-12-15T12:06:00-03:00", "578",
         "Rejeicao: A data do evento nao pode ser maior que a data do processamento"},
        {"correction letter hours ahead, in another zone", "110110", "2026-12-15T20:00:00+00:00", "578",
         "Rejeicao: A data do evento nao pode ser maior que a data do processamento"},
        {"correction letter five minutes ahead", "110110", "2026-12-15T12:05:00-03:00", "135",
         "Evento registrado e vinculado a NF-e"},
        {"cancellation at the issue", "110111", "2026-12-15T11:58:00-03:00", "135", "Evento registrado e vinculado a NF-e"},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QString nProt;
        // Each case gets a fresh note, numbers 1 to 6, so a cancellation in one cannot disturb the
        // next and sequence 1 is always unused.
        const QString k = autorizada(++n, &nProt);
        const QByteArray detalhe = QByteArray(c.tpEvento) == "110111" ? cancelamento(nProt) : correcao();
        const Http h = eventos({eventoAssinado(k, c.tpEvento, 1, detalhe, "35", c.dhEvento)});
        EXPECT_EQ(campo(h.corpo, "cStat", 1), c.cStat) << h.corpo.constData();
        EXPECT_EQ(campo(h.corpo, "xMotivo", 1), c.motivo);
        // Only an accepted cancellation changes the situation. An accepted correction letter
        // leaves the note at 100, and so does any refused event.
        EXPECT_EQ(campo(situacao(k).corpo, "cStat"), QByteArray(c.tpEvento) == "110111" && c.cStat == "135" ? "101" : "100");
    }
}

TEST_F(SefazSimEventosTest, CorrectionLettersAndManifestations)
{
    const QString k = autorizada(1);
    // An event is identified by note, type and sequence number. Sequence 1 sent twice is a
    // duplicate, while sequence 2 is a new letter.
    EXPECT_EQ(campo(eventos({eventoAssinado(k, "110110", 1, correcao())}).corpo, "cStat", 1), "135");
    EXPECT_EQ(campo(eventos({eventoAssinado(k, "110110", 1, correcao())}).corpo, "cStat", 1), "573");
    EXPECT_EQ(campo(eventos({eventoAssinado(k, "110110", 2, correcao())}).corpo, "cStat", 1), "135");

    // Manifestations of the recipient go to the national path with cOrgao 91; sent to the path of
    // a state they get 494, as the check on 210200 shows.
    const Http nacional = eventos({eventoAssinado(k, "210210", 1, {}, "91")}, "AN");
    EXPECT_EQ(campo(nacional.corpo, "cStat", 1), "135");
    EXPECT_EQ(campo(nacional.corpo, "cOrgao", 1), "91");
    EXPECT_EQ(campo(eventos({eventoAssinado(k, "210200", 1, {}, "91")}, "SP").corpo, "cStat", 1), "494");
    DadosNota alheia;
    // This note was never sent to the simulator. A manifestation on it is still registered, but
    // with 136 and not 135, whereas a cancellation of an unknown note is refused with 217.
    alheia.cnpj = "11444777000161";
    EXPECT_EQ(campo(eventos({eventoAssinado(chave(alheia), "210200", 1, {}, "91")}, "AN").corpo, "cStat", 1), "136");
    // The 210210 above already took sequence 1, so the same rule on duplicates holds on the
    // national path.
    EXPECT_EQ(campo(eventos({eventoAssinado(k, "210210", 1, {}, "91")}, "AN").corpo, "cStat", 1), "573");
}

TEST_F(SefazSimEventosTest, EventsOfTheWrongAuthorPathOrNoteAreRefused)
{
    QString nProt;
    const QString k = autorizada(1, &nProt);
    // Makes the next authorisation end as denied, which gives the table a note that is stored but
    // not authorised.
    controle("autorizacao cstat=302 once\n");
    DadosNota d;
    d.nNF = 2;
    ASSERT_EQ(campo(enviar({notaAssinada(d)}, true).corpo, "cStat", 1), "302");
    const QString denegada = chave(d);
    DadosNota consumidor;
    // The NFC-e is never submitted; the table uses only its key, which carries model 65.
    consumidor.mod = "65";
    // cnpj is the author written in the event, cert the certificate that signs it, cOrgao the
    // authority named inside and aut the path it is posted to. Keeping them apart lets a row make
    // just one of them wrong.
    struct Caso {
        const char *nome;
        QString chave, tpEvento;
        QByteArray detalhe;
        QString cnpj, cert, cOrgao, aut, cStat;
        QByteArray de = {}, para = {};   // a change to the event before it is signed
    };
    // The Id is ID, the event type, the key and the sequence number in two digits. The row for 572
    // changes the ending from 01 to 02 while nSeqEvento stays 1.
    const QString idCanc = "ID110111" + k + "01";
    // The accepted cancellation must stay last, because every row before it expects the note k to
    // be still at 100. 574 and 213 differ in who is wrong: in the first the signer matches the
    // author but the author did not issue the note, in the second the author is the issuer but the
    // certificate belongs to someone else.
    const Caso casos[] = {
        {"cancelamento por outra empresa", k, "110111", cancelamento(nProt), "11444777000161", "client-other", "35", "SP",
         "574"},
        {"carta por outra empresa", k, "110110", correcao(), "11444777000161", "client-other", "35", "SP", "574"},
        {"certificado de outra empresa que o autor", k, "110111", cancelamento(nProt), "11222333000181", "client-other",
         "35", "SP", "213"},
        {"certificado vencido", k, "110111", cancelamento(nProt), "11222333000181", "client-expired", "35", "SP", "291"},
        {"certificado de outra raiz", k, "110111", cancelamento(nProt), "11222333000181", "client-untrusted", "35", "SP",
         "293"},
        {"Id de outra sequencia", k, "110111", cancelamento(nProt), "11222333000181", "client", "35", "SP", "572",
         idCanc.toUtf8(), ("ID110111" + k + "02").toUtf8()},
        {"cancelamento no caminho nacional", k, "110111", cancelamento(nProt), "11222333000181", "client", "91", "AN", "494"},
        {"carta no caminho nacional", k, "110110", correcao(), "11222333000181", "client", "91", "AN", "494"},
        {"cancelamento de nota denegada", denegada, "110111", cancelamento(nProt), "11222333000181", "client", "35", "SP",
         "205"},
        {"carta de nota denegada", denegada, "110110", correcao(), "11222333000181", "client", "35", "SP", "205"},
        {"NFC-e no servico da NF-e", chave(consumidor), "110110", correcao(), "11222333000181", "client", "35", "SP",
         "999"},
        {"cancelamento do emitente", k, "110111", cancelamento(nProt), "11222333000181", "client", "35", "SP", "135"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray modelo = eventoTemplate(c.chave, c.tpEvento, 1, c.detalhe, c.cnpj, c.cOrgao);
        if (!c.de.isEmpty()) {
            // replace does nothing when the text is not found, and the row would then send an
            // unchanged event. The change is made before signing, so the signature covers it and
            // only the rule on the Id can refuse the event.
            ASSERT_TRUE(modelo.contains(c.de));
            modelo.replace(c.de, c.para);
        }
        const QByteArray ev = assinar(modelo, "infEvento", c.cert);
        ASSERT_FALSE(ev.isEmpty());
        const Http h = eventos({ev}, c.aut);
        EXPECT_EQ(campo(h.corpo, "cStat", 0), "128");
        EXPECT_EQ(campo(h.corpo, "cStat", 1), c.cStat) << h.corpo.constData();
        if (c.cStat == "574") {
            EXPECT_EQ(campo(h.corpo, "xMotivo", 1), "Rejeicao: O autor do evento diverge do emissor da NF-e");
        }
        if (c.cStat == "572") {
            EXPECT_EQ(campo(h.corpo, "xMotivo", 1), "Rejeicao: Erro Atributo ID do evento nao corresponde a concatenacao "
                                                    "dos campos (ID + tpEvento + chNFe + nSeqEvento)");
        }
        // Checked for k even when the row concerns another note, so a refused event that had a
        // side effect would show up here.
        EXPECT_EQ(campo(situacao(k).corpo, "cStat"), c.cStat == "135" ? "101" : "100");
    }
}

TEST_F(SefazSimEventosTest, BatchesOfEvents)
{
    const QString a = autorizada(1), b = autorizada(2);
    // The reply lists the events in reverse, b before a, so a client must match results by chNFe
    // and not by position.
    controle("evento ordem=inversa once\n");
    const Http h = eventos({eventoAssinado(a, "110110", 1, correcao()), eventoAssinado(b, "110110", 1, correcao())});
    EXPECT_EQ(campo(h.corpo, "cStat", 0), "128");
    EXPECT_EQ(campo(h.corpo, "chNFe", 0), b);
    EXPECT_EQ(campo(h.corpo, "chNFe", 1), a);
    // Without once the line stays in force until the control file is cleared below. It applies to
    // the key of a alone, so b in the same batch is still accepted.
    controle("evento chave=" + a.toUtf8() + " cstat=580\n");
    const Http porChave = eventos({eventoAssinado(a, "110110", 2, correcao()), eventoAssinado(b, "110110", 2, correcao())});
    EXPECT_EQ(campo(porChave.corpo, "cStat", 1), "580");
    EXPECT_EQ(campo(porChave.corpo, "cStat", 2), "135");
    controle("");

    const QByteArray um = eventoAssinado(a, "110110", 3, correcao());
    // 21 events are one more than a batch may hold. The refusal is the first cStat of the reply,
    // that of the batch itself.
    EXPECT_EQ(campo(eventos(QList<QByteArray>(21, um)).corpo, "cStat"), "215");
    EXPECT_EQ(campo(eventos({eventoTemplate(a, "110110", 4, correcao())}).corpo, "cStat", 1), "297");
    // Forces the status of the batch and not of an event. The line is used up by that request, so
    // the next one is processed again and answers with one retEvento.
    controle("evento cstat-lote=999 once\n");
    EXPECT_EQ(campo(eventos({um}).corpo, "cStat"), "999");
    EXPECT_EQ(eventos({um}).corpo.count("<retEvento"), 1);
}

TEST_F(SefazSimEventosTest, DistributionPagesThroughMaxNsuThenConsumptionLimit)
{
    // Two documents a page, so the six expected ones need at least three pages before 137 ends the
    // loop.
    controle("distribuicao pagina=2\n");
    qint64 ult = 0;
    int paginas = 0, documentos = 0;
    QString maxNSU;
    for (;;) {
        // The last number received is the starting point of the next query, padded to 15 digits: 2
        // becomes 000000000000002.
        const Http h = distribuicao("<distNSU><ultNSU>" + QString("%1").arg(ult, 15, 10, QChar('0')).toUtf8() +
                                    "</ultNSU></distNSU>");
        ASSERT_EQ(h.codigo, 200) << h.corpo.constData();
        EXPECT_TRUE(h.corpo.contains("<nfeDistDFeInteresseResult"));
        const QString cStat = campo(h.corpo, "cStat");
        maxNSU = campo(h.corpo, "maxNSU");
        EXPECT_EQ(maxNSU.size(), 15);
        if (cStat == "137") break;
        ASSERT_EQ(cStat, "138");
        // Stops the test after nine pages, so a server that never advances ultNSU fails it and
        // does not loop forever.
        ASSERT_LT(++paginas, 10);
        if (paginas == 1) {
            EXPECT_TRUE(h.corpo.contains("<docZip NSU=\"000000000000001\" schema=\"resNFe_v1.01.xsd\">"));
        }
        // Collects the docZip elements by index until one comes back empty, which marks the end of
        // the list.
        const QStringList zips = [&] {
            QStringList z;
            for (int i = 0; !campo(h.corpo, "docZip", i).isEmpty(); ++i) z << campo(h.corpo, "docZip", i);
            return z;
        }();
        EXPECT_LE(zips.size(), 2);
        for (const QString &z : zips) {
            // Each docZip is base64 over gzip over XML. The exit code of a shell pipeline is that
            // of its last command, so it is xmllint that decides; a failure further up leaves it
            // with empty or broken input, which it rejects too.
            const Saida x = executar("sh", {"-c", "base64 -d | gunzip | xmllint --noout -"}, z.toLatin1());
            EXPECT_EQ(x.rc, 0) << x.err.constData();
            ++documentos;
        }
        ult = campo(h.corpo, "ultNSU").toLongLong();
    }
    // Together these show that paging neither skips nor repeats: all six documents came, and the
    // last position reached equals maxNSU.
    EXPECT_EQ(documentos, 6);
    EXPECT_EQ(ult, maxNSU.toLongLong());
    const QByteArray mesmo = "<distNSU><ultNSU>" + maxNSU.toUtf8() + "</ultNSU></distNSU>";
    const Http limite = distribuicao(mesmo);   // the last query again, at once
    EXPECT_EQ(campo(limite.corpo, "cStat"), "656");
    EXPECT_EQ(campo(limite.corpo, "xMotivo"), "Rejeicao: Consumo Indevido");
}

TEST_F(SefazSimEventosTest, DistributionByKeyByNsuAndRefusals)
{
    // The issuer inside this key is 11444777000161, so it is a note from another company. Asked by
    // key it comes as the full procNFe, whereas the first entry of the paged list is only a resNFe
    // summary.
    const Http k = distribuicao("<consChNFe><chNFe>35261111444777000161550010000012341876543214</chNFe></consChNFe>");
    EXPECT_EQ(campo(k.corpo, "cStat"), "138");
    EXPECT_TRUE(k.corpo.contains("schema=\"procNFe_v4.00.xsd\""));
    const Saida x = executar("sh", {"-c", "base64 -d | gunzip"}, campo(k.corpo, "docZip").toLatin1());
    // A large document must come through whole, and on one line: trimmed() forgives line breaks at
    // the ends, but not one inside the XML.
    EXPECT_GT(x.out.size(), 100000);
    EXPECT_FALSE(x.out.trimmed().contains('\n'));

    const Http n = distribuicao("<consNSU><NSU>000000000000006</NSU></consNSU>");
    EXPECT_TRUE(n.corpo.contains("schema=\"procCTe_v3.00.xsd\"")) << n.corpo.constData();
    // A number with no document is answered with 137, as an empty result and not as a rejection.
    EXPECT_EQ(campo(distribuicao("<consNSU><NSU>000000000000099</NSU></consNSU>").corpo, "cStat"), "137");
    // another company's documents are not served to the shop's certificate
    const Http alheia = distribuicao("<distNSU><ultNSU>0</ultNSU></distNSU>", "AN", "11444777000161");
    EXPECT_EQ(campo(alheia.corpo, "cStat"), "593");
    EXPECT_EQ(campo(alheia.corpo, "xMotivo"), "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital");
    EXPECT_FALSE(alheia.corpo.contains("<docZip"));
    // 11222333000262 is another branch with the same first eight digits as the shop, so the shop's
    // certificate may ask for it, and the answer is merely empty. Above, 11444777 differs from
    // 11222333 and gives 593.
    EXPECT_EQ(campo(distribuicao("<distNSU><ultNSU>0</ultNSU></distNSU>", "AN", "11222333000262").corpo, "cStat"), "137");
    // The path of a state does not serve the distribution, even though the request itself is the
    // same.
    EXPECT_EQ(campo(distribuicao("<distNSU><ultNSU>0</ultNSU></distNSU>", "SP").corpo, "cStat"), "215");
    controle("distribuicao cstat=656 once\n");
    EXPECT_EQ(campo(distribuicao("<consNSU><NSU>1</NSU></consNSU>").corpo, "cStat"), "656");
    // a distribution request with a SOAP header is refused as a frame error
    const QByteArray msg = "<distDFeInt xmlns=\"" + kNs.toUtf8() + "\" versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35"
                           "</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>0</ultNSU></distNSU></distDFeInt>";
    // The other refusals arrive as a cStat inside a normal reply; an error in the frame is an HTTP
    // 500.
    EXPECT_EQ(postar(url("NFeDistribuicaoDFe", "AN"),
                     envelope("NFeDistribuicaoDFe", msg, "<cUF>91</cUF><versaoDados>1.01</versaoDados>", "nfeDistDFeInteresse"))
                  .codigo,
              500);
}

} // namespace
