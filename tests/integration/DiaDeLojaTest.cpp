// A shop's day at the counter, through the program as it starts: the demo seed in a throw-away
// database, the demo station set up by the routine tools/run-demo.sh uses, its stand-ins started
// the same way, then the program's own start-up, login, counter-sale window and register windows,
// driven by keys and clicks; every step checks what the cashier, the printer, the authority and
// the database see.
#include "CounterTestSupport.h"
#include "EmissorNoSimulador.h"
#include "EstacaoDemo.h"
#include "RespostasCartao.h"
#include "StandinsDemo.h"
#include "VendaBalcaoFixture.h"

#include "access/FrmLogin.h"
#include "app/FrmPrincipal.h"
#include "app/Startup.h"
#include "cash/ControleCaixa.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "core/AppPaths.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "counter/FrmEscolhaCFe.h"
#include "counter/FrmFinalizaVendaBalcao.h"
#include "counter/FrmVendaBalcao.h"
#include "counter/ProdutoDto.h"
#include "fiscal_xml/NFeTestSupport.h"
#include "nfe/EmissorNFeFactory.h"
#include "sale/EmissorNFe.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "sat/SatBase.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "tef/TEF.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/EditNumericEx.h"
#include "ui/MDI.h"
#include "ui/MainMenuEx.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPair>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

constexpr int kEspera = 60000;   // ms an awaited event may take before the step fails

QStringList arquivosDaSemente()
{
    QStringList r;
    const QDir d(TestEnv::sourceDir() + QStringLiteral("/db/seed.d"));
    for (const QString &f : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) r << d.filePath(f);
    return r << TestEnv::sourceDir() + QStringLiteral("/db/seed.sql");
}

// Pumps events until the condition holds; false when it did not within kEspera.
bool esperar(const std::function<bool()> &condicao)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > kEspera) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QString lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An access key as the DANFE prints it, in groups of four digits.
QString agrupada(const QString &chave)
{
    QStringList grupos;
    for (int i = 0; i < chave.size(); i += 4) grupos << chave.mid(i, 4);
    return grupos.join(QLatin1Char(' '));
}

// Types the text over a field of a dialog and leaves it (Tab), as the cashier does.
void preencher(QWidget *janela, const char *campo, const QString &texto)
{
    auto *e = janela->findChild<QLineEdit *>(QString::fromLatin1(campo));
    ASSERT_NE(e, nullptr) << campo;
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Tab);
}

// The closing dialog's line of a payment type, by its description ("F2:  CARTAO DE CREDITO").
QString campoPagamento(TfrmFinalizaVendaBalcao *d, const QString &tipo)
{
    for (int i = 1; i <= 10; ++i)
        if (auto *l = d->findChild<QLabel *>(QStringLiteral("lblFormaPg%1").arg(i)); l && l->text().endsWith(tipo))
            return QStringLiteral("edtFormaPg%1").arg(i);
    ADD_FAILURE() << "sem linha de pagamento " << tipo.toStdString();
    return QString();
}

// A modal window no step answers would hold the day for ever: once one has stayed for
// kEspera it is named as a failure and closed, so the test goes on to its other checks.
class TVigiaModal {
public:
    TVigiaModal()
    {
        m_timer.setInterval(500);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w != m_ultimo) {
                m_ultimo = w;
                m_desde.restart();
                return;
            }
            if (!w || m_desde.elapsed() < kEspera) return;
            ADD_FAILURE() << "janela modal sem resposta: " << w->windowTitle().toStdString() << " (" << w->metaObject()->className() << ")";
            if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
            else w->close();
            m_desde.restart();
        });
        m_desde.start();
        m_timer.start();
    }

private:
    QTimer m_timer;
    QPointer<QWidget> m_ultimo;
    QElapsedTimer m_desde;
};

class DiaDeLoja : public ::testing::Test {
protected:
    TVigiaModal vigia;
    TTestHome home;
    TTestDatabase db{arquivosDaSemente()};
    std::unique_ptr<demo::TStandinsDemo> substitutos;
    std::unique_ptr<TfrmPrincipal> principal;
    QStringList impressosVistos;
    QList<std::tuple<QString, Currency, Currency>> estoqueAntes;   // code, stock before the day, sold
    TConexao::Params banco;

    void TearDown() override
    {
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        principal.reset();
        TStartup::Encerrar();
        InstanciaSat.reset();
        TSat::DeleteInstance();
        InstanciaTEF.reset();
        TEmissorNFe::DeleteInstance();
        TControleCaixa::DeleteInstance();
        TDM1::DeleteInstance();
        TConfigIni::DeleteInstance();
        SetConexaoDados(nullptr);
        if (!banco.user.isEmpty()) db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(banco.user));
        if (substitutos) {
            for (auto it = substitutos->Ambiente().cbegin(); it != substitutos->Ambiente().cend(); ++it)
                qunsetenv(it.key().toLocal8Bit().constData());
            substitutos.reset();
        }
    }

    // The station as run-demo.sh sets it up: its stand-ins started, its settings written on the
    // demo database; then the program's configuration is read afresh at start-up.
    void prepararEstacao(demo::TDocumento documento)
    {
        ASSERT_DB(db);
        demo::TProgramasDemo programas = demo::TProgramasDemo::Ler(TestEnv::binaryDir() + QStringLiteral("/demo-programas.txt"));
        // The test PKI of the build (the suite's fixture made it).
        programas.pki = TestEnv::binaryDir() + QStringLiteral("/testpki");
        programas.criarPki.clear();
        // The program reaches its server over TCP with a password, as the demo's does.
        banco.host = QStringLiteral("127.0.0.1");
        banco.port = db.port();
        banco.user = QStringLiteral("dl_") + db.name();
        banco.password = QStringLiteral("mavopdv");
        banco.database = db.name();
        ASSERT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'; GRANT ALL ON *.* TO '%1'@'127.0.0.1';")
                                  .arg(banco.user, banco.password)));
        demo::CriarSegredosInstalacao();
        demo::ApontarBanco(banco);
        substitutos = std::make_unique<demo::TStandinsDemo>(programas, documento, demo::LerEmpresa(db.conexao()));
        ASSERT_NO_THROW(substitutos->Iniciar());
        for (auto it = substitutos->Ambiente().cbegin(); it != substitutos->Ambiente().cend(); ++it)
            qputenv(it.key().toLocal8Bit().constData(), it.value().toLocal8Bit());
        try {
            demo::ConfigurarEstacao(substitutos->Estacao(), db.conexao());
        } catch (...) {
            FAIL() << ErrorReport::textOf(std::current_exception()).toStdString();
        }
        // run-demo.sh sets the station up in a process of its own: the program starts without
        // its configuration, settings or SAT device object.
        SetConexaoDados(nullptr);
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        TConfigSATBlo::DeleteInstance();
        DadosEmpresa = TEmpresa();
        db.conexao().Rollback();
    }

    // The program's start-up; the login answered with demo/demo; the counter opens by itself.
    TfrmVendaBalcao *iniciarPrograma()
    {
        TfrmAbertura::SetDuracaoAnimacao(1);
        TfrmSelecaoEmpresa::SetIntervaloFechamento(1);
        SetPausaStatusSplash(0);
        // The update service's daily answer is told in the automatic check as well; anything else
        // the start-up asks or tells is a fault of the demo station.
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Esta versão do sistema não possui atualizações disponíveis."));
        principal = TStartup::Iniciar(*qApp);
        if (!principal) {
            ADD_FAILURE() << "a janela principal não foi criada";
            return nullptr;
        }
        TfrmLoginWindow *login = nullptr;
        if (!esperar([&] { return (login = qobject_cast<TfrmLoginWindow *>(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")))); })) {
            ADD_FAILURE() << "a janela de login não abriu";
            return nullptr;
        }
        QTest::keyClicks(login->EdtLogin(), QStringLiteral("demo"));
        QTest::keyClicks(login->EdtSenha(), QStringLiteral("demo"));
        QTest::mouseClick(login->BtnOk(), Qt::LeftButton);
        TfrmVendaBalcao *w = nullptr;
        if (!esperar([&] { return (w = balcao()) != nullptr; })) {
            ADD_FAILURE() << "a venda balcão não abriu depois do login";
            return nullptr;
        }
        QApplication::setActiveWindow(principal.get());
        // The service-status check runs once, after the window is shown.
        esperar([&] { return !w->TimerServico().isActive(); });
        return w;
    }
    static TfrmVendaBalcao *balcao()
    {
        return qobject_cast<TfrmVendaBalcao *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")));
    }
    // The code field as the counter window's own tests type into it.
    static TEditEx *codigo(TfrmVendaBalcao *w) { return VendaBalcaoTest::codigo(w); }
    static void digitar(TfrmVendaBalcao *w, const QString &texto) { VendaBalcaoTest::digitar(w, texto); }
    static void tecla(TfrmVendaBalcao *w, Qt::Key k) { VendaBalcaoTest::tecla(w, k); }
    // F6, and the closing dialog paid as the cashier types it: the discount, each payment type's
    // amount (by its description), F12.
    static void fecharVenda(TfrmVendaBalcao *w, const QList<QPair<QString, QString>> &pagamentos, const QString &desconto = {})
    {
        quandoAbrir<TfrmFinalizaVendaBalcao>([pagamentos, desconto](TfrmFinalizaVendaBalcao *d) {
            if (!desconto.isEmpty()) preencher(d, "edtvDesconto", desconto);
            for (const auto &[tipo, quanto] : pagamentos) preencher(d, campoPagamento(d, tipo).toLatin1().constData(), quanto);
            QTest::keyClick(d, Qt::Key_F12);
        });
        tecla(w, Qt::Key_F6);
    }
    // The ADM menu's entry, chosen as the cashier does: the button, then the entry.
    static void adm(TfrmVendaBalcao *w, const QString &entrada)
    {
        QMenu *menu = w->MenuADM();
        QAction *acao = nullptr;
        for (QAction *a : menu->actions())
            if (QString(a->text()).remove(QLatin1Char('&')) == entrada) acao = a;
        ASSERT_NE(acao, nullptr) << entrada.toStdString();
        acao->trigger();
    }

    // The print jobs the receipt printer decoded since the last call, oldest first, as
    // "kind: text"; waits until `quantos` are there.
    QStringList impressos(int quantos)
    {
        const QString pasta = demo::PastaImpressos();
        QStringList novos;
        esperar([&] {
            novos.clear();
            QDir d(pasta);
            // A job's file is there once its connection opened, its text once it closed.
            for (const QFileInfo &f : d.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
                if (!impressosVistos.contains(f.fileName()) && f.size() > 0) novos << f.fileName();
            return novos.size() >= quantos;
        });
        QStringList r;
        for (const QString &f : novos) {
            impressosVistos << f;
            r << f + QStringLiteral(": ") + lerArquivo(pasta + QLatin1Char('/') + f);
        }
        return r;
    }

    QString valor(const QString &sql) const { return db.scalar(sql); }

    // The authority's journal: the service and status of each request, in order.
    QStringList diarioSefaz() const
    {
        QStringList r;
        for (const QString &l : lerArquivo(AppPaths::file(QStringLiteral("Substitutos/sefaz/diario.jsonl"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
            r << o.value(QStringLiteral("servico")).toString() + QLatin1Char(' ') + QString::number(o.value(QStringLiteral("cStat")).toInt());
        }
        return r;
    }
    void controleSefaz(const QByteArray &linhas) const
    {
        QFile f(AppPaths::file(QStringLiteral("Substitutos/sefaz/controle.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(linhas);
    }

    // The shorter day of a CF-e station: the register opened, a sale whose CF-e the device
    // authorises with its extract printed, then cancelled on the device from the counter.
    void diaCFe(demo::TDocumento documento)
    {
        prepararEstacao(documento);
        if (HasFatalFailure()) return;
        TfrmVendaBalcao *w = iniciarPrograma();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(InstanciaSat, nullptr);
        EXPECT_EQ(w->GetTipoEmissao(), TTipoEmissaoDocumento::CFe);
        EXPECT_EQ(w->MFE(), documento == demo::TDocumento::MFe);
        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdNo);
            adm(w, QStringLiteral("Abertura de Caixa"));
            EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        ASSERT_EQ(impressos(1).size(), 1);

        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
            digitar(w, QStringLiteral("7896543000019"));
            digitar(w, QStringLiteral("2*7896543000408"));
            ASSERT_EQ(w->Itens().rowCount(), 2);
            fecharVenda(w, {{QStringLiteral("DINHEIRO"), QStringLiteral("30,00")}});
            EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        const QString chave = valor("SELECT chaveNFe FROM movimentacao WHERE tpNota = 'CFe' AND stMov = 'E'");
        ASSERT_EQ(chave.size(), 44);
        EXPECT_EQ(valor("SELECT CONCAT(status, ' ', FORMAT(vTotal, 2)) FROM vendas"), "F 28.88");
        const QStringList extrato = impressos(1);
        ASSERT_EQ(extrato.size(), 1);
        EXPECT_TRUE(extrato[0].contains(agrupada(chave))) << extrato[0].toStdString();

        {
            TScriptedUser u;
            u.expectPassword(QStringLiteral("demo")).expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes);
            quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { QTest::mouseClick(j->BtnOk(), Qt::LeftButton); });
            tecla(w, Qt::Key_F8);
            EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(valor("SELECT CONCAT(v.status, ' ', m.stMov) FROM movimentacao m JOIN vendas v ON v.idVenda = m.idVenda"), "C C");
        const QStringList cancelado = impressos(1);
        ASSERT_EQ(cancelado.size(), 1);
        EXPECT_TRUE(cancelado[0].contains(QStringLiteral("CANCELAMENTO"))) << cancelado[0].toStdString();
        EXPECT_EQ(lerArquivo(ArquivoLogErro()), QString());
    }
};

} // namespace

TEST_F(DiaDeLoja, EstacaoNFCe)
{
    prepararEstacao(demo::TDocumento::NFCe);
    if (HasFatalFailure()) return;
    TfrmVendaBalcao *w = iniciarPrograma();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetTipoEmissao(), TTipoEmissaoDocumento::NFCe);

    // 1. The register opened from the ADM menu, its opening amount supplied.
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdYes);
        quandoAbrir<TfrmSuprimento>([](TfrmSuprimento *s) {
            s->edtValor->selectAll();
            QTest::keyClicks(s->edtValor, QStringLiteral("100,00"));
            QTest::mouseClick(s->BtnOk(), Qt::LeftButton);
        });
        adm(w, QStringLiteral("Abertura de Caixa"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QStringList abertura = impressos(2);
    ASSERT_EQ(abertura.size(), 2);
    EXPECT_TRUE(abertura[0].contains(QStringLiteral("ABERTURA DE CAIXA"))) << abertura[0].toStdString();
    EXPECT_TRUE(abertura[1].contains(QStringLiteral("SUPRIMENTO")) && abertura[1].contains(QStringLiteral("R$ 100,00")))
        << abertura[1].toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL"), "1");

    // The stock of the day's products before the day, and what the day takes from it: sale 1's
    // comes back with its cancellation, and sale 3's counts once its pending note is issued.
    for (const auto &[codigo, vendido] : {std::pair{"7896543000019", "0"}, {"7896543000408", "0"}, {"102", "0"},
                                          {"7896543000026", "2"}, {"7896543000033", "0"}}) {
        const std::unique_ptr<TProdutoDto> p = TEstoque::GetInstance(nullptr, db.conexao()).GetSaida(QString::fromLatin1(codigo));
        ASSERT_TRUE(p) << codigo;
        estoqueAntes.append({QString::fromLatin1(codigo), p->Estoque, Currency::parse(QString::fromLatin1(vendido))});
    }

    // 2. Sale 1: a barcode, three of another, a weighed item, a discount, cash with change.
    {
        TScriptedUser u;
        // The discount needs a release: the supervisor's password (the demo operator's).
        u.expectPassword(QStringLiteral("demo")).expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        digitar(w, QStringLiteral("7896543000019"));
        digitar(w, QStringLiteral("3*7896543000408"));
        digitar(w, QStringLiteral("102"));
        QTest::keyClick(w->findChild<TEditEx *>(QStringLiteral("edtQtde")), Qt::Key_Return);
        ASSERT_EQ(w->Itens().rowCount(), 3);
        fecharVenda(w, {{QStringLiteral("DINHEIRO"), QStringLiteral("50,00")}}, QStringLiteral("3,00"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QString chave1 = valor("SELECT chaveNFe FROM movimentacao WHERE numNF = 1 AND tpNota = 'NFCe'");
    ASSERT_EQ(chave1.size(), 44);
    EXPECT_EQ(valor("SELECT stMov FROM movimentacao WHERE numNF = 1 AND tpNota = 'NFCe'"), "E");
    const QStringList danfe1 = impressos(1);
    ASSERT_EQ(danfe1.size(), 1);
    EXPECT_TRUE(danfe1[0].contains(agrupada(chave1))) << danfe1[0].toStdString();
    for (const char *total : {"Valor total R\\$\\s+43,00", "Desconto total\\s+-3,00", "Valor a Pagar R\\$\\s+40,00", "Dinheiro\\s+40,00"})
        EXPECT_TRUE(danfe1[0].contains(QRegularExpression(QString::fromLatin1(total)))) << total << "\n" << danfe1[0].toStdString();
    EXPECT_TRUE(danfe1[0].contains(QStringLiteral("[QR Code] ")) && danfe1[0].contains(QStringLiteral("?p=") + chave1))
        << danfe1[0].toStdString();

    // The filed nfeProc: the schema of its layout and the signature, by the outside tools.
    QString proc1;
    for (QDirIterator it(demo::PastaNotasEnviadas(), {chave1 + QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        proc1 = it.next();
    ASSERT_FALSE(proc1.isEmpty()) << "nfeProc de " << chave1.toStdString() << " não arquivado em " << demo::PastaNotasEnviadas().toStdString();
    EXPECT_TRUE(lerArquivo(proc1).contains(QStringLiteral("<nfeProc"))) << proc1.toStdString();
    const nfeteste::TResultadoProcesso lint =
        nfeteste::executar(QStringLiteral(MAVOPDV_XMLLINT), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                                            TestEnv::schemaDir() + QStringLiteral("/nfe-4.00/procNFe_v4.00.xsd"), proc1});
    EXPECT_EQ(lint.codigo, 0) << lint.erros.toStdString();
    const QString pki = TestEnv::binaryDir() + QStringLiteral("/testpki/");
    const nfeteste::TResultadoProcesso assinatura = nfeteste::executar(
        QStringLiteral(MAVOPDV_XMLSEC1), {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), pki + QStringLiteral("ca.pem"),
                                          QStringLiteral("--untrusted-pem"), pki + QStringLiteral("issuing-ca.pem"), QStringLiteral("--id-attr:Id"),
                                          QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), proc1});
    EXPECT_EQ(assinatura.codigo, 0) << assinatura.erros.toStdString();

    // 3. Sale 2: part on the credit card through the card network, the rest by PIX.
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes)
            .expectMessage(QStringLiteral("Deseja fazer a transação via TEF?"), IUserInteraction::IdYes);
        digitar(w, QStringLiteral("2*7896543000026"));
        ASSERT_EQ(w->Itens().rowCount(), 1);
        cartoes::TRespondeCartoes respostas({cartoes::tefOk()});
        fecharVenda(w, {{QStringLiteral("DINHEIRO"), QStringLiteral("0")},
                        {QStringLiteral("CARTAO DE CREDITO"), QStringLiteral("10,00")},
                        {QStringLiteral("PIX"), QStringLiteral("8,98")}});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QString chave2 = valor("SELECT chaveNFe FROM movimentacao WHERE numNF = 2 AND tpNota = 'NFCe' AND stMov = 'E'");
    ASSERT_EQ(chave2.size(), 44);
    const QStringList venda2 = impressos(2);
    ASSERT_GE(venda2.size(), 2);
    EXPECT_TRUE(venda2[0].contains(agrupada(chave2))) << venda2[0].toStdString();
    // The note's payments as they were made.
    for (const char *pago : {"Cart.o de Cr.dito Visa\\s+10,00", "\\(PIX\\)\\s+8,98"})
        EXPECT_TRUE(venda2[0].contains(QRegularExpression(QString::fromLatin1(pago), QRegularExpression::CaseInsensitiveOption)))
            << pago << "\n" << venda2[0].toStdString();
    // The card's voucher after the note.
    EXPECT_TRUE(venda2[1].contains(QStringLiteral("comprovante-cartao")) && venda2[1].contains(QStringLiteral("TRANSACAO APROVADA")))
        << venda2.join(QLatin1Char('\n')).toStdString();
    // The card network: the payment started, then confirmed once the note was authorised.
    const QString diarioCartao = lerArquivo(AppPaths::file(QStringLiteral("Substitutos/tef/diario.txt")));
    const QStringList passosCartao = diarioCartao.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(passosCartao.filter(QStringLiteral("IniciaFuncaoSiTefInterativo 3 [10,00]")).isEmpty()) << diarioCartao.toStdString();
    EXPECT_EQ(passosCartao.filter(QStringLiteral("FinalizaFuncaoSiTefInterativo 1 ")).size(), 1) << diarioCartao.toStdString();
    EXPECT_EQ(passosCartao.filter(QRegularExpression(QStringLiteral("^Confirmada .*\\|3\\|10,00\\|000123456789$"))).size(), 1)
        << diarioCartao.toStdString();

    // 4. Sale 3 while the authority does not answer: the cashier is told the note is pending, the
    // sale is kept finished with its number.
    controleSefaz("* fault=close\n");
    {
        TScriptedUser u;
        digitar(w, QStringLiteral("7896543000033"));
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente."));
        fecharVenda(w, {});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(valor("SELECT CONCAT(v.status, ' ', m.stMov, ' ', m.numNF) FROM movimentacao m JOIN vendas v ON v.idVenda = m.idVenda"
                    " WHERE m.tpNota = 'NFCe' ORDER BY m.idMovimentacao DESC LIMIT 1"),
              "F M 3");
    // The authority answers again. The note stays pending here: the program's message sends the
    // cashier to the back office's "Saída no Estoque" to issue it, and the closing counts it.
    controleSefaz("");

    // 5. Sale 1's NFC-e cancelled from the counter: the event registered, its proof filed, the
    // cancellation printed, the sale's rows cancelled.
    {
        TScriptedUser u;
        u.expectPassword(QStringLiteral("demo"))
            .expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), true, QStringLiteral("Informe o motivo do cancelamento."));
        quandoAbrir<TfrmCancelamentoCFe>([chave1](TfrmCancelamentoCFe *j) {
            for (int r = 0; r < j->Lista().rowCount(); ++r)
                if (j->Lista().item(r, TfrmEscolhaCFe::cChave)->text() == chave1)
                    j->Grid()->setCurrentIndex(j->Grid()->model()->index(r, 0));
            QTest::mouseClick(j->BtnOk(), Qt::LeftButton);
        });
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(valor(QStringLiteral("SELECT CONCAT(v.status, ' ', m.stMov) FROM movimentacao m JOIN vendas v ON v.idVenda = m.idVenda"
                                   " WHERE m.chaveNFe = '%1'").arg(chave1)),
              "C C");
    EXPECT_EQ(diarioSefaz().filter(QStringLiteral("NFeRecepcaoEvento4")).size(), 1) << diarioSefaz().join(QLatin1Char('|')).toStdString();
    const QStringList cancelamento = impressos(1);
    ASSERT_EQ(cancelamento.size(), 1);
    EXPECT_TRUE(cancelamento[0].contains(agrupada(chave1))) << cancelamento[0].toStdString();
    QString prova;
    for (QDirIterator it(AppPaths::dataDir(), {QStringLiteral("*") + chave1 + QStringLiteral("*can*.xml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        prova = it.next();
    ASSERT_FALSE(prova.isEmpty());
    EXPECT_TRUE(lerArquivo(prova).contains(QStringLiteral("<cStat>135</cStat>"))) << lerArquivo(prova).toStdString();
    TEmissorNoSimulador::conferirProva(prova);

    // 6. A withdrawal, then the count and the closing.
    {
        TScriptedUser u;
        u.expectPassword(QStringLiteral("demo"));
        quandoAbrir<TfrmSangria>([](TfrmSangria *s) {
            s->edtValor->selectAll();
            QTest::keyClicks(s->edtValor, QStringLiteral("30,00"));
            QTest::mouseClick(s->BtnOk(), Qt::LeftButton);
        });
        adm(w, QStringLiteral("Sangria"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QStringList sangria = impressos(1);
    ASSERT_EQ(sangria.size(), 1);
    EXPECT_TRUE(sangria[0].contains(QStringLiteral("SANGRIA")) && sangria[0].contains(QStringLiteral("R$ 30,00"))) << sangria[0].toStdString();
    {
        // The blind count: the cash the cashier finds in the drawer (the opening 100,00, sale 1's
        // 40,00 given back by its cancellation, sale 3's 19,90, the withdrawal's 30,00 out); the
        // card's and PIX's receivables are not the drawer's. Then the rest of the cash withdrawn.
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        u.expectMessage(QStringLiteral("Deseja executar o fechamento do caixa?"), IUserInteraction::IdYes);
        quandoAbrir<TfrmBatimentoCaixa>([](TfrmBatimentoCaixa *b) {
            const QMap<QString, QString> contado{{"01", "89,90"}};
            for (int r = 0; r < b->Model()->rowCount(); ++r)
                b->Model()->setData(b->Model()->index(r, TBatimentoModel::colValorInformado),
                                    contado.value(b->Model()->Linhas()[r].codTipopg, QStringLiteral("0")), Qt::EditRole);
            // The amounts, then the reasons' stage, where no row asks for one.
            QTest::mouseClick(b->BtnSalvar(), Qt::LeftButton);
            if (b->isVisible()) QTest::mouseClick(b->BtnSalvar(), Qt::LeftButton);
            if (b->isVisible()) {
                // A difference: the count did not match the register's balance.
                QStringList linhas;
                for (const TBatimentoLinha &l : b->Model()->Linhas())
                    linhas << l.codTipopg + QLatin1Char(' ') + l.ValorSistema.toString() + QLatin1Char('/') + l.ValorInformado.toString();
                ADD_FAILURE() << "batimento com diferença: " << linhas.join(QLatin1String(", ")).toStdString();
            }
            quandoAbrir<TfrmSangria>([](TfrmSangria *s) { QTest::mouseClick(s->BtnOk(), Qt::LeftButton); });
        });
        adm(w, QStringLiteral("Fechamento de Caixa"));
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.messages(), (QStringList{QStringLiteral("Deseja executar o fechamento do caixa?"),
                                             QStringLiteral("foram detectadas 1 NFCe's em aberto, por favor vá em Estoque >> Saída no Estoque e "
                                                            "emita manualmente essas NFCe's."),
                                             QStringLiteral("Por favor, realize a sangria para executar o fechamento.")}));
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL"), "0");
    const QStringList fechamento = impressos(2);
    ASSERT_EQ(fechamento.size(), 2);
    EXPECT_TRUE(fechamento[0].contains(QStringLiteral("SANGRIA"))) << fechamento[0].toStdString();
    EXPECT_TRUE(fechamento[1].contains(QStringLiteral("FECHAMENTO"))) << fechamento[1].toStdString();

    // 7. The day to the cent.
    // Sales: 1 cancelled (43,00 less the 3,00 discount), 2 by card and PIX, 3 in cash.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', idVenda, status, FORMAT(subtotal, 2), FORMAT(vDesconto, 2), FORMAT(vTotal, 2))"
                    " ORDER BY idVenda SEPARATOR ' | ') FROM vendas"),
              "1 C 43.00 3.00 40.00 | 2 F 18.98 0.00 18.98 | 3 F 19.90 0.00 19.90");
    // Their items: the weighed one at the scale's 1,234 kg; the discount spread over sale 1's items.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', idVenda, idProduto, qtde + 0, FORMAT(vTotal, 2)) ORDER BY idVendaItem SEPARATOR ' | ')"
                    " FROM itens_vendas"),
              "1 1 1 16.65 | 1 40 3 15.32 | 1 102 1.234 8.03 | 2 2 2 18.98 | 3 3 1 19.90");
    // The fiscal movements and their items: numbers 1, 2, 3 with no gap and no repeat.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', numNF, stMov, idVenda, FORMAT(totalLiquido, 2)) ORDER BY numNF SEPARATOR ' | ')"
                    " FROM movimentacao WHERE tpNota = 'NFCe'"),
              "1 C 1 40.00 | 2 E 2 18.98 | 3 M 3 19.90");
    EXPECT_EQ(valor("SELECT ultimoNumero FROM aidfs WHERE especie = 'NFCe'"), "3");
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', m.numNF, i.idProduto, i.qtde + 0, FORMAT(i.subTotal - i.valDesconto, 2))"
                    " ORDER BY i.idMovimentacaoItem SEPARATOR ' | ') FROM itens i JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
                    " WHERE m.tpNota = 'NFCe'"),
              "1 1 1 16.65 | 1 40 3 15.32 | 1 102 1.234 8.03 | 2 2 2 18.98 | 3 3 1 19.90");
    // Receivables: sale 1's cash reversed, sale 2's card due in a month and its PIX open until
    // the bank's credit, sale 3's cash settled.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', m.numNF, c.codTipoPg, c.status, FORMAT(c.valor, 2)) ORDER BY c.idConta SEPARATOR ' | ')"
                    " FROM contas c JOIN movimentacao m ON c.tpOrigem = 'MOV' AND m.idMovimentacao = c.idOrigem"),
              "1 01 C 40.00 | 2 03 A 10.00 | 2 06 A 8.98 | 3 01 P 19.90");
    // The register's cash book: opening 100,00 + cash received 69,90 - change 10,00 (sale 1's
    // 40,00 net) - its reversal 40,00 - the withdrawal 30,00 = 89,90, withdrawn at the closing.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', tipo, FORMAT(valor, 2), codContasCaixa) ORDER BY idLivroCaixa SEPARATOR ' | ')"
                    " FROM livro_caixa WHERE idCaixa = 1"),
              "C 100.00 1.02 | C 40.00 1.01 | C 19.90 1.01 | D 40.00 2.03 | D 30.00 2.01 | D 89.90 2.01");
    EXPECT_EQ(valor("SELECT FORMAT(SUM(IF(tipo = 'C', valor, -valor)), 2) FROM livro_caixa WHERE idCaixa = 1"), "0.00");
    // Stock: what the issued notes sold went out, the cancelled sale's came back.
    for (const auto &[codigo, antes, vendido] : estoqueAntes) {
        SCOPED_TRACE(codigo.toStdString());
        const std::unique_ptr<TProdutoDto> p = TEstoque::GetInstance(nullptr, db.conexao()).GetSaida(codigo);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Estoque, antes - vendido);
    }
    // The error log holds nothing: the authority's outage is told to the cashier, not logged.
    EXPECT_EQ(lerArquivo(ArquivoLogErro()), QString());
}

TEST_F(DiaDeLoja, EstacaoSAT) { diaCFe(demo::TDocumento::SAT); }
TEST_F(DiaDeLoja, EstacaoMFe) { diaCFe(demo::TDocumento::MFe); }
