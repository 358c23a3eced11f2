// The paper of a sale on the stand-in receipt printer: receipt, tickets, promissory note, vouchers.
#include "StandinClient.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/Connection.h"
#include "core/Globais.h"
#include "core/StringUtils.h"
#include "printers/MiniImpressora.h"
#include "printers/SpoolerProvider.h"
#include "sale/FrmReimprimir.h"
#include "sale/PessoaDto.h"
#include "sale/ReciboVenda.h"
#include "sale/Venda.h"
#include "sale/VendaDto.h"
#include "support/ScriptedUser.h"
#include "support/TEFRoteirizado.h"
#include "support/TestEnv.h"
#include "tef/TEF.h"

#include <QApplication>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

QString standinProgram()
{
    return TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin");
}

// Each test builds a sale in memory, prints it through TReciboVenda to a separate printer process
// and compares the text lines read back from it. SetUp fills the globals the printing reads
// (clock, configuration, company, station) and TearDown undoes them, so no test sees another's
// settings.
class ReciboVendaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        // Dropping the configuration singleton discards printer settings left by earlier tests. It
        // has to come before the mini() calls below, which set up the new instance.
        TConfigIni::DeleteInstance();
        printer = std::make_unique<TStandinPrinterProcess>(standinProgram(), QStringLiteral("epson"));
        ASSERT_TRUE(printer->started()) << printer->erro().toStdString();
        mini().SetFabricante(impEpsonPOS);
        // The port is known only from the started process, which is why the printer is created and
        // checked first.
        mini().SetPorta(printer->porta());
        mini().SetMensagem(QString());
        DadosEmpresa = TEmpresa();
        // The accents and the ampersand are deliberate: the layout test checks how they come out
        // on paper.
        DadosEmpresa.RazaoSocial = QStringLiteral("Padaria São João & Cia");
        DadosEmpresa.CNPJ = QStringLiteral("12.345.678/0001-90");
        DadosEmpresa.Tel = QStringLiteral("(11) 3333-4444");
        DadosEmpresa.Cidade = QStringLiteral("Campinas");
        DadosEmpresa.UF = QStringLiteral("SP");
        TVendaEstacao e;
        e.IdCaixa = 3;
        e.IdOperador = QStringLiteral("5");
        e.NomeOperador = QStringLiteral("ANA");
        TVenda::SetEstacao(e);
        venda.NewVenda();
        // Nothing is committed in these tests, so the number, date and time are set by hand. They
        // print as 0000042 and 15/12/2026 09:30:05.
        v().IdVenda = 42;
        v().DtVenda = QDate(2026, 12, 15);
        v().HrVenda = QTime(9, 30, 5);
        // PerguntarReimprimir is a replaceable static. The original is kept both to restore it in
        // TearDown and because responderDialogo still opens the real dialog through it.
        perguntaOriginal = TReciboVenda::PerguntarReimprimir;
    }
    void TearDown() override
    {
        // The replacement set by responderDialogo captures this fixture, so it must not stay
        // installed after the test ends.
        TReciboVenda::PerguntarReimprimir = perguntaOriginal;
        printer.reset();
        TConfigIni::DeleteInstance();
        TVenda::SetEstacao(TVendaEstacao());
        DadosEmpresa = TEmpresa();
        Clock::install(nullptr);
    }
    // Fetched from the singleton on every call rather than kept as a reference, since SetUp and
    // TearDown delete the instance.
    TMiniImpressora &mini() { return TConfigIni::GetInstance().MiniImpressora(); }
    TVendaDto &v() { return *venda.GetDados(); }
    void item(qint64 produto, const QString &nome, const char *qtde, const char *valUn)
    {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = produto;
        i->Nome = nome;
        i->Qtde = C(qtde);
        i->ValUn = C(valUn);
        i->Tipo = QStringLiteral("P");
        venda.AddItem(std::move(i));
    }
    // Builds a payment line without adding it to the sale. The type code is simply the number of
    // the TTipoNFCe value, as no payment table is consulted here.
    std::shared_ptr<TFormaPgtoDto> linha(const QString &descricao, const char *valor, TTipoNFCe tipo,
                                         TTipoFormaPgto forma = TTipoFormaPgto::Entrada)
    {
        auto l = std::make_shared<TFormaPgtoDto>();
        l->CodTipoPg = QString::number(int(tipo));
        l->Descricao = descricao;
        l->Valor = C(valor);
        l->SetTipoNFCe(tipo);
        l->Tipo = forma;
        return l;
    }
    // The printed text since the last call, trailing blanks of each line and the job's feed
    // lines and cut marks dropped.
    QStringList impresso()
    {
        printer->sync();
        const QStringList l = printer->textLines();
        QStringList r;
        // textLines returns everything printed since the process started, so the lines already
        // handed out by earlier calls are skipped.
        for (QString s : l.mid(lidas)) {
            while (s.endsWith(QLatin1Char(' '))) s.chop(1);
            r << s;
        }
        // The mark is set from the untrimmed count. If 30 lines arrived and the last 4 are feeds
        // and a cut mark, 26 are returned but lidas becomes 30, so the dropped ones do not show up
        // in the next call. A cut mark is recognised as a full row of 48 dashes.
        lidas = int(l.size());
        while (!r.isEmpty() && (r.last().isEmpty() || r.last() == QString(48, QLatin1Char('-')))) r.removeLast();
        return r;
    }
    // Finds the first line that starts with the given text, ignoring leading blanks, or gives -1.
    // Callers that index with the result directly rely on the line being there.
    static int indice(const QStringList &l, const QString &comeco)
    {
        for (int i = 0; i < l.size(); ++i)
            if (l[i].trimmed().startsWith(comeco)) return i;
        return -1;
    }
    // Answers the retry dialog through its buttons once it is shown; `antes` runs first.
    void responderDialogo(QList<bool> respostas, std::function<void()> antes = {})
    {
        // The lambda is mutable because it uses up its own copy of the answers, one for each time
        // the dialog is asked for. An unexpected question fails the test and is answered "Não", so
        // a retry loop ends instead of running forever.
        TReciboVenda::PerguntarReimprimir = [this, respostas, antes]() mutable {
            EXPECT_FALSE(respostas.isEmpty()) << "retry dialog not expected";
            const bool sim = respostas.isEmpty() ? false : respostas.takeFirst();
            ++perguntas;
            if (antes) antes();
            // The click is queued before the dialog opens, because perguntaOriginal blocks in the
            // modal dialog until a button is pressed. The dialog's own event loop then runs the
            // timer and finds it as the active modal widget.
            QTimer::singleShot(0, [sim] {
                auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Impressão TEF"));
                auto *btnSim = dlg->findChild<QPushButton *>(QStringLiteral("btnSim"));
                // "Sim" must be the button that Enter would press, whichever answer the test goes
                // on to click.
                EXPECT_TRUE(btnSim->hasFocus() || btnSim->isDefault());
                QTest::mouseClick(dlg->findChild<QPushButton *>(sim ? QStringLiteral("btnSim") : QStringLiteral("btnNao")),
                                  Qt::LeftButton);
            });
            return perguntaOriginal();
        };
    }

    TTestHome home;
    // Set to 10:00:00 while the sale carries 09:30:05, so a printed time shows whether it came
    // from the clock or from the sale. The spooler wait is measured on it too.
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0))};
    TScriptedUser user;
    TConexao semBanco;   // the receipts never reach the database
    // Declaration order matters here: venda takes the address of semBanco and recibo is built on
    // venda, so each must be constructed before, and destroyed after, the one that uses it.
    TVenda venda{&semBanco, TModoVenda::VendaBalcao};
    TReciboVenda recibo{venda};
    std::unique_ptr<TStandinPrinterProcess> printer;
    std::function<bool()> perguntaOriginal;
    // Count of raw printer lines already consumed by impresso.
    int lidas = 0;
    // Counts how often the retry dialog was asked for. Tests that loop over cases set it back to 0
    // themselves.
    int perguntas = 0;
};

TEST_F(ReciboVendaTest, ReceiptLayoutColumnsWrappingAndTotals)
{
    // 1.5 x 3.999 is 5.9985, which must print as a subtotal of 6,00. The unit price keeps its
    // third decimal while the other columns show two.
    item(7, QStringLiteral("PÃO FRANCÊS"), "1.5", "3.999");
    v().Cliente->ForceId(9);
    // The label takes 10 of the 48 columns and leaves 38 for the name, so these 100 characters
    // must break into 38, 38 and 24.
    v().Cliente->Razaosocial = QString(38, 'A') + QString(38, 'B') + QString(24, 'C');
    v().Cliente->Cpfcnpj = QStringLiteral("123.456.789-09");
    v().Cliente->Cel = QStringLiteral("(11) 99999-0000");
    v().Cliente->Logradouro = QStringLiteral("Rua das Flores");
    v().Cliente->Numero = QStringLiteral("10");
    v().Cliente->Bairro = QStringLiteral("Centro");
    v().Cliente->Cidade = QStringLiteral("Campinas");
    v().Cliente->Uf = QStringLiteral("SP");
    v().Cliente->Cep = QStringLiteral("13000-000");
    venda.SetPagamento([&] {
        auto l = std::make_shared<TListaFormaPgto>();
        l->Add(linha(QStringLiteral("DINHEIRO"), "6", TTipoNFCe::Dinheiro));
        return l;
    }());
    // Two characters more than the paper is wide, to force the footer message onto a second line.
    mini().SetMensagem(QString(50, 'M'));
    recibo.Imprimir();
    const QStringList l = impresso();

    const int cab = indice(l, "ITEM PRODUTO");
    ASSERT_GE(cab, 0) << l.join("\n").toStdString();
    const QString colunas = QStringLiteral("        QTDE   VAL.UN    ACRE.   DESC.  SUBTOTAL");
    EXPECT_EQ(l[cab + 1], colunas);
    EXPECT_EQ(l[cab + 2], QString(48, '='));
    EXPECT_EQ(l[cab + 3], QStringLiteral("0001 7-PÃO FRANCÊS"));
    const QString valores = l[cab + 4];
    EXPECT_EQ(valores, QStringLiteral("       1,50     3,999     0,00    0,00      6,00"));
    // Each value ends under its heading (the quantity one column left of QTDE's end).
    struct Fim { const char *valor; int coluna; const char *titulo; };
    for (const Fim &f : {Fim{"1,50", 11, "QTDE"}, Fim{"3,999", 21, "VAL.UN"}, Fim{"0,00", 30, "ACRE."},
                         Fim{"0,00", 38, "DESC."}, Fim{"6,00", 48, "SUBTOTAL"}}) {
        // coluna is the column where a value ends, counted from 1. For 3,999 ending at 21, the
        // five characters from index 16 are compared.
        EXPECT_EQ(valores.mid(f.coluna - int(strlen(f.valor)), int(strlen(f.valor))), QString::fromUtf8(f.valor)) << f.coluna;
        const int fimTitulo = int(colunas.indexOf(QString::fromLatin1(f.titulo))) + int(strlen(f.titulo));
        EXPECT_EQ(fimTitulo, f.coluna + (QString::fromLatin1(f.titulo) == "QTDE" ? 1 : 0)) << f.titulo;
    }

    const int cli = indice(l, "CLIENTE:");
    ASSERT_GE(cli, 0);
    EXPECT_EQ(l[cli], "CLIENTE:  " + QString(38, 'A'));
    EXPECT_EQ(l[cli + 1], QString(10, ' ') + QString(38, 'B'));
    EXPECT_EQ(l[cli + 2], QString(10, ' ') + QString(24, 'C'));
    EXPECT_EQ(l[cli + 3], QStringLiteral("CPF:      123.456.789-09"));
    EXPECT_EQ(l[cli + 4], QStringLiteral("FONES:    (11) 99999-0000"));
    const QString rua = QStringLiteral("RUA: Rua das Flores, 10, Centro, Campinas-SP CEP: 13000-000");
    // The address is cut by column, not by word: the first 48 characters end in "CEP" and the
    // remaining ": 13000-000" goes to an indented second line.
    EXPECT_EQ(l[cli + 5], rua.left(48));
    EXPECT_EQ(l[cli + 6], QString(10, ' ') + rua.mid(48));

    // In the company name the accents are folded and the ampersand becomes a blank, which with its
    // neighbours makes three spaces. The product name above keeps its accents.
    EXPECT_EQ(l[1], QStringLiteral("Padaria Sao Joao   Cia"));
    // 24 characters, 4 blanks and 20 characters fill the 48 columns, so the phone number ends at
    // the right edge. The sale line below does the same with 14, 15 and 19.
    EXPECT_EQ(l[2], QStringLiteral("CNPJ: 12.345.678/0001-90") + QString(4, ' ') + "FONE: (11) 3333-4444");
    EXPECT_EQ(l[indice(l, "venda:")], QStringLiteral("venda: 0000042") + QString(15, ' ') + "15/12/2026 09:30:05");
    EXPECT_GE(indice(l, "PEDIDO"), 0);
    EXPECT_EQ(l[indice(l, "=TOTAL:")], QString(24, ' ') + "=TOTAL:          R$ 6,00");
    EXPECT_EQ(l[indice(l, "DINHEIRO:")], QString(26, ' ') + "DINHEIRO:      R$ 6,00");
    EXPECT_EQ(l[indice(l, "TROCO:")], QString(24, ' ') + "TROCO:           R$ 0,00");
    EXPECT_EQ(l[indice(l, "Caixa:")], QStringLiteral("Caixa: 3"));
    EXPECT_EQ(l[indice(l, "Operador:")], QStringLiteral("Operador: 5 ANA"));
    EXPECT_EQ(l.mid(l.size() - 2), QStringList({QString(48, 'M'), QStringLiteral("MM")}));

    // The title and heading fonts reach the printer; plain lines carry no emphasis.
    struct Olhar { const char *texto; bool negrito; bool expandido; };
    for (const Olhar &o : {Olhar{"PEDIDO", true, true}, Olhar{"ITENS", true, false}, Olhar{"ITEM PRODUTO", false, false}}) {
        // Without this flag a text missing from the printer's events would pass unnoticed, because
        // the comparisons in the loop would never run.
        bool achou = false;
        for (const QJsonObject &e : printer->events(QStringLiteral("line"))) {
            if (e.value("text").toString().trimmed() != QString::fromLatin1(o.texto)) continue;
            achou = true;
            EXPECT_EQ(e.value("bold").toBool(), o.negrito) << o.texto;
            EXPECT_EQ(e.value("expanded").toBool(), o.expandido) << o.texto;
        }
        EXPECT_TRUE(achou) << o.texto;
    }
}

TEST_F(ReciboVendaTest, ChangeShownOnTheTenderedLineAndReprintIsIdentical)
{
    item(1, QStringLiteral("CAFE"), "1", "36.30");
    item(2, QStringLiteral("BOLO"), "1", "6");
    auto cartao = linha(QStringLiteral("CARTAO"), "0", TTipoNFCe::CartaoCredito);
    auto dinheiro = linha(QStringLiteral("DINHEIRO"), "50", TTipoNFCe::Dinheiro);
    auto lst = std::make_shared<TListaFormaPgto>();
    lst->Add(cartao);
    lst->Add(dinheiro);
    venda.SetPagamento(lst);
    // The items add up to 42.30 and 50 is tendered, which leaves 7.70.
    ASSERT_EQ(venda.GetTroco(), C("7.70"));
    // The test shares these two lines with the sale. The receipt shows the tendered 50,00, and
    // printing must not leave the amounts changed, or a second copy would differ from the first.
    const Currency antesDinheiro = dinheiro->Valor, antesCartao = cartao->Valor;

    recibo.Imprimir();
    const QStringList primeira = impresso();
    recibo.Imprimir();
    const QStringList segunda = impresso();
    EXPECT_EQ(primeira, segunda);
    EXPECT_EQ(dinheiro->Valor, antesDinheiro);
    EXPECT_EQ(cartao->Valor, antesCartao);
    EXPECT_EQ(primeira[indice(primeira, "DINHEIRO:")].trimmed(), QStringLiteral("DINHEIRO:     R$ 50,00"));
    EXPECT_EQ(indice(primeira, "CARTAO:"), -1);   // a line of 0 is not shown
    EXPECT_EQ(primeira[indice(primeira, "TROCO:")].trimmed(), QStringLiteral("TROCO:           R$ 7,70"));
    EXPECT_EQ(primeira[indice(primeira, "=TOTAL:")].trimmed(), QStringLiteral("=TOTAL:         R$ 42,30"));
}

TEST_F(ReciboVendaTest, PartialPaymentShowsRemainderAndNoAdvancePayments)
{
    item(1, QStringLiteral("CAFE"), "1", "100");
    auto a = std::make_unique<TPgtoAntecipado>();
    // The code in brackets is not printed: the receipt below shows just "DINHEIRO:" for this
    // advance.
    a->Forma = QStringLiteral("[01] DINHEIRO");
    a->Valor = C("10");
    v().LstPgtoParcial.Add(std::move(a));
    venda.PagamentoParcial = true;
    auto lst = std::make_shared<TListaFormaPgto>();
    lst->Add(linha(QStringLiteral("DINHEIRO"), "40", TTipoNFCe::Dinheiro));
    venda.SetPagamento(lst);
    recibo.Imprimir();
    QStringList l = impresso();
    EXPECT_GE(indice(l, "PAGAMENTO PARCIAL"), 0);
    EXPECT_EQ(indice(l, "ANTECIPADO EM"), -1);
    EXPECT_EQ(indice(l, "TROCO:"), -1);
    // The total comes from the sale itself, so the test fixes only that the 40 paid now is taken
    // off it, not how GetTotal treats the advance of 10.
    const Currency restante = v().GetTotal(true, true, true) - C("40");
    EXPECT_EQ(l[indice(l, "RESTANTE:")].trimmed(), "RESTANTE:   " + PadLeft(TReciboVenda::Moeda(restante), " ", 12));

    // The same sale is printed again with only this flag changed, so the advance line depends on
    // it alone.
    venda.PagamentoParcial = false;
    recibo.Imprimir();
    l = impresso();
    ASSERT_GE(indice(l, "ANTECIPADO EM"), 0);
    EXPECT_EQ(l[indice(l, "ANTECIPADO EM")].toStdString(), QString("ANTECIPADO EM " + QString(12, ' ') + "DINHEIRO:     R$ 10,00").toStdString());
}

TEST_F(ReciboVendaTest, OneTicketPerWholeUnit)
{
    // Only whole units give tickets: 2.7 yields two and the 0.5 of the next item yields none, so
    // two "VALE" lines are expected in total.
    item(5, QStringLiteral("REFRIGERANTE LATA 350ML GELADO"), "2.7", "5");
    item(6, QStringLiteral("SALGADO"), "0.5", "4");
    recibo.ImprimirPreVenda();
    const QStringList l = impresso();
    EXPECT_EQ(l.filter(QStringLiteral("VALE")).size(), 2) << l.join("\n").toStdString();
    const int i = indice(l, "5-REFRIGERANTE");
    ASSERT_GE(i, 0);
    // The product id and name break after 24 characters, in the middle of "350ML", and the rest
    // follows on the next line.
    EXPECT_EQ(l[i].trimmed(), QStringLiteral("5-REFRIGERANTE LATA 350M"));
    EXPECT_EQ(l[i + 1].trimmed(), QStringLiteral("L GELADO"));
    // The ticket carries the clock's time, not the 09:30:05 of the sale.
    EXPECT_GE(indice(l, "15/12/2026 10:00:00"), 0);
    EXPECT_EQ(indice(l, "6-SALGADO"), -1);
}

TEST_F(ReciboVendaTest, PromissoryNoteOfCashInstalmentsForARegisteredCustomer)
{
    item(1, QStringLiteral("TV"), "1", "300");
    auto parcela = [&](const char *valor, TTipoNFCe tipo, QDate venc) {
        auto l = linha(QStringLiteral("PARCELA"), valor, tipo, TTipoFormaPgto::Parcela);
        l->SetVencimento(venc);
        // Added straight to the sale's own list, without SetPagamento, so the instalments stay
        // exactly as given here.
        venda.GetListaFormaPgto()->Add(l);
    };
    parcela("100", TTipoNFCe::Dinheiro, QDate(2027, 5, 10));
    parcela("100", TTipoNFCe::Dinheiro, QDate(2027, 6, 10));
    parcela("100", TTipoNFCe::CartaoCredito, QDate(2027, 7, 10));

    // No registered customer: no note.
    recibo.ImprimirPromissoria();
    EXPECT_TRUE(impresso().isEmpty());

    // The id is what makes the customer count as registered. Until it is set the same instalments
    // print nothing, as just checked.
    v().Cliente->ForceId(9);
    v().Cliente->Razaosocial = QStringLiteral("JOSE DA SILVA");
    v().Cliente->Cpfcnpj = QStringLiteral("123.456.789-09");
    recibo.ImprimirPromissoria();
    const QStringList l = impresso();
    // Both cash instalments go into one note: its value is 100 + 100 = 200 and its due date the
    // later of the two, 10 June. The card instalment is left out, or the note would show 300 and
    // July.
    EXPECT_EQ(l.filter(QStringLiteral("NOTA PROMISSORIA")).size(), 1) << l.join("\n").toStdString();
    const int n = indice(l, "N: ");
    ASSERT_GE(n, 0);
    // The number takes 10 columns and the due date 30, so 8 blanks push the date to the right edge
    // of the 48.
    EXPECT_EQ(l[n], QStringLiteral("N: 0000042") + QString(48 - 10 - 30, ' ') + QStringLiteral("VENCIMENTO 10 de Junho de 2027"));
    EXPECT_EQ(l[n + 1], QString(48 - 12, ' ') + QStringLiteral("VALOR 200,00"));
    // The body is wrapped over several lines, so they are joined without a separator to let a
    // phrase that straddles a break still match.
    const QString corpo = l.mid(n + 3, 6).join(QString());
    EXPECT_TRUE(corpo.startsWith(QStringLiteral("A(os) ") + ValorPorExtenso(10, false) + " de Junho de ")) << corpo.toStdString();
    EXPECT_TRUE(corpo.contains(ValorPorExtenso(200, true))) << corpo.toStdString();
    EXPECT_GE(indice(l, "EMITENTE:   JOSE DA SILVA"), 0);
    // The place of signature is dated from the manual clock.
    EXPECT_GE(indice(l, "15 de Dezembro de 2026 ________________________"), 0);
    EXPECT_GE(indice(l, "assinatura do emitente"), 0);
}

TEST_F(ReciboVendaTest, RefusedPrinterShowsTheErrorAndLeavesTheSale)
{
    item(1, QStringLiteral("CAFE"), "1", "10");
    auto dinheiro = linha(QStringLiteral("DINHEIRO"), "20", TTipoNFCe::Dinheiro);
    auto lst = std::make_shared<TListaFormaPgto>();
    lst->Add(dinheiro);
    venda.SetPagamento(lst);
    v().Cliente->ForceId(9);
    // The promissory note needs a registered customer and a cash instalment, otherwise that case
    // would print nothing and never reach the printer. It is added after SetPagamento, and the
    // change is still expected to be 10 at the end.
    auto parcela = linha(QStringLiteral("PARCELA"), "5", TTipoNFCe::Dinheiro, TTipoFormaPgto::Parcela);
    parcela->SetVencimento(QDate(2027, 1, 10));
    lst->Add(parcela);
    // Nothing is expected to listen on this port, so the connection is refused and each operation
    // runs into a print error.
    mini().SetPorta(QStringLiteral("TCP:127.0.0.1:1"));
    struct Caso { const char *nome; std::function<void()> op; const char *msg; };
    const std::vector<Caso> casos = {
        {"recibo", [&] { recibo.Imprimir(); }, "Erro ao imprimir venda, por favor verifique a impressora"},
        {"vales", [&] { recibo.ImprimirPreVenda(); }, "Erro ao imprimir venda, por favor verifique a impressora"},
        {"promissoria", [&] { recibo.ImprimirPromissoria(); }, "Erro ao imprimir promissoria, por favor verifique a impressora"},
    };
    for (const Caso &c : casos) {
        // The message must be scripted before the operation runs. Afterwards allConsumed proves
        // that it was shown, and EXPECT_NO_THROW that the error did not escape to the caller.
        user.expectMessage(QString::fromUtf8(c.msg));
        EXPECT_NO_THROW(c.op()) << c.nome;
        EXPECT_TRUE(user.allConsumed()) << c.nome;
        EXPECT_EQ(user.seen().last().caption, QStringLiteral("Venda")) << c.nome;
    }
    // Of the 20 tendered for a sale of 10, the line holds 10 as its value and 10 as change, and a
    // failed print must leave that split alone.
    EXPECT_EQ(dinheiro->Valor, C("10"));
    EXPECT_EQ(dinheiro->ValTroco, C("10"));
    EXPECT_EQ(venda.GetTroco(), C("10"));
    EXPECT_EQ(v().Itens.Count(), 1);
}

TEST_F(ReciboVendaTest, NoPrinterPrintsNothing)
{
    item(1, QStringLiteral("CAFE"), "2", "10");
    mini().SetFabricante(impNenhuma);
    auto tef = std::make_shared<TTEFRoteirizado>();
    tef->comprovantes["1"] = QStringList{"VIA CLIENTE"};
    recibo.SetTEF(tef);
    recibo.Imprimir();
    recibo.ImprimirPreVenda();
    // With no printer configured a voucher counts as printed, so the caller goes on. The empty
    // pedidos below shows that the card client was not even asked for its text.
    const TReturnBoolean r = recibo.ImprimirTEF("1");
    EXPECT_TRUE(r.Value);
    EXPECT_FALSE(r.HasError);
    EXPECT_TRUE(impresso().isEmpty());
    EXPECT_TRUE(tef->pedidos.isEmpty());
}

TEST_F(ReciboVendaTest, VouchersInOrderAndTheRetryDialog)
{
    auto tef = std::make_shared<TTEFRoteirizado>();
    // The blank line in the middle must not end the voucher: the shop's copy after it still has to
    // print.
    tef->comprovantes["1"] = QStringList{"VIA CLIENTE 1", "", "VIA LOJA 1"};
    tef->comprovantes["2"] = QStringList{"VIA CLIENTE 2"};
    recibo.SetTEF(tef);
    TReturnBoolean r = recibo.ImprimirTEF("1");
    EXPECT_TRUE(r.Value && !r.HasError);
    r = recibo.ImprimirTEF("2");
    EXPECT_TRUE(r.Value && !r.HasError);
    EXPECT_EQ(impresso().filter(QStringLiteral("VIA")), QStringList({"VIA CLIENTE 1", "VIA LOJA 1", "VIA CLIENTE 2"}));

    // A voucher with no lines prints nothing and counts as printed.
    r = recibo.ImprimirTEF("9");
    EXPECT_TRUE(r.Value && !r.HasError);
    EXPECT_TRUE(impresso().isEmpty());

    // A failed print asks; "Não" goes on without the voucher, "Sim" has the caller print again.
    const QString porta = mini().Porta();
    struct Caso { bool sim; bool value; };
    // Value tells the caller whether it may go on, HasError whether the print failed. "Não" gives
    // true with an error and "Sim" gives false with an error, so looking at HasError alone cannot
    // tell the two apart.
    for (const Caso &c : {Caso{false, true}, Caso{true, false}}) {
        mini().SetPorta(QStringLiteral("TCP:127.0.0.1:1"));
        user.expectMessage(QStringLiteral("Erro de Conexão com a Impressora."));
        perguntas = 0;
        responderDialogo({c.sim});
        r = recibo.ImprimirTEF("1");
        EXPECT_EQ(r.Value, c.value) << c.sim;
        EXPECT_TRUE(r.HasError) << c.sim;
        EXPECT_EQ(perguntas, 1);
        EXPECT_EQ(user.seen().last().caption, QStringLiteral("TEF"));
    }
    // The working port is put back before reading the printer, and the empty result shows that
    // neither failed attempt left any text.
    mini().SetPorta(porta);
    EXPECT_TRUE(impresso().isEmpty());
}

TEST_F(ReciboVendaTest, ReprintAndCancelLoops)
{
    auto tef = std::make_shared<TTEFRoteirizado>();
    tef->comprovantes[""] = QStringList{"COMPROVANTE ADM"};
    recibo.SetTEF(tef);
    const QString porta = mini().Porta();
    const QString recusada = QStringLiteral("TCP:127.0.0.1:1");

    struct Caso {
        const char *nome;
        bool cancelar;
        bool operacaoOk;
        // Each failure shows one connection message and asks one question, so falhas equals the
        // number of answers in every case.
        int falhas;             // failed prints before the port comes back
        QList<bool> respostas;  // answers to the retry dialog
        int impressos;
        // Expected value of the client's finalizaTransacao counter. It is 1 only for a
        // cancellation whose first print failed, whichever answer is given, and stays 0 for
        // reprints and for cancellations that print at once or are refused.
        int finaliza;
    };
    const std::vector<Caso> casos = {
        {"reimpressao direta", false, true, 0, {}, 1, 0},
        {"reimpressao recusada pelo cliente", false, false, 0, {}, 0, 0},
        {"reimpressao: falha, Sim, imprime", false, true, 1, {true}, 1, 0},
        {"reimpressao: falha, Sim, falha, Não", false, true, 2, {true, false}, 0, 0},
        {"cancelamento direto", true, true, 0, {}, 1, 0},
        {"cancelamento: falha, Sim, imprime", true, true, 1, {true}, 1, 1},
        {"cancelamento: falha, Não", true, true, 1, {false}, 0, 1},
        {"cancelamento recusado", true, false, 0, {}, 0, 0},
    };
    for (const Caso &c : casos) {
        // One scripted client serves all cases, so its counter and both outcomes are set again
        // each time.
        tef->finalizaTransacao = 0;
        tef->reimpressaoOk = tef->cancelamentoOk = c.operacaoOk;
        int falhas = c.falhas;
        mini().SetPorta(falhas > 0 ? recusada : porta);
        for (int i = 0; i < c.falhas; ++i) user.expectMessage(QStringLiteral("Erro de Conexão com a Impressora."));
        perguntas = 0;
        responderDialogo(c.respostas, [&] {
            // Runs before each answer is clicked. With 2 failures the first question leaves the
            // port refused, so the retry fails as well. The second restores it, but that case
            // answers "Não" and still prints nothing.
            if (--falhas <= 0) mini().SetPorta(porta);
        });
        if (c.cancelar) recibo.CancelarTEF();
        else recibo.ReimprimirTEF();
        EXPECT_EQ(perguntas, c.respostas.size()) << c.nome;
        // Calling impresso in every case also moves the read mark on, so a voucher is not counted
        // again in the next one.
        EXPECT_EQ(impresso().filter(QStringLiteral("COMPROVANTE ADM")).size(), c.impressos) << c.nome;
        EXPECT_EQ(tef->finalizaTransacao, c.finaliza) << c.nome;
        EXPECT_TRUE(user.allConsumed()) << c.nome;
        mini().SetPorta(porta);
    }
}

// A spooler printer cannot tell whether the paper came out: after the wait (on the test's clock)
// the operator says so.
class TSpoolerPdf : public ISpoolerProvider {
public:
    // Must be set before a print starts, since criar reads it for each new printer.
    QString arquivo;
    QStringList impressoras() override { return {QStringLiteral("Recibo")}; }
    QString padrao() override { return QStringLiteral("Recibo"); }
    // Gives the caller a fresh printer that it owns, whatever name is asked for. All jobs write to
    // the same PDF path.
    std::unique_ptr<QPrinter> criar(const QString &) override
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(arquivo);
        return p;
    }
};

TEST_F(ReciboVendaTest, SpoolerVoucherWaitsAndAsks)
{
    TSpoolerPdf spooler;
    spooler.arquivo = home.file("tef.pdf");
    SpoolerProvider::install(&spooler);
    mini().SetFabricante(impSpooler);
    mini().SetImpressora(QStringLiteral("Recibo"));
    auto tef = std::make_shared<TTEFRoteirizado>();
    tef->comprovantes["1"] = QStringList{"VIA CLIENTE"};
    recibo.SetTEF(tef);
    struct Caso { int resposta; bool value; bool hasError; int perguntas; };
    // "Yes" ends as a clean success without the retry dialog. "No" is treated like a failed print:
    // the dialog opens once, and its "Não" lets the caller go on with the error reported.
    for (const Caso &c : {Caso{IUserInteraction::IdYes, true, false, 0}, Caso{IUserInteraction::IdNo, true, true, 1}}) {
        perguntas = 0;
        // The answer is supplied in both cases but used only in the second. In the first,
        // perguntas staying at 0 shows that the dialog was never requested.
        responderDialogo({false});
        user.expectMessage(QStringLiteral("Impressão ocorreu normalmente?"), c.resposta);
        const qint64 inicio = clock.elapsedMs();
        const TReturnBoolean r = recibo.ImprimirTEF("1");
        // At least three seconds must pass on the manual clock between the start of printing and
        // the return.
        EXPECT_GE(clock.elapsedMs() - inicio, 3000);
        EXPECT_EQ(r.Value, c.value) << c.resposta;
        EXPECT_EQ(r.HasError, c.hasError) << c.resposta;
        EXPECT_EQ(perguntas, c.perguntas) << c.resposta;
        EXPECT_EQ(user.seen().last().caption, QStringLiteral("TEF"));
    }
    EXPECT_TRUE(QFile::exists(spooler.arquivo));
    // The provider is a local of this test, so its pointer must be withdrawn before it is
    // destroyed.
    SpoolerProvider::install(nullptr);
}

TEST(ReciboVendaFormatos, BrazilianFormatsWhateverTheLocale)
{
    struct Caso { const char *valor; const char *fixo; const char *numero; const char *moeda; };
    // The three formats differ in grouping and currency sign: Fixo has neither, Numero groups
    // thousands, Moeda also puts R$ in front, with the minus before it. 999.995 rounds up to 1000,
    // which then gains a thousands separator.
    const std::vector<Caso> casos = {
        {"1234.5", "1234,50", "1.234,50", "R$ 1.234,50"},
        {"0", "0,00", "0,00", "R$ 0,00"},
        {"-1234567.891", "-1234567,89", "-1.234.567,89", "-R$ 1.234.567,89"},
        {"999.995", "1000,00", "1.000,00", "R$ 1.000,00"},
    };
    // A default-constructed QLocale takes the current default, so this must be read before the
    // next line replaces it.
    const QLocale antes;
    // US English swaps the roles of comma and point, so a formatter that followed the default
    // locale would give 1,234.50 and fail.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Caso &c : casos) {
        const Currency v = Currency::parse(QString::fromLatin1(c.valor));
        EXPECT_EQ(TReciboVenda::Fixo(v, 2), QString::fromLatin1(c.fixo)) << c.valor;
        EXPECT_EQ(TReciboVenda::Numero(v), QString::fromLatin1(c.numero)) << c.valor;
        EXPECT_EQ(TReciboVenda::Moeda(v), QString::fromLatin1(c.moeda)) << c.valor;
    }
    QLocale::setDefault(antes);
}

} // namespace
