// Event submission (cancellation, correction letter, manifestation) and the document distribution
// service through the NF-e component, against the stand-in tax authority; the distribution
// messages and the unpacking of their documents.
#include "WebServicesFixture.h"
#include "nfe/DistDFeInt.h"
#include "nfe/RetDistDFeInt.h"
#include <QDirIterator>
#include <zlib.h>

namespace {

// Packs bytes in memory as a gzip stream, the form in which the tests below place documents,
// Base64 encoded, inside a docZip element.
QByteArray gzip(const QByteArray &dados)
{
    // Zeroed before use: zlib reads the allocator fields during initialization, and null there
    // selects its default allocator.
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapper.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The single deflate call below can finish only if the output has room for everything, so the
    // buffer takes zlib's upper bound for this input plus some slack. The bound is asked for after
    // initialization because it depends on the chosen settings.
    QByteArray saida(int(deflateBound(&z, uLong(dados.size()))) + 64, '\0');
    // The cast only suits the type of next_in; deflate reads the input and does not write to it.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(dados.constData()));
    z.avail_in = uInt(dados.size());
    z.next_out = reinterpret_cast<Bytef *>(saida.data());
    z.avail_out = uInt(saida.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written; otherwise the unused zeros would follow the
    // gzip trailer.
    saida.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return saida;
}

// Checks an event proof with the outside tools: schema and the event's signature.
void conferirProva(const QString &pasta, const QString &nome, const QString &xml)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so a caller's loop
    // goes on to its next case.
    ASSERT_FALSE(xml.isEmpty());
    TestEnv::keepDocument("nfe", nome, xml.toUtf8());
    const QString arquivo = pasta + "/" + nome;
    // The check works on a file, so the proof is first written as UTF-8 under the name the caller
    // gave.
    gravarArquivo(arquivo, xml.toUtf8());
    conferirProcEvento(arquivo);
}

} // namespace

// The note is sent first so that it holds a protocol; the cancellation then needs only a key and a
// reason, and the component fills in the protocol by itself.
TEST_F(WebServicesTest, CancellationRegisteredWithItsProof)
{
    NotaFiscal &nota = novaNota(70);
    ASSERT_TRUE(fx.Enviar(1, false, true));
    TInfEvento &ev = novoEvento(nota.NumID(), teCancelamento);
    ev.detEvento.xJust = "Cancelamento por erro de digitacao";
    // Emptied after the note was sent, so that the list compared below holds only the status
    // changes made by EnviarEvento.
    estados.clear();
    EXPECT_TRUE(fx.EnviarEvento(5));
    const TInfEventoCollectionItem &item = fx.EventoNFe().Evento.Items(0);
    EXPECT_EQ(item.InfEvento.detEvento.nProt, nota.NFe().procNFe.nProt);   // taken from the loaded note
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
    EXPECT_EQ(item.RetInfEvento.nProt.size(), 15);
    // The Id is "ID", the event type 110111, the 44 digits of the key and the sequence number on
    // two digits: 2 + 6 + 44 + 2 = 54 characters.
    EXPECT_EQ(item.InfEvento.id, "ID110111" + nota.NumID() + "01");
    // The whole list is compared: one change to the event status and one back to idle, in that
    // order and with nothing between.
    EXPECT_EQ(estados, (QList<TStatusFxNFe>{stNFeEvento, stIdle}));
    conferirProva(dados.path(), "cancelamento-procEventoNFe.xml", item.RetInfEvento.XML);

    // the same with an out-of-time cancellation (155) of another note
    fx.NotasFiscais().Clear();
    // Events pile up in the collection. Without this Clear the first cancellation would still be
    // Items(0), and the checks below would look at the wrong one. From here the code uses only
    // outra and fresh lookups, not the references taken earlier.
    fx.EventoNFe().Evento.Clear();
    NotaFiscal &outra = novaNota(71);
    ASSERT_TRUE(fx.Enviar(2, false, true));
    controle("evento cstat=155\n");
    novoEvento(outra.NumID(), teCancelamento).detEvento.xJust = "Cancelamento fora do prazo legal";
    // Status 155 counts as a success too: the call returns true and the answer carries a proof
    // that passes the same check as that of a 135.
    EXPECT_TRUE(fx.EnviarEvento(6));
    EXPECT_EQ(fx.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 155);
    conferirProva(dados.path(), "cancelamento-155-procEventoNFe.xml", fx.EventoNFe().Evento.Items(0).RetInfEvento.XML);
}

// A cancellation needs the protocol of the authorization. When the loaded note has none, the
// component must ask the authority for it before it sends the event.
TEST_F(WebServicesTest, CancellationWithoutProtocolQueriesFirst)
{
    QString chave;
    {
        NotaFiscal &nota = novaNota(72);
        ASSERT_TRUE(fx.Enviar(1, false, true));
        chave = nota.NumID();
        // The note was authorized a line earlier, so the authority knows the protocol; only the
        // local copy is removed, which forces the query.
        nota.NFe().procNFe.nProt.clear();
    }
    novoEvento(chave, teCancelamento).detEvento.xJust = "Cancelamento por erro de digitacao";
    EXPECT_TRUE(fx.EnviarEvento(7));
    // The protocol in the event must be the one the query service brought back.
    EXPECT_EQ(fx.EventoNFe().Evento.Items(0).InfEvento.detEvento.nProt, fx.WebServices().Consulta.Protocolo);
    EXPECT_EQ(fx.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 135);
    EXPECT_TRUE(lerArquivo(dir.filePath("journal.txt")).contains("NFeConsultaProtocolo4"));
}

// The steps share one note and build on each other: the repeated letter is refused only because
// the same sequence number was registered before it.
TEST_F(WebServicesTest, CorrectionLettersManifestationAndTheirResults)
{
    NotaFiscal &nota = novaNota(73);
    ASSERT_TRUE(fx.Enviar(1, false, true));
    // A copy of the key, still usable after the notes are cleared further down.
    const QString chave = nota.NumID();
    // two letters of one note, answered in reverse order: each its own result and proof
    controle("evento ordem=inversa\n");
    // The two letters agree in type and key and differ only in the last argument, the sequence
    // number, so that is what must pair an answer with its event.
    novoEvento(chave, teCCe, 1).detEvento.xCorrecao = "Corrige o endereço & a rua <Flores> de entrega";
    novoEvento(chave, teCCe, 2).detEvento.xCorrecao = "Corrige o bairro de entrega da mercadoria";
    EXPECT_TRUE(fx.EnviarEvento(8));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TInfEventoCollectionItem &item = fx.EventoNFe().Evento.Items(i);
        EXPECT_EQ(item.RetInfEvento.cStat, 135);
        const QString seq = QString("<nSeqEvento>%1</nSeqEvento>").arg(i + 1);
        // A proof holds the event and its answer, and nSeqEvento stands once in each. Two hits for
        // the item's own number mean that the halves belong together; answers paired by position
        // would give one hit for 1 and one for 2.
        EXPECT_EQ(item.RetInfEvento.XML.count(seq), 2) << item.RetInfEvento.XML.toStdString();
        conferirProva(dados.path(), QString("cce-%1-procEventoNFe.xml").arg(i + 1), item.RetInfEvento.XML);
    }
    // Two registrations, two protocols: equal values would mean that one answer was copied to both
    // items.
    EXPECT_NE(fx.EventoNFe().Evento.Items(0).RetInfEvento.nProt, fx.EventoNFe().Evento.Items(1).RetInfEvento.nProt);
    // the text as signed, "&" and "<" kept as text, accents as the writer left them
    const QString enviado = simtest::campo(fx.WebServices().EnvEvento.DadosMsg, "xCorrecao");
    // The proof must repeat the correction text exactly as it was sent, escapes included, because
    // the signature was made over that text.
    EXPECT_EQ(simtest::campo(fx.EventoNFe().Evento.Items(0).RetInfEvento.XML.toUtf8(), "xCorrecao"), enviado);
    EXPECT_TRUE(enviado.contains("&amp;")) << enviado.toStdString();
    // The letter was written with "endereço"; the message carries it without the cedilla.
    EXPECT_TRUE(enviado.contains("endereco"));

    // the same letter again: 573, its status kept and no proof
    fx.EventoNFe().Evento.Clear();
    controle("");
    novoEvento(chave, teCCe, 2).detEvento.xCorrecao = "Corrige o bairro de entrega da mercadoria";
    // True here means that the exchange worked, not that the event was registered. The outcome of
    // an event has to be read from the cStat of its own answer.
    EXPECT_TRUE(fx.EnviarEvento(9));
    EXPECT_EQ(fx.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 573);
    EXPECT_FALSE(fx.EventoNFe().Evento.Items(0).RetInfEvento.xMotivo.isEmpty());
    // For a refused event the XML stays empty, so its content tells a caller whether there is a
    // proof to file.
    EXPECT_TRUE(fx.EventoNFe().Evento.Items(0).RetInfEvento.XML.isEmpty());

    // a manifestation of a note addressed to the shop goes to the national service whatever the
    // shop's state; the authority does not hold the note, so it registers it without link (136)
    fx.EventoNFe().Evento.Clear();
    fx.NotasFiscais().Clear();
    novoEvento("35261111444777000161550010000012341876543214", teManifDestCiencia);
    EXPECT_TRUE(fx.EnviarEvento(10));
    EXPECT_EQ(fx.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 136);
    EXPECT_TRUE(journal().last().contains("/ws/AN/P/NFeRecepcaoEvento4")) << journal().last().constData();
    conferirProva(dados.path(), "manifestacao-procEventoNFe.xml", fx.EventoNFe().Evento.Items(0).RetInfEvento.XML);
}

// Validation has to come before transport: both cases raise an error, and the authority's journal
// must still be empty afterwards.
TEST_F(WebServicesTest, EventsThatFailTheirSchemasAreNeverSent)
{
    // an NF-e, so that the kind without a detail schema finds the national event service
    NotaFiscal &nota = novaNota(74, 55);
    // The XML is generated locally and the note is not sent, since a submission would itself leave
    // an entry in the journal checked at the end.
    nota.GerarXML();
    struct Caso {
        const char *nome;
        TfisTpEvento tipo;
        const char *correcao;
        const char *erro;   // the whole text, or its start where the validator's message follows
    } casos[] = {
        {"tipo-sem-schema", teComprEntrega, "", "Falha na validação da Mensagem do Evento: Schema do Evento não foi definido"},
        {"detalhe-invalido", teCCe, "curta", "Falha na validação dos dados do Evento: "},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Removes the event of the case before; otherwise it would be validated again and its
        // error could hide the one expected here.
        fx.EventoNFe().Evento.Clear();
        novoEvento(nota.NumID(), c.tipo).detEvento.xCorrecao = c.correcao;
        const QString erro = erroDe([&] { fx.EnviarEvento(11); });
        EXPECT_TRUE(erro.startsWith(c.erro)) << erro.toStdString();
        // The status must return to idle on the error path as well, or the component would look
        // busy after a failed call.
        EXPECT_EQ(fx.Status(), stIdle);
    }
    // Checked once after both cases: neither left a request of any kind.
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(WebServicesTest, DistributionPagesNamesAndWritesTheDocuments)
{
    // Saving is switched on in general but off for events, so the names list and the files on disk
    // are expected to differ.
    fx.Configuracoes().Arquivos().Salvar = true;
    fx.Configuracoes().Arquivos().SalvarEvento = false;
    fx.Configuracoes().Arquivos().DownloadDFe.PathDownload = dados.path() + "/Down";
    // The third argument is the last NSU already received, "0" to begin at the start; the fourth
    // would ask for one single NSU and stays empty.
    EXPECT_TRUE(fx.DistribuicaoDFe(35, "11222333000181", "0", ""));
    TDistribuicaoDFe &d = fx.WebServices().DistribuicaoDFe;
    TRetDistDFeInt &r = d.retDistDFeInt();
    EXPECT_EQ(r.cStat, 138);
    ASSERT_EQ(r.docZip.Count(), 6);
    EXPECT_EQ(r.docZip.Items(1).schema, schprocNFe);
    EXPECT_TRUE(r.docZip.Items(1).XML.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // A large document checks that the unpacking goes on to the end and does not stop after a
    // first buffer.
    EXPECT_GT(r.docZip.Items(1).XML.size(), 100000);
    EXPECT_EQ(r.docZip.Items(1).resDFe.chDFe.size(), 44);
    ASSERT_EQ(d.ListaArqs.size(), 5) << d.ListaArqs.join(' ').toStdString();   // the CT-e is read, not named
    EXPECT_TRUE(d.ListaArqs[0].endsWith("-resNFe.xml"));
    EXPECT_TRUE(d.ListaArqs[1].endsWith("-nfe.xml"));
    // Item 3 and name 3 go together only because the documents before them were all named. A
    // document without a name shifts the later positions, so the two lists cannot be paired by
    // index in general.
    const TresEvento &re = r.docZip.Items(3).resEvento;
    // An event summary is named by its type, its key and its sequence number padded to two digits,
    // so sequence 1 gives "01" before the suffix.
    EXPECT_EQ(d.ListaArqs[3], TpEventoToStr(re.tpEvento) + re.chDFe +
                                  QString::number(re.nSeqEvento).rightJustified(2, '0') + "-resEventoNFe.xml");
    EXPECT_TRUE(d.ListaArqs[4].endsWith("-procEventoNFe.xml"));
    // with SalvarEvento off only the notes are written
    QStringList escritos;
    for (const QFileInfo &f : QDir(dados.path() + "/Down").entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        escritos << f.fileName();
    // The walk enters subfolders, so a file saved at any depth under the download folder is
    // counted.
    QDirIterator it(dados.path() + "/Down", QDir::Files, QDirIterator::Subdirectories);
    escritos.clear();
    while (it.hasNext())
        escritos << QFileInfo(it.next()).fileName();
    // Directory order is not defined, so both lists are sorted before they are compared.
    escritos.sort();
    // The first three names are the notes. The two event names after them are in ListaArqs but
    // must have no file.
    QStringList notas{d.ListaArqs[0], d.ListaArqs[1], d.ListaArqs[2]};
    notas.sort();
    EXPECT_EQ(escritos, notas);

    // nothing after the last NSU: 137, true, an empty list
    EXPECT_TRUE(fx.DistribuicaoDFe(35, "11222333000181", r.maxNSU, ""));
    EXPECT_EQ(d.retDistDFeInt().cStat, 137);
    // The list is rebuilt by each of these calls: the five names of the page before must be gone.
    EXPECT_TRUE(d.ListaArqs.isEmpty());

    // a consumption refusal raises the service's reason
    controle("distribuicao cstat=656\n");
    // Unlike 137, which is a normal empty result, 656 raises. The reply is still parsed before
    // that, so Msg and cStat can be read once the exception is caught.
    const QString erro = erroDe([&] { fx.DistribuicaoDFe(35, "11222333000181", "0", ""); });
    EXPECT_EQ(erro, d.Msg);
    EXPECT_EQ(d.retDistDFeInt().cStat, 656);

    // the service down
    sim.reset();
    // With the process stopped the connection fails. The error opens with the name of the service
    // and a general text, and the lookup by key is used here so that this entry point is covered
    // as well.
    EXPECT_TRUE(erroDe([&] { fx.DistribuicaoDFePorChaveNFe(35, "11222333000181", "35261111444777000161550010000012341876543214"); })
                    .startsWith("WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n"));
}

// A reply's key names a file only when it is what a key is, 44 digits: one with "/" or ".." picks
// no path, and its document is not filed.
TEST_F(WebServicesTest, DistributionKeysThatAreNoKeysNameNoFile)
{
    const QString acervo = dados.path() + "/acervo";
    const QString valida = "35261111444777000161550010000012341876543214";
    // Two texts that climb one and two folders when used as a path, and one real key as the
    // control case.
    const QStringList chaves{"../x", "../../fora/y", valida};
    QDir().mkpath(acervo + "/11222333000181");
    // Files are numbered from 1 on three digits, 001 to 003, and differ only in their chNFe.
    for (int i = 0; i < chaves.size(); ++i)
        gravarArquivo(QString("%1/11222333000181/%2-resNFe_v1.01.xml").arg(acervo).arg(i + 1, 3, 10, QChar('0')),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                      "versao=\"1.01\"><chNFe>" + chaves[i].toUtf8() + "</chNFe><CNPJ>11444777000161</CNPJ><xNome>OUTRA EMPRESA "
                      "TESTE SA</xNome><IE>222222222222</IE><dhEmi>2026-11-20T09:30:00-03:00</dhEmi><tpNF>1</tpNF><vNF>2000.00</vNF>"
                      "<digVal>q1Xr4pXW0ubx3RkYv0m1WwqHc8o=</digVal><dhRecbto>2026-11-20T09:31:02-03:00</dhRecbto>"
                      "<nProt>135260000000777</nProt><cSitNFe>1</cSitNFe></resNFe>");
    sim.reset();
    QStringList argumentos = argumentosSefazSim(dir, "2026-12-15T12:00:00-03:00");
    // Relies on the document folder being the last argument in the list that argumentosSefazSim
    // builds.
    argumentos.last() = acervo;
    sim = std::make_unique<simtest::Processo>(SEFAZ_SIM, argumentos);
    ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    fx.Configuracoes().Arquivos().Salvar = true;
    fx.Configuracoes().Arquivos().DownloadDFe.PathDownload = dados.path() + "/Down";
    // A relative path would start from the program's folder.
    const QString antes = QDir::currentPath();
    QDir().mkpath(dados.path() + "/programa/pasta");
    // Two levels deep, so that a climbing name would still land inside the folder searched below:
    // from programa/pasta, "../../fora/y" leads to fora/y and "../x" to programa/x.
    ASSERT_TRUE(QDir::setCurrent(dados.path() + "/programa/pasta"));
    // The result is stored and asserted only after the old folder is restored, because a failed
    // ASSERT returns at once and would leave the later tests in the wrong folder.
    const bool ok = fx.DistribuicaoDFe(35, "11222333000181", "0", "");
    QDir::setCurrent(antes);
    ASSERT_TRUE(ok);
    TDistribuicaoDFe &d = fx.WebServices().DistribuicaoDFe;
    // The odd keys do not stop the reading: three documents are unpacked, and only one of them
    // gets a name.
    EXPECT_EQ(d.retDistDFeInt().docZip.Count(), 3);
    EXPECT_EQ(d.ListaArqs, QStringList{valida + "-resNFe.xml"});
    QStringList escritos;
    for (QDirIterator it(dados.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        // Leaves out the documents this test supplied and the Docs folder; whatever remains was
        // written by the distribution.
        if (!f.startsWith(acervo) && !f.startsWith(dados.path() + "/Docs/")) escritos << f.mid(dados.path().size());
    }
    ASSERT_EQ(escritos.size(), 1) << escritos.join(' ').toStdString();
    EXPECT_TRUE(escritos[0].startsWith("/Down/")) << escritos[0].toStdString();
    EXPECT_TRUE(escritos[0].endsWith("/" + valida + "-resNFe.xml")) << escritos[0].toStdString();
}

TEST_F(WebServicesTest, ConsoleCorrectsCancelsManifestsAndFetches)
{
    const QString ini = iniCli("55");
    // The console dates its events on the machine's clock, and the authority refuses an event
    // dated ahead of its own: here it runs on the machine's clock too.
    sim.reset();
    // The offset of -3 * 3600 seconds makes the ISO text end in -03:00 while it still names the
    // present moment.
    sim = std::make_unique<simtest::Processo>(
        SEFAZ_SIM, argumentosSefazSim(dir, QDateTime::currentDateTimeUtc().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate)));
    ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    // An NF-e: the fixture's clock dates it two days back, which an NFC-e may not be.
    NotaFiscal &nota = novaNota(76, 55);
    ASSERT_TRUE(fx.Enviar(1, false, true));
    const QString chave = nota.NumID();
    const QString recebida = "35261111444777000161550010000012341876543214";
    // The child processes inherit the password through the environment, so it must be set before
    // the first run; it is removed at the end of the test.
    qputenv("NFE_CLI_SENHA", "1234");
    // The rows depend on one another: the letter needs a note not yet cancelled, and the second
    // cancellation is refused with 573 because the first was registered. rc is 0 for a registered
    // event, 136 included, and 1 for a refused one.
    struct Caso {
        const char *nome;
        QStringList args;
        int rc;
        const char *cStat;
    } casos[] = {
        {"carta", {"cce", chave, "1", "Corrige o endereco de entrega & o bairro"}, 0, "cStat=135\n"},
        {"cancelamento", {"cancel", chave, "Cancelamento por erro de digitacao"}, 0, "cStat=135\n"},
        {"cancelada-de-novo", {"cancel", chave, "Cancelamento por erro de digitacao"}, 1, "cStat=573\n"},
        {"manifestacao", {"manifest", recebida, "210210"}, 0, "cStat=136\n"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const simtest::Saida s = simtest::executar(NFE_CLI, QStringList{ini} + c.args);
        EXPECT_EQ(s.rc, c.rc) << s.err.constData();
        // The status goes to the error stream and the proof alone to standard output, so the
        // output can be saved as an XML file as it stands.
        EXPECT_TRUE(s.err.startsWith(c.cStat)) << s.err.constData();
        if (c.rc == 0) {
            EXPECT_TRUE(s.out.contains("<procEventoNFe")) << s.out.left(200).constData();
            conferirProva(dados.path(), QString("cli-%1-procEventoNFe.xml").arg(c.nome), QString::fromUtf8(s.out));
        }
    }
    // The manifestation was the last command of the table, so the last journal entry is its
    // request.
    EXPECT_TRUE(journal().last().contains("/ws/AN/P/NFeRecepcaoEvento4")) << journal().last().constData();

    // a kind that is no manifestation and a short key stop before any exchange
    const qsizetype antes = journal().size();
    // 110111 is the cancellation type, not a manifestation, and "3526" has 4 digits instead of 44.
    // Both must end with code 1, a message, and an unchanged journal.
    for (const QStringList &args : {QStringList{"manifest", recebida, "110111"}, QStringList{"cancel", "3526", "Cancelamento por erro"}}) {
        const simtest::Saida s = simtest::executar(NFE_CLI, QStringList{ini} + args);
        EXPECT_EQ(s.rc, 1);
        EXPECT_FALSE(s.err.isEmpty());
    }
    EXPECT_EQ(journal().size(), antes);

    // the distribution: the page from the start, then one document by key
    const QStringList pagina = QString::fromUtf8(saidaDe(NFE_CLI, {ini, "dist"})).split('\n', Qt::SkipEmptyParts);
    // Guards the index below. A page starts with four lines of its own, the first being the
    // status, and the file names follow.
    ASSERT_GE(pagina.size(), 4);
    EXPECT_EQ(pagina[0], "cStat=138");
    // Four leading lines and five names, nine in all, for a page of six documents.
    EXPECT_EQ(pagina.size(), 4 + 5) << pagina.join('|').toStdString();   // the CT-e is not named
    EXPECT_TRUE(pagina.contains(recebida + "-resNFe.xml"));
    const QStringList porChave = QString::fromUtf8(saidaDe(NFE_CLI, {ini, "dist", "--key", recebida})).split('\n', Qt::SkipEmptyParts);
    // value(0) gives an empty string when there was no output, so the check fails plainly instead
    // of reading past the end.
    EXPECT_EQ(porChave.value(0), "cStat=138");
    EXPECT_TRUE(journal().last().contains("NFeDistribuicaoDFe"));
    // An option without its value ends with 2, which sets wrong usage apart from the 1 of a
    // refused operation.
    EXPECT_EQ(simtest::executar(NFE_CLI, {ini, "dist", "--nsu"}).rc, 2);
    qunsetenv("NFE_CLI_SENHA");
}

TEST(DistribuicaoMensagens, RequestForms)
{
    // An NSU is always written with 15 digits: "123" gets twelve zeros in front, "abc" is no
    // number and becomes fifteen zeros, and the 17 digits of the third row lose their first two,
    // leaving 345678901234567. Which of the three fields is filled decides the kind of query.
    struct Caso {
        const char *nome, *ultNSU, *nsu, *chave, *trecho;
    } casos[] = {
        {"ultimo-nsu", "123", "", "", "<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"},
        {"nao-numero", "abc", "", "", "<ultNSU>000000000000000</ultNSU>"},
        {"nsu-longo", "", "12345678901234567", "", "<consNSU><NSU>345678901234567</NSU></consNSU>"},
        {"chave", "", "", "35240311222333000181650010000012341102030405", "<consChNFe><chNFe>"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The names consChNFe and chNFe are passed in because the element for a query by key
        // depends on the kind of document.
        TDistDFeInt d("1.01", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "", "consChNFe", "chNFe", true);
        d.tpAmb = taHomologacao;
        d.cUFAutor = 35;
        d.CNPJCPF = "11222333000181";
        d.ultNSU = c.ultNSU;
        d.NSU = c.nsu;
        d.Chave = c.chave;
        d.GerarXML();
        const QByteArray xml = d.Gerador.ArquivoFormatoXML.toUtf8();
        EXPECT_TRUE(xml.contains(c.trecho)) << xml.constData();
        EXPECT_TRUE(xml.contains("<tpAmb>2</tpAmb><cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ>"));
        // Wrapping the name in a QByteArray compares the characters; two plain C strings would be
        // compared by address.
        if (QByteArray(c.nome) != "chave") {
            // The closing "-" makes xmllint read the document from standard input, where the XML
            // is passed.
            const simtest::Saida s = simtest::executar(
                "xmllint", {"--noout", "--schema", TestEnv::schemaDir() + "/nfe-4.00/distDFeInt_v1.01.xsd", "-"}, xml);
            EXPECT_EQ(s.rc, 0) << s.err.constData();
        }
    }
    TDistDFeInt k("1.01", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "", "consChNFe", "chNFe", true);
    k.CNPJCPF = "11222333000181";
    // Differs from the key in the table only in its last digit, the check digit, 6 in place of 5.
    // GerarXML reports that by returning false and adding an alert, without raising.
    k.Chave = "35240311222333000181650010000012341102030406";
    EXPECT_FALSE(k.GerarXML());
    EXPECT_TRUE(k.Gerador.ListaDeAlertas.join('\n').contains("Chave do DFe inválida"));
    EXPECT_TRUE(TDistDFeInt::ObterNomeArquivo().endsWith("-con-dist-dfe.xml"));
}

TEST(DistribuicaoMensagens, DocumentsThatDoNotUnpackRaiseClearly)
{
    const QByteArray doc = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><chNFe>1</chNFe></resNFe>";
    // The round trip comes first: it shows that the helper's output can be read, so the failures
    // below come from the damage done in each row.
    EXPECT_EQ(TRetDistDFeInt::Descompactar(QString::fromLatin1(gzip(doc).toBase64())), doc);
    // Each row breaks at a later stage: characters outside Base64, good Base64 around bytes that
    // are not gzip, a stream cut after 20 bytes, and a sound stream that is too large. The last
    // packs 11 MiB of blanks into little space, so the limit has to be applied to the unpacked
    // size.
    struct Caso {
        const char *nome;
        QString base64;
        const char *erro;
    } casos[] = {
        {"base64", "isto nao e base64!", "Documento compactado inválido: o texto não é Base64"},
        {"gzip", QString::fromLatin1(QByteArray("dados quaisquer").toBase64()), "Documento compactado inválido: "},
        {"cortado", QString::fromLatin1(gzip(doc).left(20).toBase64()), "Documento compactado inválido: "},
        {"grande", QString::fromLatin1(gzip(QByteArray(11 * 1024 * 1024, ' ')).toBase64()),
         "Documento descompactado excede o limite de 10 MiB"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_TRUE(erroDe([&] { TRetDistDFeInt::Descompactar(c.base64); }).startsWith(c.erro));
    }
    // through the reader: the reply's text is the error's
    TRetDistDFeInt r;
    // "@" is not a Base64 character, so the very first step of the unpacking fails.
    r.Leitor.Arquivo = "<retDistDFeInt versao=\"1.01\"><cStat>138</cStat><loteDistDFeInt><docZip NSU=\"000000000000001\" "
                       "schema=\"resNFe_v1.01\">@@@@</docZip></loteDistDFeInt></retDistDFeInt>";
    // Compared in full: the reader lets the error out of LerXml unchanged and does not turn it
    // into a false return.
    EXPECT_EQ(erroDe([&] { r.LerXml(); }), "Documento compactado inválido: o texto não é Base64");
}

TEST(DistribuicaoMensagens, DocumentKindsFillTheirSummary)
{
    const QString k = "35261111444777000161550010000012341876543214";
    // The rows place the same facts in different elements: the summary has them at the top level,
    // the full documents spread them over ide, emit, the totals and the protocol. The test expects
    // one common summary from all three.
    struct Caso {
        const char *nome, *tpDFe, *schema;
        QString documento;
        const char *xNome;
        QDate emissao;
        const char *valor;
        TSituacaoDFe situacao;
    } casos[] = {
        {"resumo-cancelado", "NFe", "resNFe_v1.01",
         "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + k +
             "</chNFe><CPF>12345678909</CPF><xNome>A &amp; B LTDA</xNome><IE>1</IE><dhEmi>2026-11-20T09:30:00-03:00</dhEmi>"
             "<tpNF>1</tpNF><vNF>10.50</vNF><cSitNFe>3</cSitNFe></resNFe>",
         "A & B LTDA", QDate(2026, 11, 20), "10.50", snCancelado},
        // an older note dated by dEmi, denied
        {"nota-dEmi-denegada", "NFe", "procNFe_v4.00",
         "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" + k +
             "\" versao=\"4.00\"><ide><dEmi>2026-11-21</dEmi><tpNF>0</tpNF></ide><emit><CNPJ>11444777000161</CNPJ>"
             "<xNome>OUTRA EMPRESA</xNome><IE>2</IE></emit><total><ICMSTot><vNF>99.90</vNF></ICMSTot></total></infNFe>"
             "</NFe><protNFe><infProt><digVal>x</digVal><nProt>135260000000778</nProt><cStat>110</cStat></infProt>"
             "</protNFe></nfeProc>",
         "OUTRA EMPRESA", QDate(2026, 11, 21), "99.90", snDenegado},
        // a transport document has no note total: its service value
        {"cte-vTPrest", "CTe", "procCTe_v3.00",
         "<cteProc xmlns=\"http://www.portalfiscal.inf.br/cte\" versao=\"3.00\"><CTe><infCte versao=\"3.00\" Id=\"CTe" + k +
             "\"><ide><dhEmi>2026-11-22T08:00:00-03:00</dhEmi></ide><emit><CNPJ>11444777000161</CNPJ><xNome>TRANSPORTES"
             "</xNome><IE>3</IE></emit><vPrest><vTPrest>350.00</vTPrest><vRec>350.00</vRec></vPrest></infCte></CTe>"
             "<protCTe><infProt><cStat>101</cStat></infProt></protCTe></cteProc>",
         "TRANSPORTES", QDate(2026, 11, 22), "350.00", snCancelado},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The kind given here sets which document family the reader expects, NFe or CTe.
        TRetDistDFeInt r(c.tpDFe);
        // Builds a reply with one document, packed as the service does it: UTF-8, then gzip, then
        // Base64.
        r.Leitor.Arquivo = QString("<retDistDFeInt versao=\"1.01\"><cStat>138</cStat><loteDistDFeInt><docZip NSU=\"000000000000001\" "
                                   "schema=\"%1\">%2</docZip></loteDistDFeInt></retDistDFeInt>")
                               .arg(c.schema, QString::fromLatin1(gzip(c.documento.toUtf8()).toBase64()));
        ASSERT_TRUE(r.LerXml());
        ASSERT_EQ(r.docZip.Count(), 1);
        const TdocZipCollectionItem &item = r.docZip.Items(0);
        // None of the packed texts has an XML declaration, so the reader must have put it in
        // front.
        EXPECT_TRUE(item.XML.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // The resNFe gives the key in chNFe. In the two full documents it comes from the Id, where
        // the prefix "NFe" or "CTe" has to be taken off.
        EXPECT_EQ(item.resDFe.chDFe, k);
        EXPECT_EQ(item.resDFe.xNome, c.xNome);
        // Only the date is compared, because dEmi has no time of day.
        EXPECT_EQ(item.resDFe.dhEmi.date(), c.emissao);
        EXPECT_EQ(item.resDFe.vNF, Currency::parse(c.valor));
        // The situation comes from different sources: cSitNFe 3 in the summary means cancelled,
        // while in full documents the protocol's cStat decides, 110 for denied and 101 for
        // cancelled.
        EXPECT_EQ(item.resDFe.cSitDFe, c.situacao);
    }
}
