#pragma once
// A counter-sale window over a small shop, printing to the stand-in receipt printer.
#include "RespostasCartao.h"
#include "StandinClient.h"
#include "VendaBalcaoFixture.h"
#include "counter/FrmFinalizaVendaBalcao.h"
#include "counter/FrmOperacaoCartao.h"
#include "printers/MiniImpressora.h"
#include "sale/ItemVendaDto.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/StatusDelivery.h"
#include "sat/ConfigSat.h"
#include "support/TEFRoteirizado.h"

inline Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// Runs f on the closing dialog once it is shown.
inline void quandoFechar(std::function<void(TfrmFinalizaVendaBalcao *)> f) { quandoAbrir<TfrmFinalizaVendaBalcao>(std::move(f)); }
inline void pagar() { quandoFechar([](TfrmFinalizaVendaBalcao *d) { d->BtnPagarClick(); }); }
inline void cancelar() { quandoFechar([](TfrmFinalizaVendaBalcao *d) { d->BtnCancelarClick(); }); }

// Types the text over a field of the closing dialog and leaves it (Tab), as the cashier does.
inline void preencher(TfrmFinalizaVendaBalcao *d, const char *campo, const QString &texto)
{
    auto *e = d->findChild<TEditEx *>(QString::fromLatin1(campo));
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Tab);
}
// The next closing dialog paid all on the debit card (F2; the cash line emptied), its TEF dialog
// answered OK; `depois` runs once the dialog has closed with OK.
inline void pagarNoCartao(std::function<void()> depois = {})
{
    quandoFechar([depois](TfrmFinalizaVendaBalcao *d) {
        const QString total = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
        preencher(d, "edtFormaPg1", QStringLiteral("0"));
        preencher(d, "edtFormaPg2", total);
        cartoes::TRespondeCartoes cartoes({cartoes::tefOk()});
        d->BtnPagarClick();
        if (depois) depois();
    });
}

// Cancels a closing dialog opened by mistake while it lives, and says whether one was.
class TVigiaDialogo {
public:
    bool aberto = false;
    TVigiaDialogo()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<TfrmFinalizaVendaBalcao *>(QApplication::activeModalWidget())) {
                aberto = true;
                d->BtnCancelarClick();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// A shop selling rice at 8,00 and a service, cash and term payment types, NFC-e and CF-e
// numbering ranges, printing to the stand-in receipt printer.
class FinalizarVendaBalcaoTest : public VendaBalcaoTest {
protected:
    std::unique_ptr<TStandinPrinterProcess> impressora;

    void SetUp() override
    {
        VendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        TVenda::SetEstacao({1, Operador::IdOperador(), Operador::NomeOperador(), false});
        TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12.345.678/0001-95"), 2, 3});
        config("InfoGeral", "idEstoquePadraoVenda", 1);
        config("InfoGeral", "codContasCaixaVenda", "1.01.001");
        config("InfoGeral", "codContaCaixaEstorno", "1.01.001");
        ASSERT_TRUE(db.runSql(
            "INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A');"
            "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', '1'),"
            " ('05', 'CREDIARIO', 'S', '5');"
            "INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo, tpFracionado, tpRestaurante, comissaoVenda) VALUES"
            " (1, 'MERCEARIA', 'P', '00', 'N', 'N', 0), (2, 'SERVICOS', 'S', '00', 'N', 'N', 0);"
            "INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, codBarras, un, valVenda, valCompra, custo, valAquisicao,"
            "  tpManufatura, pICMS, cstICMS, cstPIS, cstCOFINS, cstIPI, codCfop, ncm, origem, cargaBalanca, tipoProd) VALUES"
            " (10, 'ARROZ', 'A', 1, '', 'UN', 8, 5, 5, 5, 'T', 18, '00', '01', '01', '99', '5102', '10063021', '0', 'S', 0),"
            " (60, 'INSTALACAO', 'A', 2, '', 'UN', 30, 0, 0, 0, 'T', 0, '00', '01', '01', '99', '5933', '00000000', '0', 'S', 0);"
            "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (10, 1, 100), (60, 1, 100);"
            "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999),"
            " (2, 'SAT', 'CFe', 1, 0, 999999);"));
        ASSERT_TRUE(db.conexao().Commit());
        impressora = std::make_unique<TStandinPrinterProcess>(
            TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin"), QStringLiteral("epson"));
        ASSERT_TRUE(impressora->started()) << impressora->erro().toStdString();
        TMiniImpressora &mini = TConfigIni::GetInstance().MiniImpressora();
        mini.SetFabricante(impEpsonPOS);
        mini.SetPorta(impressora->porta());
    }
    void TearDown() override
    {
        TfrmOperacaoCartao::setManualTimer(false);
        StatusDelivery::Registrar(nullptr);
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
        TVenda::SetEstacao({});
        TMovimentacaoBlo::SetEmpresa({});
        VendaBalcaoTest::TearDown();
        impressora.reset();
    }
    // Card payments on the scripted card client: a debit card type (04, the dialog's F2), TEF on,
    // the card dialogs' timer run by the script.
    std::shared_ptr<TTEFRoteirizado> comCartao()
    {
        auto tef = std::make_shared<TTEFRoteirizado>();
        EXPECT_TRUE(db.runSql("INSERT IGNORE INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('04', 'CARTAO DEBITO', 'N', '4');"));
        EXPECT_TRUE(db.conexao().Commit());
        InstanciaTEF = tef;
        TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
        TfrmOperacaoCartao::setManualTimer(true);
        return tef;
    }
    // The count of committed rows: the uncommitted ones go first.
    QString linhas(const char *tabela)
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabela)));
    }
    QString committed()
    {
        QStringList r;
        for (const char *t : {"vendas", "itens_vendas", "movimentacao", "contas", "livro_caixa"})
            r << QStringLiteral("%1=%2").arg(QLatin1String(t), linhas(t));
        return r.join(QLatin1Char(' '));
    }
    QString impresso()
    {
        impressora->sync();
        return impressora->textLines().join(QLatin1Char('\n'));
    }
    static void item(TfrmVendaBalcao *w, qint64 produto, const char *valUn, const char *tipo = "P")
    {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = produto;
        i->Nome = produto == 60 ? QStringLiteral("INSTALACAO") : QStringLiteral("ARROZ");
        i->Tipo = QString::fromLatin1(tipo);
        i->IdEstoque = 1;
        i->Qtde = Currency(1);
        i->ValUn = C(valUn);
        w->AdicionarItem(std::move(i));
    }
};
