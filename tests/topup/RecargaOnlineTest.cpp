/*
 * Exercises the recharge client end to end: requests are built from objects tied to a database
 * connection, sent through curl to a test provider, and the replies come back as typed results.
 * The first test checks the text conversions alone; the fixture-based ones mostly call iniciar to
 * start the provider, make calls through rv or a sale object, then read corpos to compare the
 * bodies that arrived. Purchase numbers come from a counter kept in the configuracoes table, so
 * the order of calls decides which numbers the bodies carry. Messages meant for the user are
 * queued on the scripted user before the call that raises them.
 */
#include "TopupFixture.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/InstallSettings.h"
#include "core/SettingsCipher.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "topup/ConfigRecarga.h"
#include "topup/RecargaOnline.h"
#include "topup/RecargaUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {
// The credential part shared by most request bodies. Values are percent-encoded so that a
// separator inside one cannot split the field: in the shop name, %26 stands for an ampersand and
// %3D for an equals sign.
const char *kCabecalhoCodificado = "loja_primaria=Loja%26Um%3D2&nome_primario=Primario%20Teste&senha_primaria=s3nh%40%2B%25&versao=3.95";
}

TEST(TopupConversions, WireValuesBothWays)
{
    struct Caso { const char *texto; QDateTime esperado; };
    // A date without a time reads as midnight, and the compact and dashed forms of 14 December
    // 2015 give the same moment.
    const Caso datas[] = {
        {"20151214", QDateTime(QDate(2015, 12, 14), QTime(0, 0))},
        {"2015-12-14 10:20:30", QDateTime(QDate(2015, 12, 14), QTime(10, 20, 30))},
        {"2015-12-14", QDateTime(QDate(2015, 12, 14), QTime(0, 0))},
    };
    for (const Caso &c : datas) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(RecargaUtil::StringToTDateTime(QString::fromLatin1(c.texto)), c.esperado);
    }
    // Day-first text with slashes is refused with an exception, not turned into an empty or
    // guessed date.
    EXPECT_THROW(RecargaUtil::StringToTDateTime("14/12/2015"), EMavoError);
    // Midnight is written as the date alone, and any other time is appended after a space. A
    // moment at exactly 00:00 therefore looks the same on the wire as a plain date.
    EXPECT_EQ(RecargaUtil::TDateTimeToString(QDateTime(QDate(2015, 12, 14), QTime(0, 0))).toStdString(), "20151214");
    EXPECT_EQ(RecargaUtil::TDateTimeToString(QDateTime(QDate(2015, 12, 14), QTime(9, 5, 7))).toStdString(), "20151214 09:05:07");
    // Trailing zeros are dropped, along with the point when nothing is left after it: 10.00
    // becomes 10 and 12.50 becomes 12.5. Expected bodies further down depend on this form.
    EXPECT_EQ(RecargaUtil::CurrencyToString(Currency::parse("10.00")).toStdString(), "10");
    EXPECT_EQ(RecargaUtil::CurrencyToString(Currency::parse("3.95")).toStdString(), "3.95");
    EXPECT_EQ(RecargaUtil::CurrencyToString(Currency::parse("12.50")).toStdString(), "12.5");
    // The comma is a thousands separator and the point is the decimal mark, so 1,234.50 is one
    // thousand two hundred and thirty-four and a half.
    EXPECT_EQ(RecargaUtil::StringToCurrency("1,234.50"), Currency::parse("1234.50"));
    EXPECT_THROW(RecargaUtil::StringToCurrency("doze"), EMavoError);
    EXPECT_EQ(RecargaUtil::StringToTModeloRecarga("PIN"), TModeloRecarga::mrPIN);
    // The match is case-sensitive, and unknown text falls back to mrNenhum where the date and
    // currency conversions throw.
    EXPECT_EQ(RecargaUtil::StringToTModeloRecarga("pin"), TModeloRecarga::mrNenhum);
    EXPECT_EQ(RecargaUtil::PadLeft("7", 3, '0').toStdString(), "007");
    // Padding does not cut: four characters asked to fill a width of three come back whole.
    EXPECT_EQ(RecargaUtil::PadRight("abcd", 3, ' ').toStdString(), "abcd");
}

TEST_F(TopupTest, CatalogueIsReadByPositionWithEachModelsLists)
{
    iniciar();
    TRVConsultaProdutos pedido(db.conexao());
    auto r = rv.ObterProdutos(pedido);
    // The typed pointer is taken out of r, which keeps the object, so r must outlive p and the
    // references made from it below.
    auto *p = como<TRVRetornoProdutos>(r);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Operadoras.size(), 2u);
    const TRVOperadora &vivo = *p->Operadoras[0];
    EXPECT_EQ(vivo.Nome.toStdString(), "VIVO");
    EXPECT_EQ(vivo.Estados.join(',').toStdString(), "CE,SP");
    EXPECT_EQ(vivo.UltimaAtualizacao, QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    ASSERT_EQ(vivo.Produtos.size(), 3u);
    struct Caso { const char *codigo; TModeloRecarga modelo; const char *pins, *ddds; bool variavel; const char *venda; };
    // The model goes together with the lists a product carries: mrAmbos has both states and area
    // codes, mrOnline only area codes, mrNenhum neither. Rows stand in the order of the reply
    // because the loop pairs them with products by index.
    const Caso casos[] = {
        {"101", TModeloRecarga::mrAmbos, "CE,SP", "85,11", false, "15.50"},
        {"102", TModeloRecarga::mrOnline, "", "85", true, "0"},
        {"103", TModeloRecarga::mrNenhum, "", "", false, "10"},
    };
    for (size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(casos[i].codigo);
        const TRVProduto &pr = *vivo.Produtos[i];
        EXPECT_EQ(pr.Codigo.toStdString(), casos[i].codigo);
        EXPECT_EQ(pr.ModeloRecarga, casos[i].modelo);
        EXPECT_EQ(pr.EstadosProdutoPIN.join(',').toStdString(), casos[i].pins);
        EXPECT_EQ(pr.DDDsProdutoOnline.join(',').toStdString(), casos[i].ddds);
        EXPECT_EQ(pr.PrecoVariavel, casos[i].variavel);
        EXPECT_EQ(pr.PrecoVenda, Currency::parse(casos[i].venda));
    }
    // The variable-price product has a sale price of 0 in the table above, but its upper bound is
    // still read.
    EXPECT_EQ(vivo.Produtos[1]->ValorMaximo, Currency(100));
    const TRVOperadora &claro = *p->Operadoras[1];
    // The operator has no states of its own while its product does, so the two lists must be read
    // independently.
    EXPECT_TRUE(claro.Estados.isEmpty());
    EXPECT_EQ(claro.Produtos[0]->EstadosProdutoPIN.join(',').toStdString(), "CE");
    EXPECT_TRUE(claro.Produtos[0]->DDDsProdutoOnline.isEmpty());
    // The head: code, then the credentials as stored (deciphered, percent-encoded), then the version.
    ASSERT_EQ(corpos().size(), 1);
    EXPECT_EQ(corpos()[0].toStdString(), std::string("codigo_transacao=1&") + kCabecalhoCodificado);
}

// curl gets the body, credentials and all, on its standard input: a wrapper in curl's place
// journals its command line, which holds no part of them, and the provider reads the same bodies.
TEST_F(TopupTest, TheCredentialsNeverGoOnCurlsCommandLine)
{
    iniciar();
    // The real curl is located first, because its full path is written into the wrapper script
    // that takes its place.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    ASSERT_FALSE(curl.isEmpty());
    const QString argumentos = home.file("argumentos.txt"), wrapper = home.file("curl-espiao");
    {
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script appends its arguments to the journal, one per line, then uses exec to become
        // the real curl with the same arguments. Standard input passes through untouched, so the
        // body still reaches the provider.
        f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + argumentos + "'\nexec '" + curl + "' \"$@\"\n").toUtf8());
        // Closing writes the buffered script out before it is made executable and run.
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    RecargaUtil::SetProgramaCurl(wrapper);
    TRVConsultaProdutos produtos(db.conexao());
    ASSERT_TRUE(como<TRVRetornoProdutos>(rv.ObterProdutos(produtos)));

    const QList<QByteArray> b = corpos();
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].toStdString(), std::string("codigo_transacao=1&") + kCabecalhoCodificado);
    QFile f(argumentos);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray linha = f.readAll();
    // Proves that the wrapper really ran and recorded an argument list. Without this, the absence
    // checks below would also pass on an empty journal.
    EXPECT_TRUE(linha.contains("--url\n")) << linha.toStdString();
    // Looks for the password in its encoded and plain forms, and for the field name, so a leak in
    // either spelling is caught.
    for (const QByteArray &segredo : {QByteArray("s3nh%40%2B%25"), kSenha.toUtf8(), QByteArray("senha_primaria")}) {
        SCOPED_TRACE(segredo.toStdString());
        EXPECT_FALSE(linha.contains(segredo)) << linha.toStdString();
    }
}

TEST_F(TopupTest, PinAndOnlineSalesFollowedToPendingThenConfirmedOrUndone)
{
    // The argument makes the status reply change on the second query, which is what the two
    // expected states further down rely on.
    iniciar({"--pendente-apos", "2"});
    // Seeds the counter with the last number used, 41, so that CalcIdCompra hands out 42.
    ASSERT_TRUE(db.runSql("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('REGARGA', 'IDULTIMACOMPRA', '41')"));
    TRVVendaPIN pin(db.conexao());
    pin.CalcIdCompra();
    EXPECT_EQ(pin.Compra, 42);
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracoes WHERE chave = 'IDULTIMACOMPRA'").toStdString(), "42");   // committed before sending
    pin.Produto = "201";
    pin.UFTerminal = "CE";
    pin.IdTerminal = "MAQ-01";
    // The spaces and the ampersand are deliberate: the body must carry them as %20%26%20, or the
    // name would break into two fields.
    pin.UsuarioLocal = "ANA & BETO";
    pin.BitBoleto = true;
    auto r = rv.VendaRecargaPIN(pin);
    auto *v = como<TRVRetornoVendaPIN>(r);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Codigo, 42);
    EXPECT_EQ(v->CodOnline, 9000000001LL);
    EXPECT_EQ(v->PIN.toStdString(), "1234-5678-9012");
    EXPECT_EQ(v->DataRV, QDateTime(QDate(2026, 12, 16), QTime(10, 15)));
    EXPECT_TRUE(v->Pago);

    TRVConsultaStatus st(db.conexao());
    st.Compra = 42;
    // Order matters here, since each turn of the loop sends a new query: the first answer is
    // Inexistente and the second Pendente for the same purchase.
    const TRVStatusTransacao esperados[] = {TRVStatusTransacao::Inexistente, TRVStatusTransacao::Pendente};
    for (TRVStatusTransacao e : esperados) {
        auto s = rv.ConsultaStatus(st);
        ASSERT_TRUE(como<TRVRetornoStatus>(s));
        EXPECT_EQ(como<TRVRetornoStatus>(s)->Status, e);
        EXPECT_EQ(como<TRVRetornoStatus>(s)->CodOnline, 9000000001LL);
    }
    TRVConsultaPendentes pend(db.conexao());
    pend.Data = QDateTime(QDate(2026, 12, 16), QTime(0, 0));
    auto lp = rv.ConsultaPendentes(pend);
    ASSERT_TRUE(como<TRVRetornoPendentes>(lp));
    ASSERT_EQ(como<TRVRetornoPendentes>(lp)->Pendentes.size(), 1u);
    EXPECT_EQ(como<TRVRetornoPendentes>(lp)->Pendentes[0]->Compra, 42);

    // The sale object closes its own purchase, sending its Compra with cod_retorno=0 to confirm.
    // CancelarVenda, used on the online sale below, sends 1 instead.
    auto fim = pin.Finalizar(TRVAcaoFinalizar::ConfirmarVenda);
    auto *res = dynamic_cast<TRVResultadoTransacao *>(fim.get());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Resultado, TRVStatusTransacao::Confirmada);
    EXPECT_EQ(res->CodigoCliente, 42);
    EXPECT_EQ(res->CodigoRV, 9000000001LL);   // kept whole beyond 32 bits

    TRVVendaOnline on(db.conexao());
    // Takes the next number after the PIN sale, 43, which the provider's reply reflects in the NSU
    // 500043.
    on.CalcIdCompra();
    on.Produto = "102";
    on.Valor = Currency::parse("25.50");
    on.DDD = "85";
    on.Fone = "999887766";
    on.IdTerminal = "MAQ-01";
    on.UsuarioLocal = "ANA";
    auto ro = rv.VendaRecargaOnline(on);
    ASSERT_TRUE(como<TRVRetornoVendaOnline>(ro));
    EXPECT_EQ(como<TRVRetornoVendaOnline>(ro)->NSU, 500043);
    EXPECT_EQ(como<TRVRetornoVendaOnline>(ro)->Face, Currency::parse("25.5"));
    auto desfeita = on.Finalizar(TRVAcaoFinalizar::CancelarVenda);
    ASSERT_TRUE(dynamic_cast<TRVResultadoTransacao *>(desfeita.get()));
    EXPECT_EQ(dynamic_cast<TRVResultadoTransacao *>(desfeita.get())->Resultado, TRVStatusTransacao::Desfeita);

    TRVConsultaLimiteCredito lim(db.conexao());
    auto l = rv.ConsultaLimiteCredito(lim);
    ASSERT_TRUE(como<TRVRetornoLimiteCredito>(l));
    EXPECT_EQ(como<TRVRetornoLimiteCredito>(l)->LimiteCredito, Currency(5000));
    EXPECT_EQ(como<TRVRetornoLimiteCredito>(l)->LimiteDisponivel, Currency::parse("4321.10"));

    const QList<QByteArray> b = corpos();
    // Eight exchanges in call order: PIN sale, two status queries, pending list, confirmation,
    // online sale, undoing and credit limit. The second status body, b[2], is not compared.
    ASSERT_EQ(b.size(), 8);
    const std::string cab = kCabecalhoCodificado;
    // The PIN sale joins its fields with a double ampersand except before bitBoleto, so the shared
    // credential text cannot be reused and is spelled out here.
    EXPECT_EQ(b[0].toStdString(), "codigo_transacao=3&&" + std::string("loja_primaria=Loja%26Um%3D2&&nome_primario=Primario%20Teste&&"
                                  "senha_primaria=s3nh%40%2B%25&&versao=3.95&&compra=42&&produto=201&&uf_terminal=CE&&"
                                  "id_terminal=MAQ-01&&usuario_local=ANA%20%26%20BETO&bitBoleto=1"));
    // A status query by purchase number ends with a trailing ampersand, unlike the query by
    // cod_online in a later test.
    EXPECT_EQ(b[1].toStdString(), "codigo_transacao=6&" + cab + "&compra=42&");
    EXPECT_EQ(b[3].toStdString(), "codigo_transacao=8&" + cab + "&dataConsulta=20261216");
    EXPECT_EQ(b[4].toStdString(), "codigo_transacao=7&" + cab + "&compra=42&cod_retorno=0");
    // The value set as 25.50 travels as 25.5, and bitBoleto is 0 because this sale did not set it.
    EXPECT_EQ(b[5].toStdString(), "codigo_transacao=5&" + cab + "&compra=43&produto=102&valor=25.5&ddd=85&fone=999887766&"
                                  "id_terminal=MAQ-01&usuario_local=ANA&bitBoleto=0");
    EXPECT_EQ(b[6].toStdString(), "codigo_transacao=7&" + cab + "&compra=43&cod_retorno=1");
    EXPECT_EQ(b[7].toStdString(), "codigo_transacao=9&" + cab);
}

TEST_F(TopupTest, ProviderRefusalsAndFailedExchangesGiveTheirResults)
{
    // The text expected when a case in the table has a null message, which here is the empty
    // reply.
    const QString tresLinhas = QStringLiteral("Erro ao comunicar com servidor:\r\nResposta inválida!\r\nVerifique sua conexão com a internet!");
    struct Caso { const char *nome; QStringList args; int codigo; const char *mensagem, *operadora; };
    // Codes 5 and 2 accompany the provider's own refusals, while 23 is the result when no usable
    // reply arrives. The tests below expect 23 again for a missing server, a missing curl and a
    // stalled provider.
    const Caso casos[] = {
        {"failure with the operator's text", {"--modo", "erro"}, 5, "Falha", "Operadora fora do ar"},
        {"failure without it", {"--modo", "erro-sem-operadora"}, 5, "Falha", ""},
        {"wrong credentials", {"--login", "OUTRA"}, 2, "Erro de autenticacao", ""},
        {"empty reply", {"--modo", "vazio"}, 23, nullptr, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Destroys the previous provider before the next is built. Assignment alone would
        // construct the new one first and leave both alive for a moment.
        standin.reset();
        standin = std::make_unique<TStandIn>(diario, c.args);
        ASSERT_TRUE(standin->pronto());
        TRVConsultaLimiteCredito lim(db.conexao());
        auto r = rv.ConsultaLimiteCredito(lim);
        auto *e = como<TRVRetornoErro>(r);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->CodigoTransacao, 0);
        EXPECT_EQ(e->Codigo, c.codigo);
        EXPECT_EQ(e->Mensagem.toStdString(), c.mensagem ? std::string(c.mensagem) : tresLinhas.toStdString());
        EXPECT_EQ(e->ErroOperadora.toStdString(), c.operadora);
    }

    // Not XML: the operation's own message and no result.
    iniciar({"--modo", "nao-xml"});
    // The expectation has to be queued before the call, because the message is raised while the
    // call is running.
    user->expectMessage(QStringLiteral("Erro: Resposta XML inconsistente"));
    TRVConsultaPendentes pend(db.conexao());
    pend.Data = QDateTime(QDate(2026, 12, 16), QTime(0, 0));
    EXPECT_EQ(rv.ConsultaPendentes(pend), nullptr);
    // The limit gives an empty error object instead.
    user->expectMessage(QStringLiteral("Erro: Resposta XML inconsistente"));
    TRVConsultaLimiteCredito lim(db.conexao());
    auto vazio = rv.ConsultaLimiteCredito(lim);
    ASSERT_TRUE(como<TRVRetornoErro>(vazio));
    // The code stays at 0 in this case, so a caller has to test the type of the result; the code
    // alone does not reveal the failure.
    EXPECT_EQ(como<TRVRetornoErro>(vazio)->Codigo, 0);
    EXPECT_TRUE(user->allConsumed());

    // Nobody listening (curl fails to connect), for the product list too: code 23.
    standin.reset();
    TRVConsultaProdutos prod(db.conexao());
    auto semServidor = rv.ObterProdutos(prod);
    ASSERT_TRUE(como<TRVRetornoErro>(semServidor));
    EXPECT_EQ(como<TRVRetornoErro>(semServidor)->Codigo, 23);

    // No curl at all.
    RecargaUtil::SetProgramaCurl(home.file("nao-existe/curl"));
    // A missing program also ends in code 23, but here the user is told the cause through a
    // message of its own.
    user->expectMessage(QStringLiteral("curl.exe não encontrado!"));
    auto semCurl = rv.ObterProdutos(prod);
    ASSERT_TRUE(como<TRVRetornoErro>(semCurl));
    EXPECT_EQ(como<TRVRetornoErro>(semCurl)->Codigo, 23);
    EXPECT_TRUE(user->allConsumed());
}

TEST_F(TopupTest, UnknownSaleStatusAndRefusedFinalizeAreReported)
{
    iniciar();
    TRVConsultaStatus st(db.conexao());
    // Only the online code is set, so the query goes out with cod_online and no compra field.
    st.CodOnline = 777;
    user->expectMessage(QStringLiteral("Erro: Produto de código 777 não existe na RV!"));
    EXPECT_EQ(rv.ConsultaStatus(st), nullptr);
    TRVVendaPIN pin(db.conexao());
    // The number is assigned by hand, without CalcIdCompra, so it belongs to no sale made here.
    // The refusal comes back as an error object with code 8, whereas the unknown status above
    // gives a message and a null result.
    pin.Compra = 999;
    auto r = pin.Finalizar(TRVAcaoFinalizar::ConfirmarVenda);
    ASSERT_TRUE(dynamic_cast<TRVRetornoErro *>(r.get()));
    EXPECT_EQ(dynamic_cast<TRVRetornoErro *>(r.get())->Codigo, 8);
    EXPECT_TRUE(user->allConsumed());
    // value(0) yields an empty array if nothing was sent, so the comparison fails cleanly where
    // indexing would go out of range.
    EXPECT_EQ(corpos().value(0).toStdString(), "codigo_transacao=6&" + std::string(kCabecalhoCodificado) + "&cod_online=777");
}

TEST_F(TopupTest, StalledProviderEndsAtTheTimeLimitWhileTheWindowKeepsRunning)
{
    iniciar({"--modo", "parado"});
    // Shortens the wait so the test ends quickly; the provider in this mode would otherwise hold
    // the call up to the configured limit.
    config("TempoLimiteRecarga", "0.5");
    int ticks = 0, comEspera = 0;
    QTimer t;
    // Counts the timer's ticks and, separately, those that find the wait mark set. The ticks can
    // only arrive if the blocking call below keeps processing events.
    QObject::connect(&t, &QTimer::timeout, [&] {
        ++ticks;
        if (DeviceWait::active()) ++comEspera;
    });
    t.start(20);
    TRVConsultaLimiteCredito lim(db.conexao());
    auto r = rv.ConsultaLimiteCredito(lim);
    ASSERT_TRUE(como<TRVRetornoErro>(r));
    EXPECT_EQ(como<TRVRetornoErro>(r)->Codigo, 23);
    EXPECT_GT(ticks, 0);               // the event loop ran during the wait
    // Equal counts mean that no tick saw the mark missing. The check above is needed too, since 0
    // would equal 0 if the timer had not fired.
    EXPECT_EQ(comEspera, ticks);       // with the device-wait mark held throughout
    EXPECT_FALSE(DeviceWait::active());
}

TEST_F(TopupTest, TwoStationsTakingPurchaseNumbersAtOnceNeverShareOne)
{
    std::vector<int> a, b;
    // Runs in its own thread with its own named connection, so the two stations compete for the
    // counter only through the database.
    const auto estacao = [&](std::vector<int> &numeros, const char *nome) {
        TConexao c(QString::fromLatin1(nome));
        // A failed assertion here leaves only this lambda, not the test. The station's list then
        // stays empty and the count of 50 below fails.
        ASSERT_TRUE(c.open(db.params()));
        for (int i = 0; i < 25; ++i) {
            // A new sale for each number, as at a real till: 25 turns on each of two stations make
            // 50 numbers.
            TRVVenda v(c);
            v.CalcIdCompra();
            numeros.push_back(v.Compra);
        }
        c.close();
    };
    // std::ref is required because std::thread copies its arguments. Each vector is written by one
    // thread and read only after both joins, so no lock is needed.
    std::thread t1(estacao, std::ref(a), "estacao1"), t2(estacao, std::ref(b), "estacao2");
    t1.join();
    t2.join();
    // A set drops duplicates, so 50 entries from 50 draws mean none was shared. With a lowest of 1
    // and a highest of 50, there are no gaps either.
    std::set<int> todos(a.begin(), a.end());
    todos.insert(b.begin(), b.end());
    EXPECT_EQ(todos.size(), 50u);
    EXPECT_EQ(*todos.begin(), 1);
    EXPECT_EQ(*todos.rbegin(), 50);
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracoes WHERE grupo = 'REGARGA' AND chave = 'IDULTIMACOMPRA'").toStdString(), "50");
}

TEST_F(TopupTest, AccountAndReportOperationsParseTheirReplies)
{
    iniciar();
    // Builds a general request whose extra fields are given as name and value pairs. The temporary
    // it returns lives until the end of the calling statement, so it can be dereferenced straight
    // into the call.
    const auto pedido = [&](TCampos campos) {
        auto r = std::make_unique<TRVRequisicao>(db.conexao());
        r->Campos = std::move(campos);
        return r;
    };
    auto lista = rv.ConsultaListaBoletos(*pedido({}));
    ASSERT_TRUE(como<TRVRetornoListaBoletos>(lista));
    ASSERT_EQ(como<TRVRetornoListaBoletos>(lista)->Boletos.size(), 2u);
    EXPECT_EQ(como<TRVRetornoListaBoletos>(lista)->Boletos[1]->Valor, Currency::parse("1200.50"));
    EXPECT_TRUE(como<TRVRetornoListaBoletos>(lista)->Boletos[0]->StatusImpressao);

    auto bol = rv.ConsultaBoleto(*pedido({{"boleto", "40"}}));
    ASSERT_TRUE(como<TRVRetornoConsultaBoleto>(bol));
    // Refers into the object held by bol, which must stay alive while b is used.
    const TRVBoleto &b = *como<TRVRetornoConsultaBoleto>(bol)->Boleto;
    EXPECT_EQ(b.CodigoRV, 40);
    // Branch and account keep their check digit in a separate field; they are joined here only to
    // compare both in one go.
    EXPECT_EQ((b.Agencia.Numero + "/" + b.Agencia.Digito).toStdString(), "1234/5");
    EXPECT_EQ((b.ContaCorrente.Numero + "/" + b.ContaCorrente.Digito).toStdString(), "67890/1");
    EXPECT_EQ(b.NossoNumero.toStdString(), "1234567");
    EXPECT_FALSE(b.StatusImpressao);

    // The amount makes a round trip: it leaves as the text 300 and must come back in the issued
    // slip as the same currency value.
    auto ant = rv.EmisaoBoletoAntecipado(*pedido({{"valor", RecargaUtil::CurrencyToString(Currency(300))}}));
    ASSERT_TRUE(como<TRVRetornoBoletoAntecipado>(ant));
    EXPECT_EQ(como<TRVRetornoBoletoAntecipado>(ant)->Boleto->Valor, Currency(300));

    // Midnight makes this the short form 20261215, which the four dated requests below share.
    const QString dia = RecargaUtil::TDateTimeToString(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    auto tot = rv.ConsultaTotaisPorDia(*pedido({{"dataConsulta", dia}, {"id_terminal", "MAQ-01"}}));
    ASSERT_TRUE(como<TRVRetornoTotaisPorDia>(tot));
    EXPECT_EQ(como<TRVRetornoTotaisPorDia>(tot)->QtdeVendas, 3);
    EXPECT_EQ(como<TRVRetornoTotaisPorDia>(tot)->ValorVendas, Currency::parse("1234.50"));

    auto det = rv.ConsultaDetalheDeVendas(*pedido({{"dataConsulta", dia}}));
    ASSERT_TRUE(como<TRVRetornoDetalheDeVendas>(det));
    const auto &vendas = como<TRVRetornoDetalheDeVendas>(det)->DetalhesVendas;
    ASSERT_EQ(vendas.size(), 2u);
    EXPECT_EQ(vendas[0]->NSU, 700);
    EXPECT_EQ(vendas[1]->NSU, 0);
    EXPECT_EQ(vendas[1]->Custo, Currency(0));
    EXPECT_EQ(como<TRVRetornoDetalheDeVendas>(det)->Data, QDateTime(QDate(2026, 12, 15), QTime(0, 0)));

    auto res = rv.ConsultaResumoDeVendas(*pedido({{"dataConsulta", dia}}));
    ASSERT_TRUE(como<TRVRetornoResumoVendas>(res));
    ASSERT_EQ(como<TRVRetornoResumoVendas>(res)->Vendas.size(), 2u);
    EXPECT_EQ(como<TRVRetornoResumoVendas>(res)->Vendas[0]->Face, Currency::parse("35.50"));

    auto rel = rv.ConsultaRelatorioVendas(*pedido({{"dataConsulta", dia}}));
    ASSERT_TRUE(como<TRVRetornoRelatorioVendas>(rel));
    ASSERT_EQ(como<TRVRetornoRelatorioVendas>(rel)->Operadoras.size(), 1u);
    ASSERT_EQ(como<TRVRetornoRelatorioVendas>(rel)->Operadoras[0]->Produtos.size(), 2u);
    EXPECT_EQ(como<TRVRetornoRelatorioVendas>(rel)->Operadoras[0]->Produtos[1]->Custo, Currency::parse("47.5"));

    auto ult = rv.ConsultarUltimasVendas(*pedido({}));
    ASSERT_TRUE(como<TRVRetornoUltimasVendas>(ult));
    EXPECT_EQ(como<TRVRetornoUltimasVendas>(ult)->Datas.size(), 3);

    QStringList codigos;
    // Cuts each body at its first ampersand, leaving just the transaction code field.
    for (const QByteArray &c : corpos()) codigos << QString::fromLatin1(c.left(c.indexOf('&')));
    // The codes follow the order of the calls above, so moving or adding a call means changing
    // this list. Code 14 is not sent by this test.
    EXPECT_EQ(codigos.join(' ').toStdString(), "codigo_transacao=10 codigo_transacao=11 codigo_transacao=12 codigo_transacao=13 "
                                               "codigo_transacao=15 codigo_transacao=16 codigo_transacao=17 codigo_transacao=18");
    // Extra fields follow the credentials in the order they were given. Index 1 is the single-slip
    // query and index 3 the daily totals.
    EXPECT_TRUE(corpos()[1].endsWith("&boleto=40"));
    EXPECT_TRUE(corpos()[3].endsWith("&dataConsulta=20261215&id_terminal=MAQ-01"));
}
