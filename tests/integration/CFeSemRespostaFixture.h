#pragma once
// A counter sale whose CF-e request or cancellation may have reached the stand-in SAT device (or the
// MF-e behind the stand-in Integrador) while its reply, or the server, went away: the counter window
// over the SAT back-end and the scripted card client, the device's journal and documents read back.
#include "AdmVendaBalcaoFixture.h"
#include "SatNaEstacao.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "sat/SatIntegrador.h"
#include "support/IntegradorSimProcesso.h"
#include "support/SatSimBiblioteca.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

inline const QString kRetidaPendente = QStringLiteral("O CF-e desta venda pode já ter sido emitido. Finalize (F6) ou cancele (F8) a venda.");
inline const QString kRetida = QStringLiteral("Esta venda já tem CF-e emitido. Finalize (F6) ou cancele (F8) a venda.");
inline const QString kSemResposta = QStringLiteral("O SAT/MFe não respondeu: nada foi enviado nem cancelado.");
inline const QString kCancelar = QStringLiteral("Deseja cancelar esta venda?");
inline const QString kPagar = QStringLiteral("Deseja pagar?");
inline const QString kAnteriores = QStringLiteral("Deseja cancelar venda anteriores?");
inline const QStringList kConfirmado{QStringLiteral("cobranca 000001"), QStringLiteral("confirmacao ttDebito 000001")};
inline const QStringList kDesfeito{QStringLiteral("cobranca 000001"), QStringLiteral("desfeita 000001")};

// A CF-e station on the stand-in device, card payments on the scripted client; the program's clock
// follows the device's, which dates and files each CF-e by its own.
class CFeSemRespostaTest : public AdmVendaBalcaoTest {
protected:
    TSatSimPasta dispositivo;
    QTemporaryDir xml;
    std::shared_ptr<TTEFRoteirizado> tef;
    qint64 antes = 0;   // the last sale before the case

    void SetUp() override
    {
        AdmVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        clock.set(QDateTime::currentDateTime());
        fimp::registrarExtratos();
        DadosEmpresa.CNPJ = satteste::kEmitente;
        DadosEmpresa.IE = QStringLiteral("111111111111");
        satteste::configurar(home.file("sat.log"), xml.path());
        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        s.SetRegTrib(TRegimeTributario::rtNormal);
        s.SetEquipamentoSAT(1);
        satteste::preparar(true);
        if (HasFatalFailure()) return;
        tef = comCartao();
    }
    void TearDown() override
    {
        InstanciaSat.reset();
        TSat::DeleteInstance();
        AdmVendaBalcaoTest::TearDown();
    }
    // A new case: the device without faults, the card client's journal and the sales so far left behind.
    void novoCaso()
    {
        dispositivo.falhas({});
        tef = comCartao();
        db.conexao().Rollback();
        antes = db.scalar(QStringLiteral("SELECT IFNULL(MAX(idVenda), 0) FROM vendas")).toLongLong();
    }
    // The program stops and starts again: its windows gone, the card client undoing what it left
    // unconfirmed, the SAT interface made anew; the counter window opened again.
    TfrmVendaBalcao *reiniciar()
    {
        for (QWidget *f : TMDI::instance().openForms()) TMDI::instance().ApagaForm(f);
        fecharPendentes();
        tef->FinalizaTransacao();
        tef->GetTransacoesEfetuadas().Clear();
        InstanciaSat.reset();
        prepararSat();
        TfrmVendaBalcao *w = abrir();
        if (w) w->TimerServico().stop();
        return w;
    }
    // The SAT interface made anew, as the program's start makes it.
    virtual void prepararSat() { satteste::preparar(false); }
    // One rice of 8,00, in its unit.
    static void arroz(TfrmVendaBalcao *w)
    {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = 10;
        i->Nome = QStringLiteral("ARROZ");
        i->Un = QStringLiteral("UN");
        i->Tipo = QStringLiteral("P");
        i->IdEstoque = 1;
        i->Qtde = Currency(1);
        i->ValUn = C("8");
        w->AdicionarItem(std::move(i));
    }
    // The device busy for the first call after the next `funcao` it journals: the question of a
    // lost reply's session, asked once the program has waited for the device.
    void ocupadoAposEspera(const char *funcao)
    {
        const qsizetype feitas = chamadas().filter(QLatin1String(funcao)).size();
        clock.onAdvance = [this, funcao, feitas](int ms) {
            if (acompanhamento) acompanhamento(ms);
            if (chamadas().filter(QLatin1String(funcao)).size() <= feitas) return;
            dispositivo.falhas("ocupado\n");
            clock.onAdvance = acompanhamento;
        };
    }
    // What the clock does at each step besides: the MF-e's Integrador is waited for.
    std::function<void(int)> acompanhamento;
    // A rice of 8,00 paid by debit card and F6, the device's faults given first; `u` answers
    // "Deseja pagar?" first.
    TfrmVendaBalcao *vender(TScriptedUser &u, const QByteArray &falhas)
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return nullptr;
        w->TimerServico().stop();
        arroz(w);
        dispositivo.falhas(falhas);
        pagarNoCartao();
        tecla(w, Qt::Key_F6);
        return w;
    }
    // F4 of a window without a sale: the open sales' list, its first row taken.
    static void abrirVendaSalva(TfrmVendaBalcao *w)
    {
        Escolha venda;
        venda.linha = 0;
        responder(venda);
        tecla(w, Qt::Key_F4);
    }
    // The device's journal: "function code" per call, with its session when asked.
    QStringList chamadas(bool sessao = false) const
    {
        QStringList r;
        for (const QString &l : QString::fromUtf8(dispositivo.ler("journal.txt")).split('\n', Qt::SkipEmptyParts))
            r << l.section(QLatin1Char('|'), 1, 1) + QLatin1Char(' ') + (sessao ? l.section(QLatin1Char('|'), 2, 2) + QLatin1Char(' ') : QString()) +
                     l.section(QLatin1Char('|'), 3, 3);
        return r;
    }
    // The sales and the cancellations the device holds, by their keys.
    QStringList documentos(bool cancelamentos) const
    {
        QStringList r;
        for (const QString &f : QDir(dispositivo.arquivo("cfe")).entryList(QDir::Files, QDir::Name))
            if (dispositivo.ler("cfe/" + f).contains("<CFeCanc>") == cancelamentos) r << f.left(44);
        return r;
    }
    // The case's sales as committed: "sale status, CF-e record status key-of-its-record" each.
    QString vendas()
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ', v.status, IFNULL(c.status, '-'), NULLIF(c.chave, ''))"
                                        " ORDER BY v.idVenda SEPARATOR ' | ') FROM vendas v LEFT JOIN vendas_cfe c ON c.idVenda = v.idVenda"
                                        " WHERE v.idVenda > %1")
                             .arg(antes));
    }
    // The case's movements: "kind number key" each.
    QString movimentos()
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ', tpNota, numNf, chaveNFe) ORDER BY idMovimentacao SEPARATOR ' | ')"
                                        " FROM movimentacao WHERE idVenda > %1")
                             .arg(antes));
    }
    QString numeroCFe(const QString &chave) const
    {
        return QString::number(QRegularExpression(QStringLiteral("<nCFe>(\\d+)</nCFe>"))
                                   .match(QString::fromUtf8(dispositivo.ler("cfe/" + chave + ".xml")))
                                   .captured(1)
                                   .toInt());
    }
    // The sale left with its request noted and its fate unknown: the reply lost, the device busy
    // when asked, the operator declining to ask again. Answers the window.
    TfrmVendaBalcao *semResposta()
    {
        TScriptedUser u;
        u.expectMessage(kPagar, IUserInteraction::IdYes);
        u.expectTimed(QStringLiteral("Deseja consultar se cupom foi emitido?"), IUserInteraction::IdNo);
        u.expectMessage(QStringLiteral("O CF-e desta venda pode já ter sido emitido"));
        const qsizetype emitidos = documentos(false).size();
        ocupadoAposEspera("EnviarDadosVenda");
        TfrmVendaBalcao *w = vender(u, "perder_resposta\n");
        clock.onAdvance = acompanhamento;
        EXPECT_TRUE(u.allConsumed());
        const QString sessao = chamadas(true).filter(QStringLiteral("EnviarDadosVenda ")).last().section(QLatin1Char(' '), 1, 1);
        EXPECT_EQ(u.messages().mid(1),
                  (QStringList{QStringLiteral("Erro: SAT em processamento. Tente novamente.\rDeseja consultar se cupom foi emitido?"),
                               QStringLiteral("O CF-e desta venda pode já ter sido emitido (sessão %1).\r"
                                              "Ao emitir a venda de novo, o SAT/MFe será consultado antes de qualquer envio.")
                                   .arg(sessao)}));
        EXPECT_EQ(vendas(), QStringLiteral("A P"));
        EXPECT_EQ(documentos(false).size(), emitidos + 1);   // issued all the same
        EXPECT_EQ(tef->pendentes(), QStringList{QStringLiteral("000001")});
        return w;
    }
    // The open sale's issued CF-e (its finishing refused by the server) cancelled by F8 while the
    // device loses the reply and is busy when its session is asked: the sale held; then `proxima`
    // (its one message `mensagem`, %1 the key) ends it cancelled, one cancellation on the device.
    void cancelarComRespostaPerdida(Qt::Key proxima, const QString &mensagem)
    {
        novoCaso();
        const int chamadasAntes = int(chamadas().size());
        const QStringList emitidos = documentos(false), cancelados = documentos(true);
        // The sale holds an issued CF-e whose finishing the server refused.
        ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
                              " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n"));
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        w->TimerServico().stop();
        {
            TScriptedUser u;
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            u.expectMessage(QStringLiteral("item da movimentacao recusado"));
            arroz(w);
            pagar();
            tecla(w, Qt::Key_F6);
            EXPECT_TRUE(u.allConsumed());
        }
        ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_itens"));
        QStringList novos = documentos(false);
        for (const QString &k : emitidos) novos.removeOne(k);
        ASSERT_EQ(novos.size(), 1);
        const QString chave = novos[0];
        EXPECT_EQ(vendas(), QStringLiteral("A E ") + chave);

        {
            TScriptedUser u;
            const QString retida = QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda fica retida até que ele "
                                                  "responda (F6 ou F8).")
                                       .arg(chave);
            u.expectMessage(kCancelar, IUserInteraction::IdYes);
            u.expectMessage(retida);
            ocupadoAposEspera("CancelarUltimaVenda");
            dispositivo.falhas("perder_resposta\n");
            tecla(w, Qt::Key_F8);
            clock.onAdvance = acompanhamento;
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages(), (QStringList{kCancelar, retida}));
        }
        EXPECT_EQ(vendas(), QStringLiteral("A X ") + chave);
        EXPECT_EQ(chamadas().mid(chamadasAntes).filter(QStringLiteral("CancelarUltimaVenda")).size(), 1);

        {
            TScriptedUser u;
            const QString m = mensagem.contains(QLatin1String("%1")) ? mensagem.arg(chave) : mensagem;
            u.expectMessage(m, m == kCancelar ? IUserInteraction::IdYes : IUserInteraction::IdOk);
            tecla(w, proxima);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages(), QStringList{m});
        }
        const QStringList doCaso = chamadas().mid(chamadasAntes);
        EXPECT_EQ(doCaso.filter(QStringLiteral("EnviarDadosVenda")).size(), 1) << doCaso.join(' ').toStdString();
        EXPECT_EQ(doCaso.filter(QStringLiteral("CancelarUltimaVenda")), QStringList{QStringLiteral("CancelarUltimaVenda 07000")})
            << doCaso.join(' ').toStdString();
        QStringList canc = documentos(true);
        for (const QString &k : cancelados) canc.removeOne(k);
        EXPECT_EQ(canc.size(), 1);
        EXPECT_EQ(vendas(), QStringLiteral("C C ") + chave);
        EXPECT_EQ(movimentos(), QString());
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        EXPECT_FALSE(QFile::exists(TSat::ArquivoCancelamentoPendente()));
        fechar(w);
    }
    // An earlier sale's CF-e (a cash sale finished by F6) cancelled from the window without a sale,
    // the device's `falhas` or the server refusing to cancel the sale's movement (`recusarLinhas`)
    // at the first F8 (`primeiro`: its message after the question, by its start); the second F8
    // settles it (after a restart of the program when `reiniciarAntes`): the sale cancelled, one
    // cancellation on the device.
    void cancelarAnterior(const QByteArray &falhas, bool recusarLinhas, const QString &primeiro, bool reiniciarAntes = false)
    {
        novoCaso();
        const QStringList emitidos = documentos(false), cancelados = documentos(true);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        w->TimerServico().stop();
        {
            TScriptedUser u;
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            arroz(w);
            pagar();
            tecla(w, Qt::Key_F6);
            EXPECT_TRUE(u.allConsumed());
        }
        QStringList novos = documentos(false);
        for (const QString &k : emitidos) novos.removeOne(k);
        ASSERT_EQ(novos.size(), 1);
        const QString chave = novos[0];
        EXPECT_EQ(vendas(), QStringLiteral("F E ") + chave);
        const int chamadasAntes = int(chamadas().size());

        if (recusarLinhas)
            ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_cancelamento BEFORE UPDATE ON movimentacao FOR EACH ROW"
                                  " BEGIN IF NEW.stMov = 'C' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cancelamento recusado';"
                                  " END IF; END//\nDELIMITER ;\n"));
        {
            TScriptedUser u;
            u.expectMessage(kAnteriores, IUserInteraction::IdYes);
            u.expectMessage(primeiro.arg(chave));
            if (!falhas.isEmpty()) ocupadoAposEspera("CancelarUltimaVenda");
            dispositivo.falhas(falhas);
            quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { j->BtnOk()->click(); });
            tecla(w, Qt::Key_F8);
            clock.onAdvance = acompanhamento;
            EXPECT_TRUE(u.allConsumed());
            ASSERT_EQ(u.messages().size(), 2);
            EXPECT_TRUE(u.messages()[1].startsWith(primeiro.arg(chave))) << u.messages()[1].toStdString();
        }
        if (recusarLinhas) ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_cancelamento"));
        EXPECT_EQ(vendas(), QStringLiteral("F X ") + chave);
        if (reiniciarAntes) {
            w = reiniciar();
            ASSERT_NE(w, nullptr);
        }

        {
            TScriptedUser u;
            u.expectMessage(kAnteriores, IUserInteraction::IdYes);
            quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { j->BtnOk()->click(); });
            tecla(w, Qt::Key_F8);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages(), QStringList{kAnteriores});
        }
        const QStringList doCaso = chamadas().mid(chamadasAntes);
        EXPECT_EQ(doCaso.filter(QStringLiteral("CancelarUltimaVenda")), QStringList{QStringLiteral("CancelarUltimaVenda 07000")})
            << doCaso.join(' ').toStdString();
        QStringList canc = documentos(true);
        for (const QString &k : cancelados) canc.removeOne(k);
        EXPECT_EQ(canc.size(), 1);
        EXPECT_EQ(vendas(), QStringLiteral("C C ") + chave);
        EXPECT_FALSE(QFile::exists(TSat::ArquivoCancelamentoPendente()));
        fechar(w);
    }
};

// The same station on the MF-e: the stand-in Integrador runs the device's own state folder (the
// device activated through the SAT library), the clock waiting for it at each step.
class CFeSemRespostaMFeTest : public CFeSemRespostaTest {
protected:
    std::unique_ptr<TIntegradorSimProcesso> sim;

    void SetUp() override
    {
        CFeSemRespostaTest::SetUp();
        if (HasFatalFailure()) return;
        sim = std::make_unique<TIntegradorSimProcesso>(QStringLiteral(INTEGRADOR_SIM), home.file("integrador"), dispositivo.dir.path());
        ASSERT_TRUE(sim->pronto());
        sim->acompanhar(clock);
        acompanhamento = clock.onAdvance;
        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        s.SetEquipamentoSAT(2);
        s.SetIntegradorInput(sim->entrada);
        s.SetIntegradorOutput(sim->saida);
        prepararSat();
        ASSERT_NE(dynamic_cast<TSatIntegrador *>(InstanciaSat.get()), nullptr);
    }
    // After a restart too, the station reaches the MF-e through the Integrador.
    void prepararSat() override
    {
        InstanciaSat.reset();
        TSat::DeleteInstance();
        InstanciaSat = SatConfigurador::Preparar(TSatIntegrador::GetInstance());
    }
    void TearDown() override
    {
        InstanciaSat.reset();
        TSat::DeleteInstance();
        clock.onAdvance = {};
        acompanhamento = {};
        sim.reset();
        CFeSemRespostaTest::TearDown();
    }
};
