// The in-process emitter: its settings checks, sending and its outcomes as the sale reads them
// (only an authorisation issues; a denial is kept and spends the number; a duplicate or a lost reply
// is looked up first), the look-up, the service status, the checks of the events and the voiding of
// a number range, all against the stand-in tax authority over HTTPS with the shop's certificate.
#include "EmissorFxNFeTeste.h"
#include "nfe/RegistrarEmissor.h"

using namespace emissorteste;

namespace {

class EmissorFxNFeTest : public EmissorFxNFeFixture {};

// Calls GetInstance directly and compares the text of the exception with the message expected for
// the broken setting; an empty text on both sides means the emitter was given.
TEST_F(EmissorFxNFeTest, GetInstanceChecksFoldersSchemasAndCertificateInOrder)
{
    struct Caso {
        const char *nome;
        // Breaks the settings for one case. The lambdas change the fixture's own DadosEmpresa and
        // configuration, so the loop has to put good values back before running the next one.
        std::function<void()> preparar;
        EmissorNFe::TTipoOperacao operacao;
        QString mensagem;   // empty: the emitter is given
    };
    // A folder name that is filled in but that this test does not create, so a check for empty
    // text alone would let it through.
    const QString semPasta = home.file("nao-existe/");
    // The order of the checks shows where a case breaks two things: "no sent folder" also clears
    // the reply folder, yet the sent folder's message is expected, so that check comes first.
    const QList<Caso> casos = {
        {"all set", [] {}, EmissorNFe::TTipoOperacao::toEmissao, {}},
        {"no sent folder", [&] { DadosEmpresa.Enviadas = semPasta; DadosEmpresa.Retorno.clear(); }, EmissorNFe::TTipoOperacao::toEmissao,
         "Informe a pasta para armazenar as NFe enviadas."},
        {"no reply folder", [&] { DadosEmpresa.Retorno.clear(); }, EmissorNFe::TTipoOperacao::toDownload, "Informe a pasta de retorno."},
        {"no schema folder", [&] { config("NFe", "pastaSchemas", semPasta); }, EmissorNFe::TTipoOperacao::toEmissao,
         "Informe a pasta dos schemas da NFe."},
        {"certificate file without path", [&] { config("NFe", "CaminhoCertificado", ""); }, EmissorNFe::TTipoOperacao::toEmissao,
         "Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e"},
        {"token without serial number", [&] { config("NFe", "TipoCertificado", "1"); }, EmissorNFe::TTipoOperacao::toEmissao,
         "Selecione um certificado em Manutenção >> Configurações >> NF-e"},
        {"another certificate kind is not checked", [&] { config("NFe", "TipoCertificado", "2"); }, EmissorNFe::TTipoOperacao::toEmissao, {}},
        {"mail only checks nothing of these",
         [&] {
             DadosEmpresa.Enviadas.clear();
             DadosEmpresa.Retorno.clear();
             config("NFe", "pastaSchemas", "");
             config("NFe", "CaminhoCertificado", "");
         },
         EmissorNFe::TTipoOperacao::toEnvioEmail, {}},
    };
    // Copy of the good company data, restored before each case and again after the loop. The three
    // NFe settings are not part of it and are written back one by one.
    const TEmpresa empresa = DadosEmpresa;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        DadosEmpresa = empresa;
        config("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00/");
        config("NFe", "TipoCertificado", "0");
        config("NFe", "CaminhoCertificado", dfetest::pki("client.p12"));
        // Has to run after the resets above and before GetInstance: earlier, the good values would
        // overwrite the breakage; later, the emitter would already have been checked.
        c.preparar();
        QString erro;
        TEmissorNFe *e = nullptr;
        // Just EMavoError counts as a refusal; an exception of another type escapes the loop and
        // fails the test. On a refusal e stays null, so it is examined only when no message was
        // expected.
        try {
            e = TEmissorFxNFe::GetInstance(TTipoVendaXML::toNFCe, db.conexao(), c.operacao);
        } catch (const EMavoError &x) {
            erro = x.message();
        }
        EXPECT_EQ(erro, c.mensagem);
        if (c.mensagem.isEmpty()) {
            ASSERT_TRUE(e);
            EXPECT_TRUE(dynamic_cast<TEmissorFxNFe *>(e));
            // The pointer returned is also the shared instance, so code that later asks for
            // Instancia() works with the same emitter and the same loaded notes.
            EXPECT_EQ(e, TEmissorNFe::Instancia());
        }
    }
    // The program's registration makes kind 0 this emitter.
    DadosEmpresa = empresa;
    config("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00/");
    config("NFe", "TipoCertificado", "0");
    config("NFe", "CaminhoCertificado", dfetest::pki("client.p12"));
    // The instance left by the loop is dropped and kind 0 is overwritten with null before
    // registering, so an emitter obtained afterwards shows that registrarEmissor put its own
    // creator in place.
    TEmissorNFe::DeleteInstance();
    TEmissorNFeFactory::Registrar(0, nullptr);
    nfe::registrarEmissor();
    EXPECT_TRUE(dynamic_cast<TEmissorFxNFe *>(obter()));
}

// Follows a send through three readings: the direct reply, the emitter's flags, and the outcome
// ConferirEnvio makes of both. The journal is not cleared between cases, so the totals at the end
// cover the whole loop.
TEST_F(EmissorFxNFeTest, SendingReportsOnlyAnAuthorisationAsIssued)
{
    struct Caso {
        const char *nome;
        QByteArray controle;
        bool valor;
        QString mensagem;
        bool denegada, arquivada;
    };
    const QList<Caso> casos = {
        {"authorised", "", true, {}, false, false},
        {"refused", "autorizacao cstat=778\n", false, {}, false, false},
        {"denied: kept, not issued", "autorizacao cstat=302\n", false, "Uso Denegado: Irregularidade fiscal do destinatario", true,
         true},
        {"a wrong CSC fails the stand-in's QR-code check", "", false, "Rejeicao: Codigo de Hash no QR-Code difere do calculado",
         false, false},
    };
    int numero = 10;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        TEmissorFxNFe &e = emissor();
        // Chosen by the start of the case name, so renaming the case would send it with the right
        // code. The wrong code goes into the emitter's configuration after emissor() and leaves
        // the shop's data untouched.
        if (QByteArray(c.nome).startsWith("a wrong CSC")) e.GetFxNFe().Configuracoes().Geral().setCSC("OUTROCSC000000000000");
        NotaFiscal &nota = novaNota(++numero);
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_EQ(r.Value, c.valor);
        EXPECT_EQ(r.HasError, !c.valor);
        if (!c.valor) {
            // São Paulo answers by receipt: a rejection comes as the list of notes not confirmed.
            const QString motivo = c.mensagem.isEmpty() ? nota.NFe().procNFe.xMotivo : c.mensagem;
            EXPECT_FALSE(motivo.isEmpty());
            EXPECT_TRUE(r.Mensage.contains(motivo)) << r.Mensage.toStdString();
        }
        EXPECT_EQ(e.DenegadaNFe(), c.denegada);
        EXPECT_FALSE(e.DuplicidadeNFe());
        EXPECT_FALSE(e.SemRespostaDaAutoridade());
        // The refused note gives PodeCancelar = !false && !false = true, so the sale may be
        // dropped. The denied one gives !false && !true = false, and the authorised one !true &&
        // !false = false.
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, r);
        EXPECT_EQ(d.Autorizada, c.valor);
        EXPECT_EQ(d.Denegada, c.denegada);
        // The number of a denied note is spent at the authority.
        EXPECT_EQ(d.PodeCancelar, !c.valor && !c.denegada);
        // A denied note is kept, as the sale files it: its nfeProc with the denial.
        if (d.Denegada) EXPECT_TRUE(e.GravarXML(QString()));
        // Even the authorised case expects no file: sending does not file a note, and this loop
        // calls GravarXML just for the denial.
        const QString arquivo = arquivoDaNota(e, nota.NumID());
        EXPECT_EQ(QFileInfo::exists(arquivo), c.arquivada) << arquivo.toStdString();
        if (c.arquivada) conferirArquivada(arquivo, "emissor-denegada-nfeProc.xml");
    }
    // One batch per case and no look-up: a clear answer, good or bad, settles the outcome without
    // asking the authority again.
    EXPECT_EQ(servicos().count("NFeAutorizacao4"), casos.size());
    EXPECT_FALSE(servicos().contains("NFeConsultaProtocolo4"));
}

// Breaks one precondition at a time: lot 0 with a note loaded, then a valid lot with the list
// emptied. The empty journal at the end shows that both were stopped locally.
TEST_F(EmissorFxNFeTest, LotAndNotesAreCheckedBeforeAnyExchange)
{
    TEmissorFxNFe &e = emissor();
    novaNota(1);
    EXPECT_EQ(e.Enviar(0, false, true).Mensage, "Informe o número do lote.");
    fx().NotasFiscais().Clear();
    const TReturnBoolean r = e.Enviar(1, false, true);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, "Adicione no mínimo uma NF-e");
    EXPECT_TRUE(journal().isEmpty());
}

// The QR-code hash needs the shop's own code and its id: without them the note is refused before it
// is signed, and nothing goes to the authority.
TEST_F(EmissorFxNFeTest, AnNFCeWithoutTheShopsCSCIsRefusedBeforeSigning)
{
    // The id "0" is refused just like an empty one, so a filled field is not enough.
    const struct {
        const char *nome, *idToken, *csc;
    } casos[] = {{"no CSC", "1", ""}, {"no id", "", "CSC0123456789ABCDEF"}, {"id zero", "0", "CSC0123456789ABCDEF"}};
    int numero = 60;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        // Both values are set before emissor(), so that the emitter obtained for this case works
        // with the incomplete pair.
        DadosEmpresa.IdToken = QString::fromLatin1(c.idToken);
        DadosEmpresa.CSC = QString::fromLatin1(c.csc);
        TEmissorFxNFe &e = emissor();
        NotaFiscal &nota = novaNota(++numero);
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_TRUE(r.HasError);
        EXPECT_EQ(r.Mensage, "NFC-e sem CSC configurado: informe o Id Token e o CSC na página NF-e/ NFC-e/MDF-e das "
                             "Configurações.");
        // An empty digest and an empty QR code show that the refusal came before the note was
        // altered, so it can be sent again once the settings are filled in.
        EXPECT_TRUE(nota.NFe().signature.DigestValue.isEmpty());
        EXPECT_TRUE(nota.NFe().infNFeSupl.qrCode.isEmpty());
    }
    EXPECT_TRUE(journal().isEmpty());
}

// The third argument of Enviar asks for a synchronous answer throughout this test; what changes is
// the state, and indSinc in the message sent shows which mode was used.
TEST_F(EmissorFxNFeTest, SaoPauloAndBahiaSendByReceiptWhatEverTheCallerAsks)
{
    struct Caso {
        const char *uf;
        int cUF;
    } casos[] = {{"SP", 35}, {"BA", 29}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.uf);
        controle("recibo polls=1\n");
        DadosEmpresa.UF = QString::fromLatin1(c.uf);
        TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
        NotaFiscal &nota = novaNota(c.cUF, 55);
        // The note's state code is kept in step with the shop's UF, because the note base is
        // filled in independently of DadosEmpresa.UF.
        nota.NFe().Ide.cUF = c.cUF;
        // The journal keeps growing from one state to the next; this mark lets the three new
        // exchanges be indexed from zero.
        const qsizetype antes = journal().size();
        const TReturnBoolean r = e.Enviar(3, false, true);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_TRUE(r.Value);
        const QList<QJsonObject> novas = journal().mid(antes);
        // the batch, a query answered "in processing", the one that answers
        ASSERT_EQ(novas.size(), 3);
        EXPECT_EQ(novas[0].value("caminho").toString(), QString("/ws/%1/P/NFeAutorizacao4").arg(c.uf));
        EXPECT_TRUE(corpo(novas[0]).contains("<indSinc>0</indSinc>"));
        EXPECT_EQ(novas[1].value("servico").toString(), "NFeRetAutorizacao4");
        EXPECT_EQ(novas[1].value("cStat").toInt(), 105);
        EXPECT_EQ(novas[2].value("cStat").toInt(), 104);
    }
    // Elsewhere the caller's choice holds.
    DadosEmpresa.UF = "CE";
    // Obtained again after the UF changes, so that the new state takes effect for this send.
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    novaNota(77, 55).NFe().Ide.cUF = 23;
    EXPECT_FALSE(e.Enviar(4, false, true).HasError);
    // The last exchange is still the batch itself: had it gone by receipt, a query without indSinc
    // would have followed it.
    EXPECT_TRUE(corpo(journal().last()).contains("<indSinc>1</indSinc>"));
}

// The sale's outcome after a duplicate or a lost reply, as the counter reads it. São Paulo takes
// batches by receipt, so a duplicate comes in the receipt's reply.
TEST_F(EmissorFxNFeTest, DuplicatesAndLostRepliesAreLookedUpBeforeAnythingElse)
{
    // The first three cases reach ConferirEnvio as duplicates and the last two without an answer.
    // Together they show that the failed send alone does not decide the sale; what the look-up
    // finds does.
    struct Caso {
        const char *nome;
        bool jaEnviada;        // the same note was authorised before
        QByteArray controle;   // for the send and the look-up
        bool pararSim;
        bool autorizada, podeCancelar, arquivada;
    };
    const QList<Caso> casos = {
        {"duplicate then found authorised", true, "", false, true, false, true},
        {"duplicate then not found", true, "consulta cstat=217\n", false, false, true, false},
        {"duplicate then found denied", true, "consulta cstat=302\n", false, false, false, true},
        {"reply dropped after the authorisation", false, "autorizacao fault=close\n", false, true, false, true},
        {"stand-in down", false, "", true, false, false, false},
    };
    int numero = 30;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (!sim) iniciarSim();
        controle("");
        TEmissorFxNFe &e = emissor();
        // A fresh number for each case, 31 to 35, keeps a note authorised in one case from turning
        // up as a duplicate in the next.
        ++numero;
        if (c.jaEnviada) {
            // The first send runs while the control is still empty, so it is authorised. Building
            // a note with the same number again below is what makes the second send a duplicate.
            novaNota(numero);
            ASSERT_FALSE(e.Enviar(1, false, true).HasError);
        }
        // Applied after that first send and before the second: set earlier, it could spoil the
        // authorisation that the duplicate depends on.
        controle(c.controle);
        const qsizetype antes = journal().size();
        NotaFiscal &nota = novaNota(numero);
        // Stopped after the journal mark is taken and the note is built, so the failure falls on
        // the send and then on the look-up.
        if (c.pararSim) sim.reset();
        const TReturnBoolean enviado = e.Enviar(1, false, true);
        const QString chave = nota.NumID();
        EXPECT_TRUE(enviado.HasError);
        EXPECT_FALSE(enviado.Mensage.isEmpty());
        EXPECT_EQ(e.DuplicidadeNFe(), c.jaEnviada);
        EXPECT_EQ(e.SemRespostaDaAutoridade(), !c.jaEnviada);
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, enviado);
        EXPECT_EQ(d.Autorizada, c.autorizada) << d.Mensage.toStdString();
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar);
        EXPECT_EQ(d.Mensage.isEmpty(), c.autorizada);
        // The digest check is on again after the look-up.
        EXPECT_TRUE(e.GetFxNFe().Configuracoes().Geral().ValidarDigest);
        // The look-up writes its result into the loaded note, so the same reference that failed on
        // sending now carries code 100.
        if (d.Autorizada) EXPECT_EQ(nota.cStat(), 100);
        // The expected denial is read from the end of the case name; a new denied case must end in
        // "denied" too.
        EXPECT_EQ(d.Denegada, QByteArray(c.nome).endsWith("denied"));
        // As the sale does: the authorised and the denied note are filed.
        if (d.Autorizada || d.Denegada) EXPECT_TRUE(e.GravarXML(QString()));
        const QString arquivo = arquivoDaNota(e, chave);
        EXPECT_EQ(QFileInfo::exists(arquivo), c.arquivada);
        if (c.arquivada) conferirArquivada(arquivo, QString("emissor-%1-nfeProc.xml").arg(numero));
        if (sim) {
            // The look-up is the last exchange.
            const QList<QJsonObject> feitas = journal().mid(antes);
            ASSERT_FALSE(feitas.isEmpty());
            EXPECT_EQ(feitas.first().value("servico").toString(), "NFeAutorizacao4");
            EXPECT_EQ(feitas.last().value("servico").toString(), "NFeConsultaProtocolo4");
        }
    }
}

// Separates three answers that all give Value false: not found (no error), found but not
// authorised (an error), and no readable answer (an error with the outcome still open).
TEST_F(EmissorFxNFeTest, LookUpOfAnUnknownNoteIsNoErrorAndFailuresSayWhy)
{
    TEmissorFxNFe &e = emissor();
    novaNota(50);
    // The note is signed but not sent, so it can be looked up while the authority has no record of
    // it.
    fx().NotasFiscais().Assinar();
    TReturnBoolean r = e.VerificarNFe();
    EXPECT_FALSE(r.Value);
    // HasError stays false so that the caller can tell "not there", which is a definite answer,
    // from a look-up that failed.
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(r.Mensage, "Rejeicao: NF-e nao consta na base de dados da SEFAZ");
    EXPECT_TRUE(e.GetFxNFe().Configuracoes().Geral().ValidarDigest);

    // Found cancelled is not an authorisation.
    controle("consulta cstat=101\n");
    r = e.VerificarNFe();
    EXPECT_FALSE(r.Value);
    EXPECT_TRUE(r.HasError);

    controle("consulta fault=http500\n");
    r = e.VerificarNFe();
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_TRUE(r.Mensage.contains("Erro HTTP: 500")) << r.Mensage.toStdString();
    // An answer that cannot be read settles nothing.
    EXPECT_TRUE(e.SemRespostaDaAutoridade());
    // The digest check must also be back on after a failed look-up, or later answers would go
    // unchecked by this same emitter.
    EXPECT_TRUE(e.GetFxNFe().Configuracoes().Geral().ValidarDigest);
}

// In all four cases the request may have been received, so the emitter has to report an unknown
// outcome and not a refusal, and must leave no file that looks like an authorised note.
TEST_F(EmissorFxNFeTest, FaultsGiveAClearMessageAndFileNothing)
{
    struct Caso {
        const char *nome;
        QByteArray controle;
        const char *certificado;
        QString trecho;
        bool semResposta;
    };
    const QList<Caso> casos = {
        // The request left: without a readable answer the outcome is unknown.
        {"HTTP 500", "autorizacao fault=http500\n", "client.p12", "Erro HTTP: 500", true},
        {"garbage", "autorizacao fault=garbage\n", "client.p12", "Erro ao obter resposta do webservice.", true},
        {"a reply without its result", "autorizacao fault=no-result\n", "client.p12", "Erro ao obter resposta do webservice.",
         true},
        {"a refused certificate", "", "client-untrusted.p12", "Erro HTTP: 0", true},
    };
    int numero = 60;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        // Set before emissor(), so that the certificate of this case is the one presented when
        // connecting. It is rewritten for each case, which also undoes the previous one.
        config("NFe", "CaminhoCertificado", dfetest::pki(c.certificado));
        TEmissorFxNFe &e = emissor();
        NotaFiscal &nota = novaNota(++numero);
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_TRUE(r.HasError);
        EXPECT_FALSE(r.Value);
        EXPECT_TRUE(r.Mensage.contains(c.trecho)) << r.Mensage.toStdString();
        EXPECT_FALSE(r.Mensage.contains("1234"));
        EXPECT_EQ(e.SemRespostaDaAutoridade(), c.semResposta);
        EXPECT_FALSE(QFileInfo::exists(arquivoDaNota(e, nota.NumID())));
        // The note in memory must not have been wrapped as a processed document either, since
        // filing it later would give it the look of an issued note.
        EXPECT_FALSE(nota.XMLOriginal().contains("<nfeProc"));

        // The result is judged just for the refused certificate, which stops any service. The
        // other faults are set for "autorizacao" alone and say nothing about the status service.
        const TReturnBoolean status = e.ConsultaServico();
        if (c.controle.isEmpty()) {
            EXPECT_TRUE(status.HasError);
            EXPECT_FALSE(status.Mensage.isEmpty());
        }
    }
}

TEST_F(EmissorFxNFeTest, ServiceStatus)
{
    struct Caso {
        QByteArray controle;
        bool valor;
        QString mensagem;
    } casos[] = {
        {"", true, {}},
        {"status cstat=108\n", false, "Servico Paralisado Momentaneamente (curto prazo)"},
        {"status fault=http500\n", false, {}},
    };
    // For the HTTP failure the expected message is left empty, so its wording is not fixed; the
    // last check still demands that some reason is given.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.controle.constData());
        controle(c.controle);
        const TReturnBoolean r = emissor().ConsultaServico();
        EXPECT_EQ(r.Value, c.valor);
        EXPECT_EQ(r.HasError, !c.valor);
        if (!c.mensagem.isEmpty()) EXPECT_EQ(r.Mensage, c.mensagem);
        if (!c.valor) EXPECT_FALSE(r.Mensage.isEmpty());
    }
}

TEST_F(EmissorFxNFeTest, EventChecksComeBeforeAnyExchange)
{
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    const QString t1000(1000, QLatin1Char('a')), t1001(1001, QLatin1Char('a'));
    struct Caso {
        const char *nome;
        int notas;
        // Holds the request back until the loop has loaded the number of notes the case needs;
        // calling it while the list is built would test an empty emitter.
        std::function<TReturnInteger()> pedir;
        QString mensagem;
    };
    // The texts sit right at the limits: "Erro de digita" and "Corrigir o end" have 14 characters,
    // one short of 15, and t1001 is one past 1000.
    const QList<Caso> casos = {
        {"cancel without a note", 0, [&] { return e.CancelarNFe("Cancelamento por erro"); }, "Informe uma NFe para cancelamento"},
        {"cancel with two notes", 2, [&] { return e.CancelarNFe("Cancelamento por erro"); }, "Informe uma NFe para cancelamento"},
        {"cancel with a 14-character reason", 1, [&] { return e.CancelarNFe("Erro de digita"); },
         "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres."},
        {"correction with two notes", 2, [&] { return e.CartaCorrecaoEletronica(1, "Corrigir o endereco"); },
         "Informe uma NFe para carta de correção"},
        {"correction of sequence 0", 1, [&] { return e.CartaCorrecaoEletronica(0, "Corrigir o endereco"); },
         "O número seguencial de evento deve ser maior ou igual a um."},
        {"correction of 14 characters", 1, [&] { return e.CartaCorrecaoEletronica(1, "Corrigir o end"); },
         "O texto deve conter no mínimo 15 e no máximo 1000 caracteres."},
        {"correction of 1001 characters", 1, [&] { return e.CartaCorrecaoEletronica(1, t1001); },
         "O texto deve conter no mínimo 15 e no máximo 1000 caracteres."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Notes left from the previous case would change the count, and the events accept exactly
        // one loaded note.
        fx().NotasFiscais().Clear();
        for (int i = 0; i < c.notas; ++i) {
            NotaFiscal &n = fx().NotasFiscais().Add();
            nfeteste::preencherNotaBase(n.NFe(), 55);
            n.NFe().Ide.nNF = 90 + i;
        }
        const TReturnInteger r = c.pedir();
        EXPECT_TRUE(r.HasError);
        // -1 stands for "not sent", so it cannot be confused with a status code from the authority
        // such as 135 or 501.
        EXPECT_EQ(r.Value, -1);
        EXPECT_EQ(r.Mensage, c.mensagem);
    }
    EXPECT_TRUE(journal().isEmpty());
    Q_UNUSED(t1000);
}

TEST_F(EmissorFxNFeTest, VoidingChecksInOrderAndTheRangeArrivesUnchanged)
{
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    const QString cnpj = "11222333000181", just = "Numeracao pulada por falha do sistema";
    struct Caso {
        const char *nome;
        QString cnpj, justificativa;
        int modelo, serie, inicial, final;
        QString mensagem;
    };
    // Each row fills in what the row before lacked, so its message shows the next check in turn.
    // Series 0 is valid: with it the complaint moves on to the first number, while -1 is refused.
    const QList<Caso> casos = {
        {"everything missing", "", "", 0, -1, 0, 0, "Informe o CNPJ."},
        {"no justification", cnpj, "", 0, -1, 0, 0, "Informe a Justificativa."},
        {"model 54", cnpj, just, 54, -1, 0, 0, "Informe o Modelo."},
        {"negative series", cnpj, just, 55, -1, 0, 0, "Informe a Série."},
        {"no first number", cnpj, just, 55, 0, 0, 0, "Informe o número inicial."},
        {"no last number", cnpj, just, 55, 0, 1, 0, "Informe o número final."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TReturnBoolean r = e.InutilizarSequencia(c.cnpj, c.justificativa, c.modelo, c.serie, c.inicial, c.final);
        EXPECT_TRUE(r.HasError);
        EXPECT_EQ(r.Mensage, c.mensagem);
    }
    EXPECT_TRUE(journal().isEmpty());

    // 10 to 5 is not reordered here: the authority refuses it.
    TReturnBoolean r = e.InutilizarSequencia(cnpj, just, 55, 1, 10, 5);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    // The operator gets the authority's own reason, taken from the voiding service's last reply,
    // and not a text made by the emitter.
    EXPECT_EQ(r.Mensage, e.GetFxNFe().WebServices().Inutilizacao.xMotivo);
    ASSERT_EQ(journal().size(), 1);
    const QString pedido = mensagemRecebida(journal().last(), "inutNFe", "inutNFe-10-5.xml");
    TestEnv::keepDocument("nfe", "emissor-inutNFe-10-5.xml", dfetest::lerArquivo(pedido));
    EXPECT_EQ(validar(pedido, "inutNFe_v4.00.xsd"), QString());
    const QByteArray enviado = dfetest::lerArquivo(pedido);
    // The numbers are read from the message that arrived: first 10 and last 5 went out exactly as
    // given, and the year is written with two digits.
    for (const char *campo : {"<ano>26</ano>", "<mod>55</mod>", "<serie>1</serie>", "<nNFIni>10</nNFIni>", "<nNFFin>5</nNFFin>"})
        EXPECT_TRUE(enviado.contains(campo)) << campo;

    // a 102 for another range voids nothing here, and the operator reads which range it named
    controle("inutilizacao faixa=outra\n");
    // The request is for 20 to 22 and the reply names 20 to 23. Code 102 alone is therefore not
    // enough: the range in the reply has to match the one asked for.
    r = e.InutilizarSequencia(cnpj, just, 55, 1, 20, 22);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, "Resposta de inutilização de outra faixa: CNPJ 11222333000181, modelo 55, série 1, números 20 a 23, ano 26");
    EXPECT_EQ(journal().last().value("cStat").toInt(), 102);
    // Cleared so that the next reply names the requested range again; otherwise the good request
    // below would be refused for the same mismatch.
    controle("");

    // The same numbers as the refused request, now in ascending order, so the order is what made
    // the difference.
    r = e.InutilizarSequencia(cnpj, just, 55, 1, 5, 10);
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value);
    EXPECT_EQ(journal().last().value("cStat").toInt(), 102);
}

} // namespace
