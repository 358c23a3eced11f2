#include "FinalizarVendaBalcaoFixture.h"

#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "support/SatRoteirizado.h"
#include "tef/DPOS.h"
#include "tef/SiTef.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The counter's card payments on the real card clients over their stand-in libraries: credit (F2),
// debit (F3) and voucher (F5) card types, the libraries' scenario and journal in the test's data
// folder, receipts in a folder of it.
class CartaoNoClienteTest : public FinalizarVendaBalcaoTest {
protected:
    void SetUp() override
    {
        FinalizarVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(db.runSql("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('03', 'CARTAO CREDITO', 'N', '3'),"
                              " ('04', 'CARTAO DEBITO', 'N', '4'), ('10', 'VALE ALIMENTACAO', 'N', '10');"));
        ASSERT_TRUE(db.conexao().Commit());
        qputenv("MAVO_STANDIN_SCRIPT", home.file(QStringLiteral("cenario.txt")).toLocal8Bit());
        qputenv("MAVO_STANDIN_JOURNAL", home.file(QStringLiteral("diario.txt")).toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(cupons()));
        TTEF &cfg = TConfigIni::GetInstance().TEF();
        cfg.SetAtivarTEF(true);
        cfg.SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_LIB));
        cfg.SetCaminhoCupom(cupons());
        cfg.SetPDV(1);
        TfrmOperacaoCartao::setManualTimer(true);
    }
    void TearDown() override
    {
        TTEFFactory::Registrar(1, {});
        InstallSettings::reset();
        qunsetenv("MAVO_STANDIN_SCRIPT");
        qunsetenv("MAVO_STANDIN_JOURNAL");
        FinalizarVendaBalcaoTest::TearDown();
    }
    QString cupons() const { return home.file(QStringLiteral("cupons")); }
    void cenario(const QByteArray &linhas)
    {
        QFile f(home.file(QStringLiteral("cenario.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(linhas);
    }
    // The journal's lines that begin with `inicio`.
    QStringList diario(const QString &inicio = {}) const
    {
        QFile f(home.file(QStringLiteral("diario.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList r;
        for (const QString &l : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l.startsWith(inicio)) r << l;
        return r;
    }
    std::shared_ptr<ATEF> dpos()
    {
        cenario("controle=123\npasta=" + cupons().toLocal8Bit() + "\npdv=1\n");
        TConfigIni::GetInstance().TEF().SetTipo(0);
        return std::make_shared<TDPOS>();
    }
    // The SiTef client as the program starts it: the store code in the settings table, the shop's
    // CNPJ in the company record, the software house's in the installation file.
    std::shared_ptr<ATEF> sitef()
    {
        QFile ini(home.file(QStringLiteral("instalacao.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Instalacao]\nCNPJSoftwareHouse=11222333000181\nRazaoSocialSoftwareHouse=Mavo Sistemas\n");
        ini.close();
        InstallSettings::reset();
        TTEF &cfg = TConfigIni::GetInstance().TEF();
        cfg.SetBibliotecaSiTef(QStringLiteral(CLISITEF_STANDIN_LIB));
        cfg.SetTipo(1);
        cfg.SetNumeroTerminal(QStringLiteral("SE000042"));
        config("TEF", "CodigoLoja", "12345678");
        EXPECT_TRUE(db.conexao().Commit());
        DadosEmpresa.CNPJ = QStringLiteral("12345678000195");
        TConexao &c = db.conexao();
        TTEFFactory::Registrar(1, [&c] { return std::make_shared<TSITEF>(c); });
        cenario("passo.1=0|134|0|0|000000333333\npasso.2=0|121|0|0|CLIENTE 333333\npasso.3=0|122|0|0|LOJA 333333\n");
        return TTEFFactory::GetTTEF();
    }
    // The next closing dialog paid all through the card line `campo` (the cash line emptied), its
    // TEF dialog answered OK; dialogs that stay open after it (a payment reported as failed) are
    // closed, so the test goes on.
    static void pagarCom(const char *campo) { pagarCom({{campo, QString()}}); }
    // The same over several card lines, each with its amount (empty: the sale's total).
    static void pagarCom(const QList<QPair<const char *, QString>> &linhas)
    {
        quandoFechar([linhas](TfrmFinalizaVendaBalcao *d) {
            const QString total = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
            preencher(d, "edtFormaPg1", QStringLiteral("0"));
            QList<std::function<void(QDialog &)>> passos;
            for (const auto &l : linhas) {
                preencher(d, l.first, l.second.isEmpty() ? total : l.second);
                passos << [](QDialog &tef) {
                    cartoes::tefOk()(tef);
                    if (tef.isVisible()) tef.done(QDialog::Rejected);
                };
            }
            cartoes::TRespondeCartoes cartoes(passos);
            d->BtnPagarClick();
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
    }
    // A new sale of rice on the window, paid through `cliente` writing its pending file at
    // `arquivo`; the libraries' journal and the committed cash rows start empty.
    TfrmVendaBalcao *venda(std::shared_ptr<ATEF> cliente, const QString &arquivo)
    {
        QFile::remove(home.file(QStringLiteral("diario.txt")));
        EXPECT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas;"));
        EXPECT_TRUE(db.conexao().Commit());
        InstanciaTEF = std::move(cliente);
        if (!InstanciaTEF) return nullptr;
        InstanciaTEF->GetTransacoesEfetuadas().ArquivoDeDados = arquivo;
        TfrmVendaBalcao *w = abrir();
        if (w) item(w, 10, "8");
        return w;
    }
    // Renames a table on the station's own connection (another connection would wait for the
    // locks of its open transaction), so the next reads of it fail.
    void renomear(const QString &de, const QString &para)
    {
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("RENAME TABLE %1 TO %2").arg(de, para))) << q.lastError().text().toStdString();
    }
    // Code and control number of the committed card payments.
    QString contasCartao()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT GROUP_CONCAT(CONCAT_WS(' ', codTipoPg, NumeroControle) ORDER BY idConta SEPARATOR ' | ') FROM contas"
                         " WHERE codTipoPg <> '01'");
    }
};
}

// Credit, debit and voucher each go to the confirmation entry point of their own kind, so the
// library's FinalizaTransacao that ends the sale finds nothing left to undo.
TEST_F(CartaoNoClienteTest, EachDPOSCardKindIsConfirmedByItsOwnEntryPointAndNoneUndone)
{
    struct Caso {
        const char *nome, *campo, *codigo, *transacao, *confirmacao;
    };
    const Caso casos[] = {
        {"credit", "edtFormaPg2", "03", "TransacaoCartaoCreditoCompleta", "ConfirmaCartaoCredito"},
        {"debit", "edtFormaPg3", "04", "TransacaoCartaoDebitoCompleta", "ConfirmaCartaoDebito"},
        {"voucher", "edtFormaPg5", "10", "TransacaoCartaoVoucherCompleta", "ConfirmaCartaoVoucher"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = venda(dpos(), home.file(QStringLiteral("tef-transacoes.ini")));
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        pagarCom(c.campo);
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        const QStringList feitas = diario(QString::fromLatin1(c.transacao));
        ASSERT_EQ(feitas.size(), 1);
        EXPECT_TRUE(feitas[0].endsWith(QStringLiteral("-> 0 000123"))) << feitas[0].toStdString();
        EXPECT_EQ(diario(QStringLiteral("Confirma")), QStringList{QLatin1String(c.confirmacao) + QStringLiteral(" [000123] -> 0")});
        EXPECT_EQ(diario(QStringLiteral("FinalizaTransacao")).size(), 1);
        EXPECT_TRUE(diario(QStringLiteral("Desfeita")).isEmpty());
        EXPECT_TRUE(impresso().contains(QStringLiteral("CONTROLE 000123")));
        EXPECT_EQ(contasCartao(), QLatin1String(c.codigo) + QStringLiteral(" 000123"));
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        InstanciaTEF.reset();
    }
}

// The pending-transactions file cannot be written (its folder is a plain file, which stops root
// too): the approved payment stays the sale's, the operator is warned, and the finished sale
// confirms it exactly once.
TEST_F(CartaoNoClienteTest, AnUnwritablePendingFileKeepsTheApprovedPaymentWhichIsConfirmedOnce)
{
    struct Caso {
        const char *nome;
        bool sitef;
        const char *finalizacoes;   // the entry points that confirm or undo
        const char *confirmacao;    // the start of the confirmation's journal line
        const char *controle;
    };
    const Caso casos[] = {
        {"DPOS", false, "Confirma", "ConfirmaCartaoDebito [000123] -> 0", "000123"},
        {"SiTef", true, "FinalizaFuncaoSiTefInterativo", "FinalizaFuncaoSiTefInterativo 1 ", "333333"},
    };
    QFile arquivo(home.file(QStringLiteral("arquivo")));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = venda(c.sitef ? sitef() : dpos(), home.file(QStringLiteral("arquivo/ListaTransacoesEfetuadas.ini")));
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(QStringLiteral("Pagamento TEF aprovado, mas o arquivo das transações não foi gravado.\r"
                                       "Não foi possível gravar o arquivo ") + home.file(QStringLiteral("arquivo/")));
        u.expectMessage(QStringLiteral("Transação TEF confirmada, mas o arquivo das transações não foi atualizado.\r"));
        pagarCom("edtFormaPg3");
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().size(), 3);
        const QStringList finalizacoes = diario(QString::fromLatin1(c.finalizacoes));
        ASSERT_EQ(finalizacoes.size(), 1) << diario().join('\n').toStdString();
        EXPECT_TRUE(finalizacoes[0].startsWith(QString::fromLatin1(c.confirmacao))) << finalizacoes[0].toStdString();
        EXPECT_TRUE(diario(QStringLiteral("Desfeita")).isEmpty());
        EXPECT_EQ(contasCartao(), QStringLiteral("04 ") + QLatin1String(c.controle));
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        InstanciaTEF.reset();
    }
}

// Each card is printed and confirmed once, on its own: a confirmation the library refuses (a
// non-zero code, answered false) or raises (11) is told and logged with the sale, stops none of the
// others, and only once all were tried does the library undo what stayed open. An error after the
// confirmations (the cash limit unreadable) repeats none of it.
TEST_F(CartaoNoClienteTest, EachCardIsPrintedAndConfirmedOnceOnItsOwn)
{
    const QString naoConfirmado = QStringLiteral(
        "O pagamento TEF NSU 000123 ([03] CARTAO CREDITO, R$ 3,00) não foi confirmado: TDPOS.Confirmacao\r"
        "Transação não efetuada.\rA venda registra esse pagamento: confira-o com a operadora.");
    const QString recusado = QStringLiteral("A confirmação da transação TEF 000123 (R$ 3,00) foi recusada: a cobrança será desfeita. "
                                            "Receba esse valor de outra forma.");
    struct Caso {
        const char *nome;
        QByteArray cenario;
        bool limiteIlegivel;        // the cash limit's read raises after the confirmations
        QStringList mensagens;      // after "Deseja pagar?"
        QStringList confirmacoes;   // the journal's confirmation lines
        QStringList desfeitas;      // and its undone transactions
    };
    const Caso casos[] = {
        {"credit raised, debit confirmed", "retorno.ConfirmaCartaoCredito=11\n", false, {naoConfirmado},
         {"ConfirmaCartaoCredito [000123] -> 11", "ConfirmaCartaoDebito [000124] -> 0"}, {"Desfeita [000123] CREDITO"}},
        {"credit refused, debit confirmed", "retorno.ConfirmaCartaoCredito=5\n", false, {recusado},
         {"ConfirmaCartaoCredito [000123] -> 5", "ConfirmaCartaoDebito [000124] -> 0"}, {"Desfeita [000123] CREDITO"}},
        {"cash limit unreadable", "", true, {QStringLiteral("TControleCaixa.LimiteSangriaDespesa")},
         {"ConfirmaCartaoCredito [000123] -> 0", "ConfirmaCartaoDebito [000124] -> 0"}, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = venda(dpos(), home.file(QStringLiteral("tef-transacoes.ini")));
        ASSERT_NE(w, nullptr);
        cenario("controle=123\npasta=" + cupons().toLocal8Bit() + "\npdv=1\n" + c.cenario);
        QFile::remove(ArquivoLogErro());
        if (c.limiteIlegivel) {
            config("InfoGeral", "ControleDoCaixa", "True");
            config("vendas", "limiteCredito", "1");
            renomear(QStringLiteral("entrada_operadores"), QStringLiteral("entrada_operadores_fora"));
        }
        const qsizetype impressoAntes = impresso().size();
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        for (const QString &m : c.mensagens) u.expectMessage(m);
        // The register readable again once the error is told, for the window's own check.
        if (c.limiteIlegivel) u.then([this] { renomear(QStringLiteral("entrada_operadores_fora"), QStringLiteral("entrada_operadores")); });
        pagarCom({{"edtFormaPg2", QStringLiteral("3,00")}, {"edtFormaPg3", QStringLiteral("5,00")}});
        tecla(w, Qt::Key_F6);
        if (c.limiteIlegivel) config("InfoGeral", "ControleDoCaixa", "False");
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().size(), 1 + c.mensagens.size()) << u.messages().join('\n').toStdString();
        EXPECT_EQ(diario(QStringLiteral("TransacaoCartao")).size(), 2);
        EXPECT_EQ(diario(QStringLiteral("Confirma")), c.confirmacoes);
        EXPECT_EQ(diario(QStringLiteral("Desfeita")), c.desfeitas);
        EXPECT_EQ(diario(QStringLiteral("FinalizaTransacao")).size(), 1);
        const QString papel = impresso().mid(impressoAntes);
        EXPECT_EQ(papel.count(QStringLiteral("CONTROLE 000123")), 1) << papel.toStdString();
        EXPECT_EQ(papel.count(QStringLiteral("CONTROLE 000124")), 1);
        EXPECT_EQ(contasCartao(), QStringLiteral("03 000123 | 04 000124"));
        QFile log(ArquivoLogErro());
        const QString registrado = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        if (!c.limiteIlegivel) {
            EXPECT_TRUE(registrado.contains(QStringLiteral("Venda %1: ").arg(db.scalar("SELECT MAX(idVenda) FROM vendas")) +
                                            c.mensagens.first()))
                << registrado.toStdString();
        }
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        InstanciaTEF.reset();
    }
}

// The card line's settings are read before the card is charged: unreadable then, nothing is
// charged; unreadable while the client runs (after they were read), the approval is the line's
// payment, confirmed once and recorded with its NSU, and the cashier is never sent to charge again.
TEST_F(CartaoNoClienteTest, TheSettingsAreReadBeforeTheChargeAndAnApprovalStaysTheLinesPayment)
{
    struct Caso {
        const char *nome;
        bool sitef, antes;
    };
    const Caso casos[] = {
        {"DPOS, unreadable before the dialog", false, true},
        {"DPOS, unreadable while it runs", false, false},
        {"SiTef, unreadable before the dialog", true, true},
        {"SiTef, unreadable while it runs", true, false},
    };
    // Two POS terminals make the dialog ask whether the card goes through TEF, just before it
    // reads the card line's settings.
    ASSERT_TRUE(db.runSql("INSERT INTO maquineta_pos (idMaquinetaPos, descricao) VALUES (1, 'POS 1'), (2, 'POS 2');"));
    ASSERT_TRUE(db.conexao().Commit());
    const auto ilegivel = [this] { renomear(QStringLiteral("configuracoes"), QStringLiteral("configuracoes_fora")); };
    const auto legivel = [this] { renomear(QStringLiteral("configuracoes_fora"), QStringLiteral("configuracoes")); };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = venda(c.sitef ? sitef() : dpos(), home.file(QStringLiteral("tef-transacoes.ini")));
        ASSERT_NE(w, nullptr);
        const QString vendas = linhas("vendas");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(QStringLiteral("Deseja fazer a transação via TEF?"), IUserInteraction::IdYes);
        if (c.antes) {
            u.then(ilegivel);
            u.expectMessage(QStringLiteral("TfrmFinalizaCupom.PagaComTEF:\r Erro GetConfig."));
            u.expectMessage(QStringLiteral("Deseja tentar Novamente?"), IUserInteraction::IdNo).then(legivel);
            u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes);
        }
        quandoFechar([&](TfrmFinalizaVendaBalcao *d) {
            const QString total = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
            preencher(d, "edtFormaPg1", QStringLiteral("0"));
            preencher(d, "edtFormaPg3", total);
            cartoes::TRespondeCartoes cartoes({[&](QDialog &tef) {
                if (!c.antes) {
                    ilegivel();
                    QObject::connect(&tef, &QObject::destroyed, legivel);
                }
                cartoes::tefOk()(tef);
                if (tef.isVisible()) tef.done(QDialog::Rejected);
            }});
            d->BtnPagarClick();
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
        tecla(w, Qt::Key_F6);
        if (c.antes) tecla(w, Qt::Key_F8);   // the sale left open
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().size(), c.antes ? 5 : 2) << u.messages().join('\n').toStdString();
        const QStringList cobrancas = diario(c.sitef ? QStringLiteral("IniciaFuncaoSiTefInterativo") : QStringLiteral("TransacaoCartao"));
        const QStringList confirmacoes =
            diario(c.sitef ? QStringLiteral("FinalizaFuncaoSiTefInterativo 1") : QStringLiteral("ConfirmaCartaoDebito"));
        if (c.antes) {
            EXPECT_TRUE(cobrancas.isEmpty()) << diario().join('\n').toStdString();
            EXPECT_EQ(linhas("vendas"), vendas);
        } else {
            EXPECT_EQ(cobrancas.size(), 1) << diario().join('\n').toStdString();
            EXPECT_EQ(confirmacoes.size(), 1);
            EXPECT_EQ(contasCartao(), c.sitef ? QStringLiteral("04 333333") : QStringLiteral("04 000123"));
        }
        EXPECT_TRUE(diario(QStringLiteral("Desfeita")).isEmpty());
        EXPECT_TRUE(diario(QStringLiteral("FinalizaFuncaoSiTefInterativo 0")).isEmpty());
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        InstanciaTEF.reset();
    }
}

namespace {
// The DPOS client whose transaction log cannot be read after an approval.
class TDPOSSemDados : public TDPOS {
public:
    TDadosNFCe GetDadosNFCe() override { throw EMavoError(QStringLiteral("TDPOS.GetDadosNFCe\rlog da transação ilegível")); }
};
}

// An approval whose card data cannot be read is the line's payment all the same: told and logged,
// the line takes the data the clients give for unknown ones, and the card is charged and
// confirmed once.
TEST_F(CartaoNoClienteTest, AnApprovalWhoseCardDataCannotBeReadStaysPaidWithUnknownData)
{
    dpos();   // the stand-in's scenario and the DPOS kind in the settings
    TfrmVendaBalcao *w = venda(std::make_shared<TDPOSSemDados>(), home.file(QStringLiteral("tef-transacoes.ini")));
    ASSERT_NE(w, nullptr);
    QFile::remove(ArquivoLogErro());
    const QString aviso = QStringLiteral("Pagamento TEF aprovado, mas os dados do cartão não foram lidos: TDPOS.GetDadosNFCe\r"
                                         "log da transação ilegível");
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    u.expectMessage(aviso);
    pagarCom("edtFormaPg3");
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(u.seen().size(), 2);
    EXPECT_EQ(diario(QStringLiteral("TransacaoCartao")).size(), 1);
    EXPECT_EQ(diario(QStringLiteral("Confirma")), QStringList{QStringLiteral("ConfirmaCartaoDebito [000123] -> 0")});
    EXPECT_TRUE(diario(QStringLiteral("Desfeita")).isEmpty());
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', codTipoPg, NumeroControle, CodigoBandeira, BinCartao, DonoCartao, DataExpiracao,"
                        " InstituicaoFinanceira, UltimosQuatroDigitos) FROM contas WHERE codTipoPg = '04'"),
              QStringLiteral("04|000123|99|000000|Indefinida|00/00|Indefinida|0000"));
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(aviso));
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
}

// The MF-e back-end answers false after the key was written back: the CF-e was issued. The operator
// reads the back-end's text, and the sale ends as authorised with that key, its DPOS card
// confirmed once and never undone.
TEST_F(CartaoNoClienteTest, AKeyAfterAFailedMFeSaleIsAnIssuedCFeWhoseCardIsConfirmedOnce)
{
    const QString chave = QStringLiteral("35260311111111000191590009001230001011234567");
    auto sat = std::make_shared<TSatRoteirizado>();
    sat->vendas = {{true, true, 0, QStringLiteral("Erro ao gravar a resposta do Integrador"), true}};
    InstanciaSat = sat;
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
    TfrmVendaBalcao *w = venda(dpos(), home.file(QStringLiteral("tef-transacoes.ini")));
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    u.expectMessage(QStringLiteral("O CF-e ") + chave + QStringLiteral(" foi emitido, mas o SAT/MFe informou:\rErro ao gravar a resposta do Integrador"));
    pagarCom("edtFormaPg3");
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(u.seen().size(), 2) << u.messages().join('\n').toStdString();
    EXPECT_EQ(sat->enviadas, 1);
    EXPECT_EQ(sat->impressos.size(), 1);
    EXPECT_EQ(diario(QStringLiteral("TransacaoCartao")).size(), 1);
    EXPECT_EQ(diario(QStringLiteral("Confirma")), QStringList{QStringLiteral("ConfirmaCartaoDebito [000123] -> 0")});
    EXPECT_TRUE(diario(QStringLiteral("Desfeita")).isEmpty());
    EXPECT_EQ(contasCartao(), QStringLiteral("04 000123"));
    EXPECT_EQ(db.scalar("SELECT CONCAT(v.status, ' ', m.stMov, ' ', m.chaveNFe) FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"
                        " ORDER BY v.idVenda DESC LIMIT 1"),
              VendaStatus::letra(TStatusVenda::svFinalizada) + QStringLiteral(" E ") + chave);
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
    InstanciaTEF.reset();
    InstanciaSat.reset();
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
}
