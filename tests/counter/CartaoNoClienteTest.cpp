#include "FinalizarVendaBalcaoFixture.h"

#include "core/InstallSettings.h"
#include "tef/DPOS.h"
#include "tef/SiTef.h"

#include <QDir>
#include <QFile>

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
    static void pagarCom(const char *campo)
    {
        quandoFechar([campo](TfrmFinalizaVendaBalcao *d) {
            const QString total = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
            preencher(d, "edtFormaPg1", QStringLiteral("0"));
            preencher(d, campo, total);
            cartoes::TRespondeCartoes cartoes({[](QDialog &tef) {
                cartoes::tefOk()(tef);
                if (tef.isVisible()) tef.done(QDialog::Rejected);
            }});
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
