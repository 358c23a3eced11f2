// Finishing a counter sale with F6: the checks before the closing dialog, the non-fiscal road to
// the receipt printer, the kinds lowered on the way, the cash limit and the delivered web order.
#include "FinalizarVendaBalcaoFixture.h"
#include "sale/ReciboVenda.h"
#include "support/SatRoteirizado.h"
#include "support/StatusGravado.h"
#include "core/ErrorLog.h"
#include "support/CommitRecusado.h"
#include "support/TEFRoteirizado.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

namespace {
// A delivery-order manager recording what it was told.
class TDeliveryRoteirizado : public IStatusDelivery {
public:
    // Each entry is the platform number, a space and the order id, so platform 1 with order PED-77
    // is kept as "1 PED-77".
    QStringList pedidos;
    TReturnBoolean resposta;
    // HasError is set to false here so that the manager answers with success unless a test turns
    // it into an error.
    TDeliveryRoteirizado() { resposta.HasError = false; }
    // The status argument is ignored and not recorded, so a test can check which order was
    // reported and how often, but not which status was passed.
    TReturnBoolean SetStatusOrder(int plataforma, const QString &id, TStatusOrder) override
    {
        pedidos << QStringLiteral("%1 %2").arg(plataforma).arg(id);
        return resposta;
    }
};

// Drives a whole sale by the keyboard and checks one set of figures from end to end: 2 units at
// 8,00 make 16,00, 20 handed over leaves 4 in change, and the same 16,00 must turn up in contas
// and on paper. The scripted answer and the dialog callback have to be in place before F6, because
// the closing dialog opens and ends within that key press.
TEST_F(FinalizarVendaBalcaoTest, AKeyboardSaleInCashIsCommittedPrintedAndTheWindowCleared)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    // Quantity, asterisk, product code: 2 units of product 10 go in as a single line, hence one
    // item in the sale and not two.
    digitar(w, QStringLiteral("2*10"));
    ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    // F1 takes the cash line, the amount handed over is typed, Enter pays.
    quandoFechar([](TfrmFinalizaVendaBalcao *d) {
        // The keys go to whatever widget has the focus at that moment instead of to a named field,
        // so the test also fails if F1 stops moving the focus to the amount.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(d->GetTroco(), Currency(4));
    });
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(committed(), QStringLiteral("vendas=1 itens_vendas=1 movimentacao=1 contas=1 livro_caixa=1"));
    // committed() rolled back just before this, so the status read here is the stored one and not
    // a pending write of the same connection.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM vendas")), VendaStatus::letra(TStatusVenda::svFinalizada));
    // The value is compared in whole cents, 16,00 as 1600, so the number of decimals the column
    // returns doesn't matter.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CAST(ROUND(valor * 100) AS SIGNED) FROM contas")), QStringLiteral("1600"));
    // impresso() synchronises with the printer process before reading; taking its lines directly
    // could miss text still on the way.
    const QString papel = impresso();
    EXPECT_TRUE(papel.contains(QStringLiteral("ARROZ"))) << papel.toStdString();
    EXPECT_TRUE(papel.contains(QStringLiteral("16,00"))) << papel.toStdString();
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
    EXPECT_EQ(w->Itens().rowCount(), 0);
    EXPECT_EQ(texto(w, "lblTotal"), QStringLiteral("0,00"));
    EXPECT_FALSE(w->VendaAberta());
}

// Runs one table of sales that F6 has to turn down. For each case a fresh window is prepared, F6
// is pressed, and the test wants the given message, no closing dialog and not one committed row.
// Cases change settings that outlive the window, so the end of the loop puts them back before the
// next case.
TEST_F(FinalizarVendaBalcaoTest, ChecksBeforeTheDialogStopWithTheirMessageAndCommitNothing)
{
    struct Caso {
        const char *nome;
        // Runs after the window is open and before F6; it may change the database, the station's
        // settings or the sale itself.
        std::function<void(TfrmVendaBalcao *)> preparar;
        QString mensagem;        // empty: none, and no dialog
        // Object name of the field that must have the focus after the message; null leaves the
        // focus unchecked.
        const char *foco = nullptr;
    };
    const QString nfce10mil = QStringLiteral(
        "Segundo a Nota Técnica  (NT 2013.005, pág 93)  disponibilizada\r"
        "pela  Sefaz,  não é permitido que seja emitida uma NFC-e com o\r"
        "valor superior a R$10.000,00 sem que seja informado o Endereço\r"
        "do destinatário.");
    const QString cfe10mil = QStringLiteral(
        "A Secretária  da Fazenda  definiu  que na  emissão de CFe, o\r"
        "Valor Máximo  permitido  é de  R$ 10.000,00 (dez mil reais).\r"
        "Nessa situação,  quando o  Valor da Venda for maior ou igual\r"
        "a R$ 10.000,00, a emissão de CFe está vedada, porém, pode-se\r"
        "substituir a  emissão de CFe  por  Nota Fiscal, 1 ou 1-A, ou\r"
        "Nota Fiscal Eletrônica - NF-e, modelo 55.");
    // The amounts sit right on the limits. NFC-e refuses from one cent above, 10000.01, while CF-e
    // already refuses at 10000 itself, as its text says "maior ou igual". 999999.01 is one cent
    // over the general ceiling and runs with neither document switched on, otherwise a 10.000,00
    // limit could answer first.
    const Caso casos[] = {
        {"nothing to pay", [](TfrmVendaBalcao *) {}, {}},
        {"no payment types", [this](TfrmVendaBalcao *w) {
             ASSERT_TRUE(db.runSql("DELETE FROM tipo_pg;"));
             item(w, 10, "8");
         }, QStringLiteral("Cadastre os tipos de Pgto. antes de finalizar a venda.")},
        {"NFC-e above 10.000,00 without a customer", [this](TfrmVendaBalcao *w) {
             config("NFCe", "ativado", "True");
             item(w, 10, "10000.01");
         }, nfce10mil},
        {"NFC-e limit also on a services-only sale", [this](TfrmVendaBalcao *w) {
             config("NFCe", "ativado", "True");
             item(w, 60, "10000.01", "S");
         }, nfce10mil},
        {"CF-e at exactly 10.000,00", [](TfrmVendaBalcao *w) {
             TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
             item(w, 10, "10000");
         }, cfe10mil},
        {"above 999.999,00", [](TfrmVendaBalcao *w) { item(w, 10, "999999.01"); },
         QStringLiteral("O valor da venda não deve ultrapassar 999.999,00")},
        {"walk-in customer with a wrong CPF", [](TfrmVendaBalcao *w) {
             item(w, 10, "8");
             w->BloquearCliente(false);
             filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("JOSE"));
             filho<TEditEx>(w, "edtCpfCnpj")->setText(QStringLiteral("12345678900"));
         }, QStringLiteral("CPF/CNPJ Inválido.")},
        {"walk-in customer with a city and no district", [](TfrmVendaBalcao *w) {
             item(w, 10, "8");
             w->BloquearCliente(false);
             filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("JOSE"));
             w->Venda()->GetDados()->Cliente->Codcidade = QStringLiteral("3509502");
             // One letter between blanks: the expected "Informe o bairro." shows that such a
             // district counts as not given, although the field isn't empty.
             filho<TEditEx>(w, "EdtBairro")->setText(QStringLiteral(" C "));
         }, QStringLiteral("Informe o bairro."), "EdtBairro"},
        {"walk-in customer with a city and no number", [](TfrmVendaBalcao *w) {
             item(w, 10, "8");
             w->BloquearCliente(false);
             filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("JOSE"));
             w->Venda()->GetDados()->Cliente->Codcidade = QStringLiteral("3509502");
             // The district is valid this time, so the check gets past it and stops at the number,
             // the one address field left unfilled here.
             filho<TEditEx>(w, "EdtBairro")->setText(QStringLiteral("CENTRO"));
             filho<TEditEx>(w, "edtLogradouro")->setText(QStringLiteral("RUA UM"));
         }, QStringLiteral("Informe o número."), "edtNumero"},
    };
    // A dialog opened by mistake is cancelled and fails the case.
    TVigiaDialogo dialogo;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        c.preparar(w);
        {
            TScriptedUser u;
            // With no message in the case nothing is scripted, and allConsumed() then holds
            // trivially; the dialog watch and the row counts are what test "nothing to pay".
            if (!c.mensagem.isEmpty()) u.expectMessage(c.mensagem);
            // The watcher lives through all the cases, so its flag is lowered before each F6; a
            // dialog opened in one case would otherwise fail the later ones too.
            dialogo.aberto = false;
            tecla(w, Qt::Key_F6);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_FALSE(dialogo.aberto);
            if (c.foco) EXPECT_EQ(QApplication::focusWidget(), filho(w, c.foco));
        }
        EXPECT_EQ(committed(), QStringLiteral("vendas=0 itens_vendas=0 movimentacao=0 contas=0 livro_caixa=0"));
        // A refused sale stays in the window. It is dropped before Escape and the pending
        // closings, so that the next case starts from a new, empty window.
        w->LimparTela(true);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        // Takes back what a case may have changed: the NFC-e switch, which would put its 10.000,00
        // limit on the later cases, and the deleted payment types. IGNORE lets the insert pass
        // when the two types are still there.
        ASSERT_TRUE(db.runSql("DELETE FROM configuracoes WHERE grupo = 'NFCE';"
                              "INSERT IGNORE INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', '1'),"
                              " ('05', 'CREDIARIO', 'S', '5');"));
        ASSERT_TRUE(db.conexao().Commit());
        // With the SAT left on, the 999999.01 case would be over the CF-e limit of 10.000,00 as
        // well and could stop with the wrong message.
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
    }
}

// The station is set to NFC-e and has no emitter, so a sale gets through only if its document kind
// is lowered on the way. A services-only sale and an unprinted sale on a print-only station are
// lowered and saved without a document; the ordinary sale still needs the emitter and must leave
// nothing behind.
TEST_F(FinalizarVendaBalcaoTest, KindsLoweredOnTheWayAndTheOneWithoutEmitter)
{
    struct Caso {
        const char *nome;
        bool servico;
        bool imprimirSoVendaImpressa;   // InfoGeral/EmitirSomenteImprimirVenda, and No to the print question
        QString erro;                   // the closing error; empty: the sale is saved without a document
        QString committed;
    };
    // The services-only sale commits no movimentacao row, while the unprinted rice sale does:
    // being saved without a fiscal document doesn't by itself mean that no stock movement is
    // written.
    const Caso casos[] = {
        {"a services-only sale needs no NFC-e", true, false, {},
         QStringLiteral("vendas=1 itens_vendas=1 movimentacao=0 contas=1 livro_caixa=1")},
        {"an unprinted sale on a print-only station", false, true, {},
         QStringLiteral("vendas=1 itens_vendas=1 movimentacao=1 contas=1 livro_caixa=1")},
        {"NFC-e without an emitter", false, false, QStringLiteral("Emissor de NFC-e não configurado."),
         QStringLiteral("vendas=0 itens_vendas=0 movimentacao=0 contas=0 livro_caixa=0")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The successful cases commit their rows, and committed() counts whole tables, so each
        // case has to start with empty ones.
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas; DELETE FROM itens; DELETE FROM movimentacao;"
                              " DELETE FROM servicos_itens; DELETE FROM servicos; DELETE FROM itens_vendas; DELETE FROM vendas;"));
        config("NFCe", "ativado", "True");
        config("InfoGeral", "EmitirSomenteImprimirVenda", c.imprimirSoVendaImpressa ? "True" : "False");
        // With the receipt option off, the program asks "Deseja Imprimir o comprovante?"; with it
        // on, the question doesn't come. The option therefore has to be the reverse of the case's
        // flag for the scripted messages to match.
        TConfigIni::GetInstance().SetImpComprovante(!c.imprimirSoVendaImpressa);
        ASSERT_TRUE(db.conexao().Commit());
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        if (c.servico) item(w, 60, "30", "S");
        else item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        if (c.imprimirSoVendaImpressa) u.expectMessage(QStringLiteral("Deseja Imprimir o comprovante?"), IUserInteraction::IdNo);
        if (!c.erro.isEmpty()) u.expectMessage(c.erro);
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(committed(), c.committed);
        // A saved sale leaves the window empty; one stopped by the missing emitter keeps its item,
        // so the cashier can try again.
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), c.erro.isEmpty() ? 0 : 1);
        // Lowering the kind holds for that one sale: the window has to be back on NFC-e
        // afterwards, or the next sale would go out without a document.
        EXPECT_EQ(w->GetTipoEmissao(), TTipoEmissaoDocumento::NFCe);
        if (!c.erro.isEmpty()) {
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM vendas"), QStringLiteral("0"));
            w->LimparTela(true);
        }
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
}

// Cancelling the closing dialog has to leave things as they were before F6: the item still in the
// window and no row committed. No answer to "Deseja pagar?" is scripted, since the pay button
// isn't pressed on this road.
TEST_F(FinalizarVendaBalcaoTest, CancelledDialogKeepsTheSaleAndCommitsNothing)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    cancelar();
    tecla(w, Qt::Key_F6);
    EXPECT_EQ(committed(), QStringLiteral("vendas=0 itens_vendas=0 movimentacao=0 contas=0 livro_caixa=0"));
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
    w->LimparTela(true);
}

// Sells for 16,00 in cash against three limits: 100 stays quiet, 10 is passed and asks for the
// withdrawal, and 0 means no limit, not "always above". The request is only a notice, so the sale
// is finished in all three cases.
TEST_F(FinalizarVendaBalcaoTest, CashAboveTheLimitAsksForAWithdrawalNeverWithLimitZero)
{
    config("InfoGeral", "ControleDoCaixa", "True");
    // Cash control is switched on, so the logged-in operator gets an opening entry on the cash box
    // before the first sale.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada)"
                                         " VALUES (1, 1, %1, '2026-03-10 08:00:00');")
                              .arg(Operador::IdOperador())));
    ASSERT_TRUE(db.conexao().Commit());
    struct Caso { const char *nome; const char *limite; bool sangria; };
    const Caso casos[] = {{"under the limit", "100", false}, {"above the limit", "10", true}, {"limit 0", "0", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("vendas", "limiteCredito", c.limite);
        ASSERT_TRUE(db.conexao().Commit());
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "16");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        if (c.sangria) u.expectMessage(QStringLiteral("Realizar a sangria"));
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        // Cash entries are emptied after each sale so that the next case again has only its own
        // 16,00 to set against the limit, and not the sum of the sales before it.
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas;"));
        ASSERT_TRUE(db.conexao().Commit());
    }
}

// One sale paid entirely by debit card. Its voucher has to reach the paper and the client's diary
// has to read charge, then confirmation, with nothing undone and nothing confirmed twice.
TEST_F(FinalizarVendaBalcaoTest, CardVouchersPrintThenEveryTransactionIsConfirmed)
{
    auto tef = comCartao();
    // The voucher text is filed under the control number that the scripted client gives its first
    // charge, 000001; with another number there would be no voucher text for this sale.
    tef->comprovantes[QStringLiteral("000001")] = {QStringLiteral("COMPROVANTE CARTAO 000001")};
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    pagarNoCartao();
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(tef->transacoes.size(), 1);
    EXPECT_TRUE(impresso().contains(QStringLiteral("COMPROVANTE CARTAO 000001")));
    EXPECT_EQ(tef->diario, (QStringList{QStringLiteral("cobranca 000001"), QStringLiteral("confirmacao ttDebito 000001")}));
    EXPECT_EQ(tef->GetTransacoesEfetuadas().Count(), 0);   // the cleared window dropped the list
    // A card payment is entered in contas but not in the cash book, so livro_caixa stays at 0
    // where the cash sales have 1.
    EXPECT_EQ(committed(), QStringLiteral("vendas=1 itens_vendas=1 movimentacao=1 contas=1 livro_caixa=0"));
    // The configuration is a shared instance, so the card switch turned on by comCartao() is put
    // back before the test ends.
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

// The delivery manager answers with an error on purpose. The operator must see its text, but the
// sale is already a fact: it stays committed in full and the order is reported just once.
TEST_F(FinalizarVendaBalcaoTest, AFinishedWebOrderIsReportedDeliveredAndAnErrorOnlyShown)
{
    TDeliveryRoteirizado delivery;
    StatusDelivery::Registrar(&delivery);
    delivery.resposta.HasError = true;
    delivery.resposta.Mensage = QStringLiteral("pedido não encontrado");
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    // These two fields make the sale a web order; they come back as the platform and id arguments
    // of SetStatusOrder, giving "1 PED-77".
    w->Venda()->GetDados()->TpDeliveryWeb = 1;
    w->Venda()->GetDados()->CorrelationId = QStringLiteral("PED-77");
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes).expectMessage(QStringLiteral("pedido não encontrado"));
    pagar();
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(delivery.pedidos, QStringList{QStringLiteral("1 PED-77")});
    EXPECT_EQ(committed(), QStringLiteral("vendas=1 itens_vendas=1 movimentacao=1 contas=1 livro_caixa=1"));
}
}

namespace {
// An emitter issuing from a script: the note built or not, the send's answer (a rejection, no
// reply or a denial), a note found authorised by the look-up; it counts what it was asked.
class TEmissorNFCe : public TEmissorRoteirizado {
public:
    // With these defaults the note is built and authorised at the first send. A test changes only
    // the flags of the road it wants, and must set them all again when it reuses the emitter for
    // another case.
    bool gera = true, autoriza = true, duplicada = false, encontrada = false, semResposta = false, denegada = false;
    bool naoConsta = false;   // the look-up answers that the authority holds no such note
    bool retirado = false;    // the send without reply was taken back untaken
    int cStat = 0;            // the send's code
    QString motivo;           // the send's reason, when not the one its kind gives
    QStringList pedidos;
    QString pasta;                     // where the answer is filed (made when missing); empty: nowhere
    // Called inside Enviar before the answer is made, which lets a test break something at the
    // exact point where the note is out but its result isn't yet stored.
    std::function<void()> aoEnviar;    // runs as the note reaches the authority
    TEmissorNFCe()
    {
        // The authority's service answers the window's check, whenever its timer fires.
        servico.HasError = false;
        servico.Value = true;
    }
    // The file name carries the movement id, so the following "ler" entry proves that the file
    // just built is the one read. On failure the text has a carriage return inside, to check that
    // a multi-line reason is shown whole.
    TReturnString GerarXMLMovimentacao(qint64 id) override
    {
        pedidos << QStringLiteral("gerar %1").arg(id);
        TReturnString r;
        r.HasError = !gera;
        if (gera) r.Value = QStringLiteral("nfce-%1.xml").arg(id);
        else r.Mensage = QStringLiteral("TRaizXML.Salvar\r CstICMS inválido");
        return r;
    }
    TReturnBoolean LerArquivoXML(const QString &f) override
    {
        pedidos << QStringLiteral("ler ") + f;
        return ok(true);
    }
    // Notes the request, runs the hook, then answers. An authorised send has no text; for the
    // others the first match wins: a reason set by the test, then denial, then no reply, and the
    // 778 rejection when no other flag applies.
    TReturnBoolean Enviar(int, bool, bool) override
    {
        pedidos << QStringLiteral("enviar");
        if (aoEnviar) aoEnviar();
        TReturnBoolean r = ok(autoriza);
        if (!autoriza)
            r.Mensage = !motivo.isEmpty() ? motivo
                        : denegada        ? QStringLiteral("302 - Uso Denegado: Irregularidade fiscal do destinatário")
                        : semResposta     ? QStringLiteral("Tempo limite esgotado")
                                          : QStringLiteral("778 - Rejeição: Informado NCM inexistente");
        return r;
    }
    bool DuplicidadeNFe() override { return duplicada; }
    bool SemRespostaDaAutoridade() override { return semResposta; }
    // True only if the send got no reply and wasn't taken back, which means the authority may hold
    // the note. With retirado set, SemRespostaDaAutoridade still says true and this says false;
    // that difference is what allows a cancellation.
    bool PedidoTomadoSemResposta() override { return semResposta && !retirado; }
    bool DenegadaNFe() override { return denegada; }
    int CStatEnvio() override { return cStat; }
    // Gives three different answers. Found: no error and Value true. Not held by the authority: no
    // error but Value false. No reply to the look-up: error and Value false. Callers therefore
    // can't judge by HasError alone.
    TReturnBoolean VerificarNFe() override
    {
        pedidos << QStringLiteral("consultar");
        TReturnBoolean r = ok(encontrada);
        if (naoConsta) r.HasError = false;
        return r;
    }
    // The request is noted even when filing fails, so "arquivar" in the list means it was
    // attempted. With no folder set it succeeds; otherwise the result is whether the folder could
    // be made, and mkpath fails when a plain file stands in its path.
    bool GravarXML(const QString &) override
    {
        pedidos << QStringLiteral("arquivar");
        return pasta.isEmpty() || QDir().mkpath(pasta);
    }
    void Imprimir() override { pedidos << QStringLiteral("imprimir"); }

private:
    // Sets error and value as opposites, the common case; VerificarNFe changes HasError afterwards
    // for the answer that has neither an error nor a note.
    static TReturnBoolean ok(bool v)
    {
        TReturnBoolean r;
        r.HasError = !v;
        r.Value = v;
        return r;
    }
};
}

// Takes one cash sale through each outcome of an NFC-e send and checks the messages, the calls to
// the emitter, the stored states and the paper. The main rule: the operator may cancel only when
// the authority surely doesn't hold the note, that is after a plain rejection or a request taken
// back untaken and then not found. In doubt the sale is kept and its signed text filed.
TEST_F(FinalizarVendaBalcaoTest, NFCeRoadsEndInTheStateTheirOutcomeGives)
{
    struct Caso {
        const char *nome;
        bool gera, autoriza, duplicada, encontrada, semResposta, denegada;
        // Also decides whether the cancel question is expected at all: IdYes ends in a cancelled
        // sale and movement, IdNo in a finished sale whose movement stays pending.
        int respostaCancelar;      // 0: not asked
        QStringList mensagens;     // after the question, if any
        QStringList pedidos;
        // The two states are separate. A finished sale may have its movement at E, authorised, or
        // at M, still without an authorised note; in this table the movement is C just where the
        // sale is cancelled.
        QString status, stMov;     // of the committed sale and its movement
        // True only for the case where no note could be built: the customer then gets the
        // non-fiscal receipt. Where a note was sent, the receipt isn't printed, even if the result
        // is unknown.
        bool recibo;               // the non-fiscal receipt printed
        int cStat = 0;             // the send's code
        bool naoConsta = false;    // the look-up answers 217
        QString motivo = {};       // the send's reason
        bool retirado = false;     // the send without reply was taken back untaken
    };
    const QString erro = QStringLiteral("Ocorreu um erro ao emitir NFCe\r778 - Rejeição: Informado NCM inexistente");
    const QString outraChave = QStringLiteral("Protocolo recebido para outra chave: 35261211222333000181650010000000021000000029 "
                                              "(enviada: 35261211222333000181650010000000011000000013)");
    const QString pendente = QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.");
    const QString F = VendaStatus::letra(TStatusVenda::svFinalizada), X = VendaStatus::letra(TStatusVenda::svCancelada);
    // The "gerar" numbers run from 1 to 11 because the tables aren't emptied between cases, and a
    // cancelled sale uses up its id as well. A case added in the middle moves the expected numbers
    // of all those after it.
    const Caso casos[] = {
        {"authorised", true, true, false, false, false, false, 0, {}, {"gerar 1", "ler nfce-1.xml", "enviar", "arquivar", "imprimir"},
         F, "E", false},
        {"a duplicate found authorised", true, false, true, true, false, false, 0, {},
         {"gerar 2", "ler nfce-2.xml", "enviar", "consultar", "arquivar", "imprimir"}, F, "E", false},
        {"rejected, the operator cancels", true, false, false, false, false, false, IUserInteraction::IdYes, {},
         {"gerar 3", "ler nfce-3.xml", "enviar"}, X, "C", false},
        {"rejected, kept pending", true, false, false, false, false, false, IUserInteraction::IdNo, {pendente},
         {"gerar 4", "ler nfce-4.xml", "enviar"}, F, "M", false},
        {"no note built: the reason shown, finished without a document", false, true, false, false, false, false, 0,
         {QStringLiteral("Ocorreu um erro ao emitir NFCe\rTRaizXML.Salvar\r CstICMS inválido\r") + pendente}, {"gerar 5"}, F, "M",
         true},
        {"no reply, then found authorised", true, false, false, true, true, false, 0, {},
         {"gerar 6", "ler nfce-6.xml", "enviar", "consultar", "arquivar", "imprimir"}, F, "E", false},
        // The authority may hold a note kept pending: its signed text is filed.
        {"no reply to the send nor the look-up: kept, never offered to cancel", true, false, false, false, true, false, 0,
         {QStringLiteral("Ocorreu um erro ao emitir NFCe\rTempo limite esgotado\r") + pendente},
         {"gerar 7", "ler nfce-7.xml", "enviar", "consultar", "arquivar"}, F, "M", false},
        {"denied: filed, reported, never offered to cancel", true, false, false, false, false, true, 0,
         {QStringLiteral("Ocorreu um erro ao emitir NFCe\r302 - Uso Denegado: Irregularidade fiscal do destinatário\r"
                         "A NFC-e foi denegada pela Sefaz: o número fica usado e a venda não pode ser cancelada.")},
         {"gerar 8", "ler nfce-8.xml", "enviar", "arquivar"}, F, "M", false},
        // Until the batch is processed the authority may not know the note: its 217 settles nothing.
        {"a batch still in processing, then not at the authority: kept, never offered to cancel", true, false, false, false, true,
         false, 0, {QStringLiteral("Ocorreu um erro ao emitir NFCe\rLote em processamento\r") + pendente},
         {"gerar 9", "ler nfce-9.xml", "enviar", "consultar", "arquivar"}, F, "M", false, 105, true, QStringLiteral("Lote em processamento")},
        // A protocol for another key answered nothing about this note: the request left, so the
        // authority may hold it whatever its look-up says; kept and filed, never offered to cancel.
        {"a protocol for another key, then not at the authority: kept, never offered to cancel", true, false, false, false, true,
         false, 0, {QStringLiteral("Ocorreu um erro ao emitir NFCe\r") + outraChave + QStringLiteral("\r") + pendente},
         {"gerar 10", "ler nfce-10.xml", "enviar", "consultar", "arquivar"}, F, "M", false, 104, true, outraChave},
        // A request taken back untaken never reached the authority: its 217 gives the number back, and
        // the question carries the send's text.
        {"taken back untaken, then not at the authority: cancelled", true, false, false, false, true, false,
         IUserInteraction::IdYes, {}, {"gerar 11", "ler nfce-11.xml", "enviar", "consultar"}, X, "C", false, 0, true,
         QStringLiteral("ERRO AO EMITIR NOTA: Tempo de resposta excedido."), true},
    };
    TEmissorNFCe emissor;
    // The factory ignores the document kind, connection and operation and hands out the same
    // emitter each time, so all the requests land in one list in the order they were made.
    EmissorNFe::Registrar([&emissor](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) { return &emissor; });
    config("NFCe", "ativado", "True");
    ASSERT_TRUE(db.conexao().Commit());
    // Number of printer lines already looked at. The printer's text grows over the whole test, so
    // each case examines only what came after: if 12 lines were there before, it reads from index
    // 12 on.
    int lidas = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor.gera = c.gera;
        emissor.autoriza = c.autoriza;
        emissor.duplicada = c.duplicada;
        emissor.encontrada = c.encontrada;
        emissor.semResposta = c.semResposta;
        emissor.denegada = c.denegada;
        emissor.cStat = c.cStat;
        emissor.naoConsta = c.naoConsta;
        emissor.retirado = c.retirado;
        emissor.motivo = c.motivo;
        emissor.pedidos.clear();
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        // The question holds the heading, the send's reason and the offer to cancel in one
        // message. The common rejection text is used unless the case has a reason of its own, as
        // the request taken back untaken does.
        if (c.respostaCancelar)
            u.expectMessage((c.motivo.isEmpty() ? erro : QStringLiteral("Ocorreu um erro ao emitir NFCe\r") + c.motivo) +
                                QStringLiteral("\rDeseja cancelar a operação?"),
                            c.respostaCancelar);
        // These come after the question, if there is one: answering No to the cancellation leads
        // on to the notice about the pending note.
        for (const QString &m : c.mensagens) u.expectMessage(m);
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        QStringList esperados;
        for (const QString &p : c.pedidos) esperados << p;
        EXPECT_EQ(emissor.pedidos, esperados);
        db.conexao().Rollback();
        // Earlier cases leave their sales in the table, so the checks look at the highest id,
        // which is the sale just made.
        const QString venda = db.scalar(QStringLiteral("SELECT MAX(idVenda) FROM vendas"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(venda)), c.status);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT IFNULL(stMov, '') FROM movimentacao WHERE idVenda = %1").arg(venda)), c.stMov);
        // Whatever the outcome, even a rejected or unanswered send, the window lets the sale go;
        // from there a pending note belongs to the stock screen and not to this window.
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        EXPECT_EQ(w->GetTipoEmissao(), TTipoEmissaoDocumento::NFCe);
        impressora->sync();
        const QStringList papel = impressora->textLines();
        EXPECT_EQ(papel.mid(lidas).join(QLatin1Char('\n')).contains(QStringLiteral("ARROZ")), c.recibo);
        lidas = int(papel.size());
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
}

namespace {
// The CF-e stations: the scripted device as the program's SAT interface, the status window
// recorded.
class FinalizarCFeTest : public FinalizarVendaBalcaoTest {
protected:
    // The test keeps its own shared pointer, so it can script and read the device while the
    // program uses it, and can put it back after a case has emptied InstanciaSat.
    std::shared_ptr<TSatRoteirizado> sat = std::make_shared<TSatRoteirizado>();
    TStatusGravado status;

    void SetUp() override
    {
        FinalizarVendaBalcaoTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be tested here before going on with a half-built shop.
        if (HasFatalFailure()) return;
        InstanciaSat = sat;
        ProgressDisplay::install(&status);
    }
    void TearDown() override
    {
        // The display is taken out before the status member is destroyed, otherwise the program
        // would keep a pointer to an object that has ended.
        ProgressDisplay::install(nullptr);
        InstanciaSat.reset();
        FinalizarVendaBalcaoTest::TearDown();
    }
    // A sale of one rice on a station with the given SAT equipment, paid in cash by F6.
    TfrmVendaBalcao *vender(int equipamento, TScriptedUser &u, const char *produto = "ARROZ")
    {
        // Sets the device before the window is opened, adds the item and scripts the pay question.
        // It doesn't press F6 itself: the caller first adds its own messages and arms the payment.
        // A product other than ARROZ means the service at 30; null is returned when the window
        // doesn't open.
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(equipamento);
        TfrmVendaBalcao *w = abrir();
        if (!w) return nullptr;
        if (QLatin1String(produto) == QLatin1String("ARROZ")) item(w, 10, "8");
        else item(w, 60, "30", "S");
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        return w;
    }
    // Gives sale status, movement status and key of the newest sale in one string, after dropping
    // uncommitted rows. The outer join keeps a sale that has no movement yet, which then ends in "
    // - -".
    QString situacao()
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT CONCAT(v.status, ' ', IFNULL(m.stMov, '-'), ' ', IFNULL(m.chaveNFe, '-'))"
                                        " FROM vendas v LEFT JOIN movimentacao m ON m.idVenda = v.idVenda"
                                        " ORDER BY v.idVenda DESC LIMIT 1"));
    }
};
}

// Four device answers, each followed to the end. An authorised CF-e finishes and prints. After an
// error the sale is saved open and stays in the window, and the second F6 depends on what is
// known: a clear refusal is paid and sent again, while an authorisation without its key only makes
// the program ask the device, as a second send could issue two CF-e.
TEST_F(FinalizarCFeTest, CFeRoadsEndInTheStateTheirOutcomeGivesAndARefusedSaleIsSentAgain)
{
    const QString F = VendaStatus::letra(TStatusVenda::svFinalizada), A = VendaStatus::letra(TStatusVenda::svAberta);
    struct Caso {
        const char *nome;
        int equipamento;
        TSatRoteirizado::Venda resposta;
        QString erro;       // empty: authorised
        QString emitindo;   // the status window while the device works
    };
    const QString aparelho = QStringLiteral("Status do componente SAT/MFe | Emitindo CF-e...");
    const QString integrador = QStringLiteral("Status do componente Integrador | Emitindo CF-e...");
    const Caso casos[] = {
        {"authorised by the SAT", 1, {}, {}, aparelho},
        {"authorised through the Integrador", 2, {}, {}, integrador},
        {"refused with its code", 1, {false, true, 6010, QStringLiteral("Código de ativação inválido")},
         QStringLiteral("Erro ao Emitir CFe\r6010 - Código de ativação inválido"), aparelho},
        {"authorised without a key", 2, {true, false}, QStringLiteral("Erro ao Emitir CFe\rDados do CFe inválido."), integrador},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Only the first send is scripted; the repeated F6 further down expects the device to
        // authorise.
        sat->vendas = {c.resposta};
        sat->enviadas = 0;
        sat->consultas = 0;
        sat->impressos.clear();
        status.textos.clear();
        TScriptedUser u;
        TfrmVendaBalcao *w = vender(c.equipamento, u);
        ASSERT_NE(w, nullptr);
        if (!c.erro.isEmpty()) u.expectMessage(c.erro);
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(sat->enviadas, 1);
        // value() gives an empty string when the list is too short, so a missing status text shows
        // up as a failed comparison and doesn't end the test run.
        EXPECT_EQ(status.textos.value(0), c.emitindo);
        EXPECT_FALSE(status.aberto);
        if (c.erro.isEmpty()) {
            EXPECT_EQ(situacao(), F + QStringLiteral(" E ") + QStringLiteral("35260311111111000191590009001230001011234567"));
            EXPECT_EQ(sat->impressos.size(), 1);
            EXPECT_EQ(status.textos.value(1), QStringLiteral("Status do componente Impressora | Imprimindo Venda..."));
            EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        } else {
            // Saved open, nothing finished; the window keeps the sale. A refused sale is sent again
            // by F6; one authorised without its key has an unknown outcome: F6 asks the device.
            const bool desconhecido = !c.resposta.completa;
            EXPECT_EQ(situacao(), A + QStringLiteral(" - -"));
            // The mark in vendas_cfe is what tells the two errors apart later: P is kept for the
            // unknown outcome, while a refusal leaves no row at all, so the sale is free to be
            // sent again.
            EXPECT_EQ(db.scalar("SELECT IFNULL(c.status, '-') FROM vendas v LEFT JOIN vendas_cfe c ON c.idVenda = v.idVenda"
                                " ORDER BY v.idVenda DESC LIMIT 1"),
                      desconhecido ? QStringLiteral("P") : QStringLiteral("-"));
            EXPECT_TRUE(sat->impressos.isEmpty());
            ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
            TScriptedUser again;
            // Only the refused sale goes through the closing dialog again. For the unknown outcome
            // no question is scripted and no payment is armed, as F6 must settle it with the
            // payments already taken.
            if (!desconhecido) {
                again.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
                pagar();
            }
            tecla(w, Qt::Key_F6);
            EXPECT_TRUE(again.allConsumed());
            // Total sends and look-ups after both F6 presses: refused gives 2 sends and no
            // look-up, unknown gives 1 send and 1 look-up.
            EXPECT_EQ(sat->enviadas, desconhecido ? 1 : 2);
            EXPECT_EQ(sat->consultas, desconhecido ? 1 : 0);
            // The first three characters are the sale's status letter, a blank and the movement's
            // E; the key after them is left out of the comparison.
            EXPECT_EQ(situacao().left(3), F + QStringLiteral(" E"));
            // Makes sure that the retry finished the sale saved by the first attempt, and didn't
            // leave it open beside a new one.
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM vendas WHERE status = '" + A + "'"), QStringLiteral("0"));
        }
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
    }
}

// The device authorised the CF-e, paid by card, but the finishing writes failed: the CF-e's mark
// stays with the sale. Whatever is pressed next, no second CF-e is issued and the card is
// confirmed once or undone: F4 and F11 refuse, F6 repeats only the finishing (in a new window, the
// sale reopened, the payments taken again), F8 cancels the CF-e on the device before the sale,
// and the device's refusal keeps both.
TEST_F(FinalizarCFeTest, AnAuthorisedCFeWhoseFinishingFailedIsNeverSentAgainWhateverIsPressed)
{
    const QString chave = QStringLiteral("35260311111111000191590009001230001011234567");
    const QString retida = QStringLiteral("Esta venda já tem CF-e emitido. Finalize (F6) ou cancele (F8) a venda.");
    const QString F = VendaStatus::letra(TStatusVenda::svFinalizada), C = VendaStatus::letra(TStatusVenda::svCancelada);
    struct Mensagem {
        QString texto;
        int botao = IUserInteraction::IdOk;
    };
    struct Caso {
        const char *nome;
        // Pressed one after the other with no check in between; the messages of the whole row are
        // scripted in advance and in order.
        QList<Qt::Key> teclas;          // after the failed finishing
        bool reabrir;                   // pressed in a new window, the card client started again
        bool recusaCancelamento;        // the device refuses to cancel the CF-e
        QList<Mensagem> mensagens;
        QString situacao;
        QStringList diario;
    };
    // The two endings a charge may have. The reopened sale also expects the undone list, with no
    // second charge in it, because the restart undid the card and the new payment is made in cash.
    const QStringList confirmado{QStringLiteral("cobranca 000001"), QStringLiteral("confirmacao ttDebito 000001")};
    const QStringList desfeito{QStringLiteral("cobranca 000001"), QStringLiteral("desfeita 000001")};
    const Mensagem cancelar{QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes};
    // In the same window F4 and F11 only show the notice, and F6 finishes with no question. In a
    // new window F4 is allowed, as it is how the sale is reopened. A cancellation the device
    // refuses changes nothing, so the F6 after it still ends in a finished sale and a confirmed
    // card.
    const Caso casos[] = {
        {"F6", {Qt::Key_F6}, false, false, {}, F + " E " + chave, confirmado},
        {"F4, F6", {Qt::Key_F4, Qt::Key_F6}, false, false, {{retida}}, F + " E " + chave, confirmado},
        {"F11, F6", {Qt::Key_F11, Qt::Key_F6}, false, false, {{retida}}, F + " E " + chave, confirmado},
        {"F8", {Qt::Key_F8}, false, false, {cancelar}, C + " - -", desfeito},
        {"F8 refused by the device, then F6", {Qt::Key_F8, Qt::Key_F6}, false, true,
         {cancelar, {QStringLiteral("Erro ao cancelar CFe\r7007 - Cupom já cancelado")}}, F + " E " + chave, confirmado},
        {"a new window on the same database, F4, F6", {Qt::Key_F4, Qt::Key_F6}, true, false,
         {{QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes}}, F + " E " + chave, desfeito},
    };
    QTemporaryDir pasta;
    TConfigSATBlo::GetInstance().Sat().SetDiretorioXML(pasta.path());
    // The path where the program is expected to look for the authorised CF-e when cancelling it.
    // An empty file is enough, since the scripted device just records the path it is given.
    const QString arquivo = pasta.path() + QStringLiteral("/CF-e/Aut/202603/") + chave + QStringLiteral("-cfe.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(arquivo).path()));
    QFile xml(arquivo);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.close();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(db.runSql("DELETE FROM vendas_cfe; DELETE FROM vendas; DELETE FROM itens_vendas;"));
        // The trigger refuses the items of the movement. These are written after the device has
        // authorised the CF-e, so the failure falls exactly between an issued document and a
        // finished sale. The DELIMITER lines keep the semicolons in the body from ending the
        // statement early.
        ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
                              " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n"));
        auto tef = comCartao();
        sat->enviadas = 0;
        sat->cancelados.clear();
        // Sets the device's answer to a cancellation: accepted with 7000, or refused with 7007,
        // whose code and text reappear in the message expected by the refused F8 case.
        sat->cancelamento = {!c.recusaCancelamento, true, c.recusaCancelamento ? 7007 : 7000,
                             c.recusaCancelamento ? QStringLiteral("Cupom já cancelado") : QStringLiteral("Cupom cancelado com sucesso")};
        TScriptedUser u;
        TfrmVendaBalcao *w = vender(1, u);
        ASSERT_NE(w, nullptr);
        u.expectMessage(QStringLiteral("item da movimentacao recusado"));
        pagarNoCartao();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(sat->enviadas, 1);
        // State after the failed finishing, on which all the key rows build: the sale is open with
        // no movement, the CF-e is marked E with its key, and the card charge is neither confirmed
        // nor undone.
        EXPECT_EQ(situacao(), VendaStatus::letra(TStatusVenda::svAberta) + QStringLiteral(" - -"));
        EXPECT_EQ(db.scalar("SELECT CONCAT(status, ' ', chave) FROM vendas_cfe"), QStringLiteral("E ") + chave);
        EXPECT_EQ(tef->pendentes(), QStringList{QStringLiteral("000001")});
        ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
        // The cause of the failure is removed before the next keys, so what they do depends only
        // on the state left behind.
        ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_itens"));

        if (c.reabrir) {
            // The program stops; at its next start the card client undoes what it left unconfirmed.
            for (QWidget *f : TMDI::instance().openForms()) TMDI::instance().ApagaForm(f);
            fecharPendentes();
            // The restart is played by hand: the client undoes its open transaction, then its list
            // is emptied as a newly started program would have it.
            tef->FinalizaTransacao();
            tef->GetTransacoesEfetuadas().Clear();
            w = abrir();
            ASSERT_NE(w, nullptr);
        }
        TScriptedUser depois;
        for (const Mensagem &m : c.mensagens) depois.expectMessage(m.texto, m.botao);
        // Only a reopened sale asks for its payments again.
        std::optional<TVigiaDialogo> dialogo;
        // The watcher cancels any closing dialog it sees, so it must not exist in the reopened
        // case, where F6 has to open the dialog and be paid.
        if (!c.reabrir) dialogo.emplace();
        for (Qt::Key k : c.teclas) {
            Escolha venda;
            // Chooses the first row of the list that F4 opens, which is the only sale in the
            // table. The answer is armed just for the new window; in the old one F4 is refused and
            // no list would come to take it.
            venda.linha = 0;
            if (c.reabrir && k == Qt::Key_F4) responder(venda);
            if (c.reabrir && k == Qt::Key_F6) pagar();
            tecla(w, k);
        }
        EXPECT_TRUE(depois.allConsumed());
        EXPECT_FALSE(dialogo && dialogo->aberto);
        // Still the one send from the first F6: whatever keys followed, the document wasn't issued
        // again.
        EXPECT_EQ(sat->enviadas, 1);
        EXPECT_EQ(situacao(), c.situacao);
        // The mark follows the document and not the sale: C once the device has cancelled the
        // CF-e, E in the other cases, including the refused cancellation.
        EXPECT_EQ(db.scalar("SELECT status FROM vendas_cfe"), c.situacao.startsWith(C) ? QStringLiteral("C") : QStringLiteral("E"));
        // The request is recorded even when the device refuses it, so each row with F8 expects
        // exactly one entry with the CF-e's own file.
        EXPECT_EQ(sat->cancelados, c.teclas.contains(Qt::Key_F8) ? QStringList{arquivo} : QStringList{});
        EXPECT_EQ(tef->diario, c.diario);
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
    // The temporary folder is removed at the end of the test, so the shared SAT settings must not
    // go on pointing to it.
    TConfigSATBlo::GetInstance().Sat().SetDiretorioXML(QString());
}

// An MF-e telling the validator of its payments at once gives each validated line the sale's
// document; a non-fiscal sale gives none, and a station telling them later gives nothing.
TEST_F(FinalizarCFeTest, ValidatedPaymentsOfAnMFeGetTheSalesDocumentAsFiscalAnswer)
{
    struct Caso {
        const char *nome;
        const char *produto;
        bool depois;   // SAT/TransmitirVFPePosteriormente
        // Each answer is joined by bars, beginning with payment id, CF-e key, control number,
        // authorisation and card brand. For the services-only sale the key and the last field are
        // blank, but the answer is still sent; an empty list means no answer at all.
        QStringList respostas;
    };
    const Caso casos[] = {
        {"CF-e", "ARROZ", false, {"77|35260311111111000191590009001230001011234567|000555|AUT9|2|REDE||101"}},
        {"services only, no document", "INSTALACAO", false, {"77||000555|AUT9|2|REDE||"}},
        {"told later", "ARROZ", true, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("SAT", "TransmitirVFPePosteriormente", c.depois ? "True" : "False");
        ASSERT_TRUE(db.conexao().Commit());
        sat->enviadas = 0;
        sat->respostasFiscais.clear();
        status.textos.clear();
        TScriptedUser u;
        TfrmVendaBalcao *w = vender(2, u, c.produto);
        ASSERT_NE(w, nullptr);
        // The closing dialog's validator took the cash line.
        quandoFechar([w](TfrmFinalizaVendaBalcao *d) {
            d->BtnPagarClick();
            TFormaPgtoDto *l = (*w->Venda()->GetListaFormaPgto())[0];
            l->IdPagamento = QStringLiteral("77");
            l->NumeroControle = QStringLiteral("000555");
            l->NumeroAutorizacaoRede = QStringLiteral("AUT9");
            l->IdBandeira = 2;
            l->InstituicaoFinanceira = QStringLiteral("REDE");
        });
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(sat->respostasFiscais, c.respostas);
        // The status text must appear exactly when an answer is sent; a station that tells the
        // payments later must not show it either.
        EXPECT_EQ(status.textos.contains(QStringLiteral("Status do componente Integrador | Transmitindo Resposta Fiscal VFP-e...")),
                  !c.respostas.isEmpty());
        EXPECT_FALSE(status.aberto);
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
    }
}

namespace {
// A card client that notes, at each confirmation, which transactions its file says are done.
class TTEFArquivo : public TTEFRoteirizado {
public:
    // One entry per confirmation, with the transactions already marked in the file between
    // brackets: "000102 [000101]" means that 000101 was on disk as done when 000102 was being
    // confirmed.
    QStringList confirmacoes;
    bool Confirmacao(TTipoTransacao tipo, const QString &numero) override
    {
        // A second list is loaded from the same file instead of looking at the one in memory,
        // because only the file tells a restarted program what has been done.
        TListaTransacoesEfetuadas arquivo;
        arquivo.ArquivoDeDados = fTransacoesEfetuadas.ArquivoDeDados;
        arquivo.LerArquivo();
        QStringList feitas;
        for (int i = 0; i < arquivo.Count(); ++i)
            if (arquivo[i]->ImpressoCCD) feitas << arquivo[i]->NumeroControle;
        confirmacoes << numero + QStringLiteral(" [") + feitas.join(QLatin1Char(' ')) + QLatin1Char(']');
        // The base confirms only after the note is taken, so a transaction isn't yet in its own
        // entry; that is why the first one reads "000101 []".
        return TTEFRoteirizado::Confirmacao(tipo, numero);
    }
};
}

// A voucher the printer failed is printed again from the first one in a new pass; only then is
// every transaction confirmed, the file rewritten after each.
TEST_F(FinalizarVendaBalcaoTest, CardVouchersPrintedAgainAfterAPrinterFailureThenConfirmedOneByOne)
{
    auto tef = std::make_shared<TTEFArquivo>();
    tef->comprovantes[QStringLiteral("000101")] = {QStringLiteral("COMPROVANTE CARTAO 000101")};
    tef->comprovantes[QStringLiteral("000102")] = {QStringLiteral("COMPROVANTE CARTAO 000102")};
    // The transactions need a real file here, since the client reads it back at every
    // confirmation.
    tef->GetTransacoesEfetuadas().ArquivoDeDados = home.file("tef-transacoes.ini");
    InstanciaTEF = tef;
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    // Turns the sale's own receipt into a question, answered No below, so the vouchers are what is
    // sent to the failing printer.
    TConfigIni::GetInstance().SetImpComprovante(false);
    int perguntas = 0;
    // The reprint question is a replaceable static function. The old one is kept and put back
    // after F6, as the replacement refers to a local counter and would be invalid once the test
    // ends.
    const auto perguntar = TReciboVenda::PerguntarReimprimir;
    TReciboVenda::PerguntarReimprimir = [this, &perguntas] {
        ++perguntas;
        // The printer is repaired inside the question, as an operator would do before answering;
        // returning true then starts the new pass.
        EXPECT_TRUE(impressora->setState(QStringLiteral("ok")));
        return true;
    };
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    u.expectMessage(QStringLiteral("Deseja Imprimir o comprovante?"), IUserInteraction::IdNo);
    u.expectMessage(QStringLiteral("Erro de Conexão com a Impressora."));
    // Two card transactions are put in by hand while the sale itself is paid in cash, which is why
    // the cash book still gets its row. The paper runs out just before paying, so the first
    // voucher is the one that fails.
    quandoFechar([this, tef](TfrmFinalizaVendaBalcao *d) {
        tef->efetuada(QStringLiteral("000101"), false);
        tef->efetuada(QStringLiteral("000102"), false);
        ASSERT_TRUE(impressora->setState(QStringLiteral("paper_out")));
        d->BtnPagarClick();
    });
    tecla(w, Qt::Key_F6);
    TReciboVenda::PerguntarReimprimir = perguntar;
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(perguntas, 1);
    // The first pass asks for 000101 and fails; the second begins again at 000101 and goes on to
    // 000102. The confirmations checked next must wait for that complete pass.
    EXPECT_EQ(tef->pedidos, (QStringList{"000101", "000101", "000102"}));
    EXPECT_EQ(tef->confirmacoes, (QStringList{"000101 []", "000102 [000101]"}));
    const QString papel = impresso();
    EXPECT_TRUE(papel.contains(QStringLiteral("COMPROVANTE CARTAO 000101")) && papel.contains(QStringLiteral("COMPROVANTE CARTAO 000102")))
        << papel.toStdString();
    EXPECT_TRUE(tef->desfeitas.isEmpty());
    EXPECT_EQ(committed(), QStringLiteral("vendas=1 itens_vendas=1 movimentacao=1 contas=1 livro_caixa=1"));
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

namespace {
// The station issuing NFC-e on the scripted emitter.
class FinalizarNFCeTest : public FinalizarVendaBalcaoTest {
protected:
    TEmissorNFCe emissor;

    void SetUp() override
    {
        FinalizarVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        // The emitter is a member and so lives as long as the test; the factory returns its
        // address and makes no new object.
        EmissorNFe::Registrar([this](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) { return &emissor; });
        config("NFCe", "ativado", "True");
        ASSERT_TRUE(db.conexao().Commit());
    }
    // Status, number and key of the sale's movements, committed.
    QString movimentos()
    {
        // CONCAT_WS leaves out null columns, so a movement without a number or key gives a shorter
        // text. Several movements would be joined by " | ", so the comparisons with "M 1 " and the
        // key also prove that there is just one.
        db.conexao().Rollback();
        return db.scalar("SELECT GROUP_CONCAT(CONCAT_WS(' ', stMov, numNF, chaveNFe) ORDER BY idMovimentacao SEPARATOR ' | ')"
                         " FROM movimentacao");
    }
    QString chave()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT chaveNFe FROM movimentacao ORDER BY idMovimentacao DESC LIMIT 1");
    }
    static QString logDeErros()
    {
        // A log that is missing or can't be opened reads as empty text, so the check for the key
        // fails in the normal way.
        QFile log(ArquivoLogErro());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
};
}

// The server refuses the commit after the authorisation, and again on the second try: the note is
// never sent again, its movement keeps its number and key, the card is confirmed once, the
// operator is told with the key (and the log keeps it), and the window lets the sale go.
TEST_F(FinalizarNFCeTest, ALostCommitAfterAnAuthorisedNFCeNeverLeadsToASecondNote)
{
    auto tef = comCartao();
    std::unique_ptr<TCommitRecusado> recusa;
    // The refusal starts when the note reaches the authority. What was committed before the send,
    // the movement with its number and key, is therefore safe, and only the writes after the
    // authorisation are lost.
    emissor.aoEnviar = [&] { recusa = std::make_unique<TCommitRecusado>(db.conexao()); };
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    // Only a part of the message is scripted, because the key isn't known until the sale has been
    // made; the full text is checked afterwards from what was seen.
    u.expectMessage(QStringLiteral(" foi autorizada, mas não foi possível gravar a venda como emitida.\r"));
    pagarNoCartao();
    tecla(w, Qt::Key_F6);
    ASSERT_TRUE(recusa && recusa->ok());
    // The server must take commits again before the checks and the second F6, so that the later
    // result isn't merely the old refusal at work.
    recusa->Encerrar();
    EXPECT_TRUE(u.allConsumed());
    const QString k = chave();
    ASSERT_EQ(k.size(), 44);
    ASSERT_EQ(u.seen().size(), 2);
    EXPECT_TRUE(u.seen()[1].text.startsWith(QStringLiteral("A NFC-e ") + k +
                                            QStringLiteral(" foi autorizada, mas não foi possível gravar a venda como emitida.\r")));
    EXPECT_TRUE(u.seen()[1].text.endsWith(QStringLiteral("\rVá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.")));
    EXPECT_TRUE(logDeErros().contains(k));
    // The note is filed and printed although the sale couldn't be marked as issued: the customer
    // has a valid document, and "enviar" stands there only once.
    EXPECT_EQ(emissor.pedidos, (QStringList{"gerar 1", "ler nfce-1.xml", "enviar", "arquivar", "imprimir"}));
    // The movement stays at M, pending, but keeps number 1 and the key, which is what lets the
    // stock screen settle this same note later.
    EXPECT_EQ(movimentos(), QStringLiteral("M 1 ") + k);
    EXPECT_EQ(tef->diario, (QStringList{QStringLiteral("cobranca 000001"), QStringLiteral("confirmacao ttDebito 000001")}));
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);

    // Nothing is left to finish: F6 opens no dialog and sends nothing.
    TVigiaDialogo dialogo;
    TScriptedUser depois;
    tecla(w, Qt::Key_F6);
    EXPECT_FALSE(dialogo.aberto);
    EXPECT_TRUE(depois.seen().isEmpty());
    EXPECT_EQ(emissor.pedidos.count(QStringLiteral("enviar")), 1);
    EXPECT_EQ(movimentos(), QStringLiteral("M 1 ") + k);
}

// An authorised or denied note whose answer cannot be filed (its folder cannot be made): the
// operator reads it with the key, the error log keeps it, and the sale ends as the answer gives.
TEST_F(FinalizarNFCeTest, ANoteWhoseAnswerCannotBeFiledIsToldWithItsKeyAndTheSaleEndsAsTheAnswerGives)
{
    const QString F = VendaStatus::letra(TStatusVenda::svFinalizada);
    struct Caso {
        const char *nome;
        bool denegada;
        QString desfecho;
        QString stMov;
        bool impresso;
    };
    // Both answers are final for the note, so the missing file changes neither state nor paper:
    // authorised ends at E and is printed, denied ends at M and isn't.
    const Caso casos[] = {
        {"authorised", false, QStringLiteral("autorizada"), QStringLiteral("E"), true},
        {"denied", true, QStringLiteral("denegada"), QStringLiteral("M"), false},
    };
    // A file stands where the folder would be made.
    const QString ocupado = home.file("documentos");
    QFile f(ocupado);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // "documentos" is a plain file, so no folder can be made below it and GravarXML returns false
    // for both cases.
    emissor.pasta = ocupado + QStringLiteral("/NFCe/Autorizadas");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor.autoriza = !c.denegada;
        emissor.denegada = c.denegada;
        emissor.pedidos.clear();
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        // The filing notice comes first; for a denied note the authority's own text follows as a
        // second message.
        u.expectMessage(QStringLiteral(", mas o arquivo XML não pôde ser gravado."));
        if (c.denegada) u.expectMessage(QStringLiteral("302 - Uso Denegado"));
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        const QString k = chave();
        ASSERT_GE(u.seen().size(), 2);
        const QString aviso = QStringLiteral("A NFC-e ") + k + QStringLiteral(" foi ") + c.desfecho +
                              QStringLiteral(", mas o arquivo XML não pôde ser gravado.");
        EXPECT_EQ(u.seen()[1].text, aviso);
        // The same sentence has to be in the log. The key in it belongs to this sale, so the entry
        // of the previous case can't satisfy the check.
        EXPECT_TRUE(logDeErros().contains(aviso));
        db.conexao().Rollback();
        EXPECT_EQ(db.scalar("SELECT CONCAT(v.status, ' ', m.stMov) FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"
                            " ORDER BY v.idVenda DESC LIMIT 1"),
                  F + QLatin1Char(' ') + c.stMov);
        EXPECT_EQ(emissor.pedidos.contains(QStringLiteral("imprimir")), c.impresso);
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
}

// A stop after the closing dialog that leaves the sale open without a document undoes that pass's
// card payment and says so; F6 then charges afresh, and only the new charge is confirmed.
TEST_F(FinalizarCFeTest, AStopAfterTheCardWasChargedUndoesItAndTheRetryConfirmsOnlyItsOwn)
{
    const QString desfeitas = QStringLiteral("As operações TEF já realizadas foram canceladas.");
    TEmissorNFCe emissor;
    bool comEmissor = true;
    // The lambda reads comEmissor at each call, so a case can take the emitter away and return it
    // without registering again. The return type is written out because one branch is a pointer
    // and the other nullptr.
    EmissorNFe::Registrar([&](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) -> IEmissorNFe * {
        return comEmissor ? &emissor : nullptr;
    });
    std::unique_ptr<TCommitRecusado> recusa;
    struct Caso {
        const char *nome;
        const char *estacao;             // "NFCe", "SAT" or none
        // parar sets up the cause of the stop before the window is opened; retomar removes it
        // between the two F6 presses, so that the retry can succeed.
        std::function<void()> parar, retomar;
        bool recusarCommit;              // the server refuses the commit after the dialog
        QStringList mensagens;           // of the stop, in order
    };
    const auto semTrigger = [this] { ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_venda")); };
    // Most stops must undo the charge and say so, in a message of their own or, for the error on
    // the way, at the end of the same one. The CF-e without its key is the exception and has no
    // such notice, because the device may have issued it and the payment has to stay.
    const Caso casos[] = {
        {"no emitter", "NFCe", [&] { comEmissor = false; }, [&] { comEmissor = true; }, false,
         {QStringLiteral("Emissor de NFC-e não configurado."), desfeitas}},
        {"PreFinalizar refused", "", [this] {
             ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_venda BEFORE INSERT ON vendas FOR EACH ROW"
                                   " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'venda recusada'; END//\nDELIMITER ;\n"));
         }, semTrigger, false, {QStringLiteral("venda recusada"), desfeitas}},
        {"its commit refused", "", [] {}, [&] { recusa->Encerrar(); }, true,
         {QStringLiteral("Não foi possível confirmar a venda no banco de dados."), desfeitas}},
        {"CF-e refused by the device", "SAT", [this] { sat->vendas = {{false, true, 6010, QStringLiteral("Código de ativação inválido")}}; },
         [] {}, false, {QStringLiteral("Erro ao Emitir CFe\r6010 - Código de ativação inválido"), desfeitas}},
        {"CF-e without its key", "SAT", [this] { sat->vendas = {{true, false}}; }, [] {}, false,
         {QStringLiteral("Erro ao Emitir CFe\rDados do CFe inválido.")}},
        {"an error on the way", "SAT", [] { InstanciaSat.reset(); }, [this] { InstanciaSat = sat; }, false,
         {QStringLiteral("Equipamento SAT não configurado.\r") + desfeitas}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(db.runSql("DELETE FROM configuracoes WHERE grupo = 'NFCE';"));
        if (QLatin1String(c.estacao) == QLatin1String("NFCe")) config("NFCe", "ativado", "True");
        ASSERT_TRUE(db.conexao().Commit());
        // A new card client for each case, so its numbers start again at 000001 and its diary
        // holds this case alone.
        auto tef = comCartao();
        sat->vendas.clear();
        c.parar();
        TScriptedUser u;
        TfrmVendaBalcao *w = vender(QLatin1String(c.estacao) == QLatin1String("SAT") ? 1 : 0, u);
        ASSERT_NE(w, nullptr);
        for (const QString &m : c.mensagens) u.expectMessage(m);
        pagarNoCartao([&] {
            // Installed only after the dialog has closed with OK: the card is already charged by
            // then, and the next commit, that of the saved sale, is the one refused.
            if (c.recusarCommit) recusa = std::make_unique<TCommitRecusado>(db.conexao());
        });
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        // A CF-e authorised without its key is an unknown outcome, not a stop: the card is kept and
        // F6 asks the device, then confirms that charge.
        const bool desconhecido = !c.mensagens.contains(desfeitas) && !c.mensagens.value(0).endsWith(desfeitas);
        EXPECT_EQ(tef->diario, desconhecido ? QStringList{QStringLiteral("cobranca 000001")}
                                            : (QStringList{QStringLiteral("cobranca 000001"), QStringLiteral("desfeita 000001")}));
        ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
        c.retomar();

        TScriptedUser depois;
        // A sale whose card was undone needs the question and a new card payment. For the unknown
        // outcome nothing is armed, since F6 has to finish with the charge it already has.
        if (!desconhecido) {
            depois.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
            pagarNoCartao();
        }
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(depois.allConsumed());
        // Over both presses each charge has exactly one ending: 000001 undone and 000002
        // confirmed, or, for the unknown outcome, 000001 confirmed and no second charge.
        EXPECT_EQ(tef->diario, desconhecido ? (QStringList{QStringLiteral("cobranca 000001"), QStringLiteral("confirmacao ttDebito 000001")})
                                            : (QStringList{QStringLiteral("cobranca 000001"), QStringLiteral("desfeita 000001"),
                                                           QStringLiteral("cobranca 000002"), QStringLiteral("confirmacao ttDebito 000002")}));
        db.conexao().Rollback();
        // All statuses other than cancelled are joined into one text, so a single F-state letter
        // proves that the two attempts left one finished sale and no open one beside it.
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(status) FROM vendas WHERE status <> 'C'"), VendaStatus::letra(TStatusVenda::svFinalizada));
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
        // Empties the sales tables and the CF-e marks, so that the status check of the next case
        // sees only its own sale.
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas; DELETE FROM itens; DELETE FROM movimentacao;"
                              " DELETE FROM itens_vendas; DELETE FROM vendas; DELETE FROM vendas_cfe;"));
    }
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}
