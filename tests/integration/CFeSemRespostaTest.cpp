// A counter sale whose CF-e request or cancellation may have reached the stand-in SAT device while
// its reply, or the server, went away: the counter window over the SAT back-end and the scripted
// card client. Whatever is pressed next, and across a restart, the device holds at most one CF-e
// per sale (a cancelled one only for a cancelled sale), the database one sale and one number, and
// every charge ends confirmed once or undone.
#include "CFeSemRespostaFixture.h"

// The reply lost and the operator declining to ask again: F6 asks the device for the sale's session
// and finishes the sale with the CF-e it issued, in the same window or after a restart; a sale refused
// and sent again carries the finishing note once.
TEST_F(CFeSemRespostaTest, ASaleWhoseReplyWasLostIsFinishedWithTheCFeTheDeviceIssuedNeverASecond)
{
    struct Caso {
        const char *nome;
        QByteArray falhas;   // empty: the reply lost as semResposta() leaves it
        bool reiniciar;
        QStringList enviadas;
        QStringList diario;
    };
    const Caso casos[] = {
        {"F6 again", {}, false, {"EnviarDadosVenda 06000"}, kConfirmado},
        {"a restart, F4, F6", {}, true, {"EnviarDadosVenda 06000"}, kDesfeito},
        {"refused, then F6", "rejeitar 06005\n", false, {"EnviarDadosVenda 06005", "EnviarDadosVenda 06000"},
         {QStringLiteral("cobranca 000001"), QStringLiteral("desfeita 000001"), QStringLiteral("cobranca 000002"),
          QStringLiteral("confirmacao ttDebito 000002")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        novoCaso();
        const QStringList anteriores = chamadas().filter(QStringLiteral("EnviarDadosVenda"));
        const QStringList emitidos = documentos(false);
        TfrmVendaBalcao *w = nullptr;
        if (c.falhas.isEmpty()) {
            w = semResposta();
        } else {
            TScriptedUser u;
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            u.expectMessage(QStringLiteral("Erro ao Emitir CFe\r6005 - "));
            u.expectMessage(QStringLiteral("As operações TEF já realizadas foram canceladas."));
            w = vender(u, c.falhas);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(vendas(), QStringLiteral("A -"));
        }
        ASSERT_NE(w, nullptr);
        if (c.reiniciar) w = reiniciar();
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        if (c.reiniciar) {
            abrirVendaSalva(w);
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            pagar();
        } else if (!c.falhas.isEmpty()) {
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            pagarNoCartao();
        }
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());

        EXPECT_EQ(chamadas().filter(QStringLiteral("EnviarDadosVenda")).mid(anteriores.size()), c.enviadas);
        QStringList novos = documentos(false);
        for (const QString &k : emitidos) novos.removeOne(k);
        ASSERT_EQ(novos.size(), 1);
        const QString chave = novos[0];
        EXPECT_EQ(vendas(), QStringLiteral("F E ") + chave);
        EXPECT_EQ(movimentos(), QStringLiteral("CFe %1 %2").arg(numeroCFe(chave), chave));
        const QString infCpl = QRegularExpression(QStringLiteral("<infCpl>([^<]*)</infCpl>"))
                                   .match(QString::fromUtf8(dispositivo.ler("cfe/" + chave + ".xml")))
                                   .captured(1);
        EXPECT_EQ(infCpl.count(QStringLiteral("Caixa: 1")), 1) << infCpl.toStdString();
        EXPECT_EQ(tef->diario, c.diario);
        EXPECT_TRUE(tef->pendentes().isEmpty());
        EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        fechar(w);
    }
}

// While the sale's request is noted it is held: F11 and F4 refuse, F8 asks the device first and
// cancels the CF-e it issued, then the sale; a device that does not answer keeps everything; no
// other sale goes out, even after a restart, until the held one is settled.
TEST_F(CFeSemRespostaTest, ASaleWhoseOutcomeIsUnknownIsHeldAndSettledByTheDeviceBeforeAnythingElse)
{
    struct Passo {
        Qt::Key tecla;
        QByteArray falhas;
        QList<QPair<QString, int>> mensagens;
    };
    struct Caso {
        const char *nome;
        bool reiniciarComOutraVenda;
        QList<Passo> passos;
        bool cancelada;   // else finished with its CF-e
        QStringList diario;
    };
    const auto ok = [](const QString &t) { return QPair<QString, int>(t, IUserInteraction::IdOk); };
    const QPair<QString, int> cancelar(kCancelar, IUserInteraction::IdYes);
    const Caso casos[] = {
        {"F8, the device answers", false, {{Qt::Key_F8, {}, {cancelar}}}, true, kDesfeito},
        {"F8, the device busy, then F6", false, {{Qt::Key_F8, "ocupado\n", {cancelar, ok(kSemResposta)}}, {Qt::Key_F6, {}, {}}}, false,
         kConfirmado},
        {"F11, F4, then F6", false, {{Qt::Key_F11, {}, {ok(kRetidaPendente)}}, {Qt::Key_F4, {}, {ok(kRetidaPendente)}}, {Qt::Key_F6, {}, {}}},
         false, kConfirmado},
        {"a restart and another sale, then F4, F8", true, {{Qt::Key_F4, {}, {}}, {Qt::Key_F8, {}, {cancelar}}}, true, kDesfeito},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        novoCaso();
        const int chamadasAntes = int(chamadas().size());
        const QStringList emitidos = documentos(false), cancelados = documentos(true);
        TfrmVendaBalcao *w = semResposta();
        ASSERT_NE(w, nullptr);
        const qint64 id = w->Venda()->GetDados()->IdVenda;
        if (c.reiniciarComOutraVenda) {
            w = reiniciar();
            ASSERT_NE(w, nullptr);
            arroz(w);
            TScriptedUser u;
            const QString outra =
                QStringLiteral("A venda %1 ficou sem resposta do SAT/MFe. Abra-a (F4) e finalize ou cancele antes de emitir outra venda.").arg(id);
            u.expectMessage(outra);
            TVigiaDialogo dialogo;
            tecla(w, Qt::Key_F6);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages(), QStringList{outra});
            EXPECT_FALSE(dialogo.aberto);
            EXPECT_EQ(vendas(), QStringLiteral("A P"));
        }
        for (const Passo &p : c.passos) {
            TScriptedUser u;
            for (const auto &m : p.mensagens) u.expectMessage(m.first, m.second);
            if (c.reiniciarComOutraVenda && p.tecla == Qt::Key_F4) {
                abrirVendaSalva(w);
            } else {
                dispositivo.falhas(p.falhas);
                tecla(w, p.tecla);
            }
            EXPECT_TRUE(u.allConsumed()) << p.tecla;
            QStringList esperadas;
            for (const auto &m : p.mensagens) esperadas << m.first;
            EXPECT_EQ(u.messages(), esperadas);
            if (p.tecla != Qt::Key_F6 && !(c.cancelada && p.tecla == Qt::Key_F8)) {
                EXPECT_EQ(vendas(), QStringLiteral("A P"));
                EXPECT_EQ(tef->pendentes().size(), c.reiniciarComOutraVenda ? 0 : 1);
            }
        }
        QStringList novos = documentos(false), canc = documentos(true);
        for (const QString &k : emitidos) novos.removeOne(k);
        for (const QString &k : cancelados) canc.removeOne(k);
        ASSERT_EQ(novos.size(), 1);
        const QString chave = novos[0];
        const QStringList doCaso = chamadas().mid(chamadasAntes);
        EXPECT_EQ(doCaso.filter(QStringLiteral("EnviarDadosVenda")).size(), 1) << doCaso.join(' ').toStdString();
        if (c.cancelada) {
            EXPECT_EQ(doCaso.filter(QStringLiteral("CancelarUltimaVenda 07000")).size(), 1) << doCaso.join(' ').toStdString();
            EXPECT_EQ(canc.size(), 1);
            EXPECT_EQ(vendas(), QStringLiteral("C C ") + chave);
            EXPECT_EQ(movimentos(), QString());
        } else {
            EXPECT_TRUE(doCaso.filter(QStringLiteral("CancelarUltimaVenda")).isEmpty()) << doCaso.join(' ').toStdString();
            EXPECT_TRUE(canc.isEmpty());
            EXPECT_EQ(vendas(), QStringLiteral("F E ") + chave);
            EXPECT_EQ(movimentos(), QStringLiteral("CFe %1 %2").arg(numeroCFe(chave), chave));
        }
        EXPECT_EQ(tef->diario, c.diario);
        EXPECT_TRUE(tef->pendentes().isEmpty());
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        fechar(w);
    }
}

// The device issued the CF-e while the server refused its mark (and the finishing): the window
// says so and holds the sale; after a restart F4 and F6 ask the device and finish the sale with
// that CF-e, never a second one.
TEST_F(CFeSemRespostaTest, ACFeIssuedWhileTheServerRefusedItsMarkIsNotIssuedAgainAfterARestart)
{
    ASSERT_TRUE(db.runSql("DELIMITER //\n"
                          "CREATE TRIGGER recusa_marca BEFORE UPDATE ON vendas_cfe FOR EACH ROW"
                          " BEGIN IF NEW.status = 'E' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'marca recusada'; END IF; END//\n"
                          "CREATE TRIGGER recusa_marca_nova BEFORE INSERT ON vendas_cfe FOR EACH ROW"
                          " BEGIN IF NEW.status = 'E' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'marca recusada'; END IF; END//\n"
                          "CREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
                          " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n"));
    novoCaso();
    TScriptedUser u;
    u.expectMessage(kPagar, IUserInteraction::IdYes);
    u.expectMessage(QStringLiteral("não foi possível gravá-lo com a venda."));
    TfrmVendaBalcao *w = vender(u, {});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(u.allConsumed());
    const QStringList emitidos = documentos(false);
    ASSERT_EQ(emitidos.size(), 1);
    const QString chave = emitidos[0];
    ASSERT_EQ(u.messages().size(), 2);
    EXPECT_TRUE(u.messages()[1].startsWith(QStringLiteral("O CF-e %1 foi emitido, mas não foi possível gravá-lo com a venda.\r").arg(chave)))
        << u.messages()[1].toStdString();
    EXPECT_TRUE(u.messages()[1].contains(QStringLiteral("marca recusada"))) << u.messages()[1].toStdString();
    EXPECT_EQ(vendas(), QStringLiteral("A P"));
    EXPECT_TRUE(QFile::exists(TSat::ArquivoVendaPendente()));
    EXPECT_EQ(tef->pendentes(), QStringList{QStringLiteral("000001")});
    ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_marca; DROP TRIGGER recusa_marca_nova; DROP TRIGGER recusa_itens;"));

    w = reiniciar();
    ASSERT_NE(w, nullptr);
    abrirVendaSalva(w);
    TScriptedUser depois;
    depois.expectMessage(kPagar, IUserInteraction::IdYes);
    pagar();
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(depois.allConsumed());
    EXPECT_EQ(chamadas().filter(QStringLiteral("EnviarDadosVenda")), QStringList{QStringLiteral("EnviarDadosVenda 06000")});
    EXPECT_EQ(documentos(false), emitidos);
    EXPECT_EQ(vendas(), QStringLiteral("F E ") + chave);
    EXPECT_EQ(movimentos(), QStringLiteral("CFe %1 %2").arg(numeroCFe(chave), chave));
    EXPECT_EQ(tef->diario, kDesfeito);
    EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
    fechar(w);
}

// The cancellation of the sale's CF-e is committed before it goes to the device; a cancellation whose
// mark the server refused, or whose reply was lost, is settled by the device (its filed cancellation,
// its session) and ends in a cancelled sale, never a finished one, with one cancellation on the device.
TEST_F(CFeSemRespostaTest, ACancellationWhoseMarkOrReplyWasLostEndsInACancelledSaleNeverAFinishedOne)
{
    struct Passo {
        Qt::Key tecla;
        QStringList mensagens;   // "Deseja cancelar esta venda?" answered Yes, the others OK
    };
    struct Caso {
        const char *nome;
        bool recusarMarca;   // the server refuses the cancelled mark
        QByteArray falhas;   // of the device, for the first F8
        QStringList primeiro;   // messages of the first F8 after the question, by their start
        QList<Passo> depois;
        QStringList consultas;   // the device's session queries, by their answer
    };
    const QString cancelada = QStringLiteral("O CF-e %1 desta venda foi cancelado no SAT/MFe: a venda foi cancelada.");
    const Caso casos[] = {
        {"the mark refused, F4, F6", true, {}, {QStringLiteral("O CF-e %1 foi cancelado no SAT, mas o cancelamento não pôde ser gravado:\r")},
         {{Qt::Key_F4, {kRetida}}, {Qt::Key_F6, {cancelada}}}, {}},
        {"the mark refused, F8", true, {}, {QStringLiteral("O CF-e %1 foi cancelado no SAT, mas o cancelamento não pôde ser gravado:\r")},
         {{Qt::Key_F8, {kCancelar}}}, {}},
        {"the reply lost", false, "perder_resposta\n", {}, {}, {QStringLiteral("ConsultarNumeroSessao 07000")}},
        {"the reply lost, the device busy when asked, then F8", false, "perder_resposta\nocupado_depois\n",
         {QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda fica retida até que ele responda (F6 ou F8).")},
         {{Qt::Key_F8, {kCancelar}}}, {QStringLiteral("ConsultarNumeroSessao 11098"), QStringLiteral("ConsultarNumeroSessao 07000")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        novoCaso();
        const int chamadasAntes = int(chamadas().size());
        const QStringList emitidos = documentos(false), cancelados = documentos(true);
        // The sale holds an issued CF-e whose finishing the server refused.
        ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
                              " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n"));
        TfrmVendaBalcao *w = nullptr;
        {
            TScriptedUser u;
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            u.expectMessage(QStringLiteral("item da movimentacao recusado"));
            w = vender(u, {});
            EXPECT_TRUE(u.allConsumed());
        }
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_itens"));
        QStringList novos = documentos(false);
        for (const QString &k : emitidos) novos.removeOne(k);
        ASSERT_EQ(novos.size(), 1);
        const QString chave = novos[0];
        EXPECT_EQ(vendas(), QStringLiteral("A E ") + chave);

        if (c.recusarMarca)
            ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_cancelada BEFORE UPDATE ON vendas_cfe FOR EACH ROW"
                                  " BEGIN IF NEW.status = 'C' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cancelamento recusado';"
                                  " END IF; END//\nDELIMITER ;\n"));
        {
            TScriptedUser u;
            u.expectMessage(kCancelar, IUserInteraction::IdYes);
            for (const QString &m : c.primeiro) u.expectMessage(m.arg(chave));
            if (c.falhas.contains("ocupado_depois")) ocupadoAposEspera("CancelarUltimaVenda");
            dispositivo.falhas(QByteArray(c.falhas).replace("ocupado_depois\n", ""));
            tecla(w, Qt::Key_F8);
            clock.onAdvance = acompanhamento;
            EXPECT_TRUE(u.allConsumed());
            ASSERT_EQ(u.messages().size(), 1 + c.primeiro.size());
            for (int i = 0; i < c.primeiro.size(); ++i)
                EXPECT_TRUE(u.messages()[1 + i].startsWith(c.primeiro[i].arg(chave))) << u.messages()[1 + i].toStdString();
        }
        if (c.recusarMarca) ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_cancelada"));
        if (!c.depois.isEmpty()) {
            EXPECT_EQ(vendas(), QStringLiteral("A X ") + chave);
            EXPECT_EQ(tef->pendentes(), QStringList{QStringLiteral("000001")});
        }
        for (const Passo &p : c.depois) {
            TScriptedUser u;
            QStringList esperadas;
            for (const QString &m : p.mensagens) esperadas << (m.contains(QLatin1String("%1")) ? m.arg(chave) : m);
            for (const QString &m : esperadas) u.expectMessage(m, m == kCancelar ? IUserInteraction::IdYes : IUserInteraction::IdOk);
            tecla(w, p.tecla);
            EXPECT_TRUE(u.allConsumed()) << p.tecla;
            EXPECT_EQ(u.messages(), esperadas);
        }
        const QStringList doCaso = chamadas().mid(chamadasAntes);
        EXPECT_EQ(doCaso.filter(QStringLiteral("EnviarDadosVenda")).size(), 1) << doCaso.join(' ').toStdString();
        EXPECT_EQ(doCaso.filter(QStringLiteral("CancelarUltimaVenda")), QStringList{QStringLiteral("CancelarUltimaVenda 07000")});
        EXPECT_EQ(doCaso.filter(QStringLiteral("ConsultarNumeroSessao")), c.consultas);
        QStringList canc = documentos(true);
        for (const QString &k : cancelados) canc.removeOne(k);
        EXPECT_EQ(canc.size(), 1);
        EXPECT_EQ(vendas(), QStringLiteral("C C ") + chave);
        EXPECT_EQ(movimentos(), QString());
        EXPECT_EQ(tef->diario, kDesfeito);
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        EXPECT_FALSE(QFile::exists(TSat::ArquivoCancelamentoPendente()));
        fechar(w);
    }
}

// An earlier sale's CF-e cancelled from the window without a sale: its intent is committed first; a
// reply lost while the device, busy, could not be asked, or the sale's rows refused once the device
// had cancelled, leaves the sale standing, and the next F8 asks the device and cancels the sale,
// never sending the cancellation again.
TEST_F(CFeSemRespostaTest, AnEarlierCFeWhoseCancellationWasLeftUnsettledIsCancelledAtTheNextF8WithoutASecondOne)
{
    struct Caso {
        const char *nome;
        QByteArray falhas;   // of the device, for the first F8
        bool recusarLinhas;   // the server refuses to cancel the sale's movement
        QString primeiro;   // the first F8's message after the question, by its start
    };
    const Caso casos[] = {
        {"the reply lost, the device busy when asked", "perder_resposta\n", false,
         QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda não foi cancelada. Confira com F8 depois.")},
        {"the sale's rows refused after the device cancelled", {}, true,
         QStringLiteral("O CF-e %1 foi cancelado no SAT, mas a venda não pôde ser cancelada:\r")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        cancelarAnterior(c.falhas, c.recusarLinhas, c.primeiro);
    }
}

// On the MF-e, the sale's CF-e cancellation whose reply was lost, the device busy when its session
// was asked, holds the sale; the next F6 finds the CF-e cancelled and finishes nothing, F8 cancels
// the sale; one cancellation reaches the device.
TEST_F(CFeSemRespostaMFeTest, ACancellationWhoseReplyWasLostIsAskedForAndTheSaleEndsCancelled)
{
    struct Caso {
        const char *nome;
        Qt::Key tecla;
        QString mensagem;   // answered Yes when the question, else OK
    };
    const Caso casos[] = {
        {"then F6", Qt::Key_F6, QStringLiteral("O CF-e %1 desta venda foi cancelado no SAT/MFe: a venda foi cancelada.")},
        {"then F8", Qt::Key_F8, kCancelar},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        cancelarComRespostaPerdida(c.tecla, c.mensagem);
    }
}
