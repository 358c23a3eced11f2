/*
 * Drives the general settings window as a user would and checks what it shows, what it refuses and
 * what it stores. The fixture points the program's global state at a temporary home, a test
 * database, a fixed clock and a scripted user; each test then seeds settings, opens the window,
 * works its controls by object name and calls the button handlers. Answers to dialogs must be
 * scripted before the action that asks for them. Results are read in two ways, through the
 * window's own connection and through another session, so a test can tell a written value from a
 * committed one.
 */
#include "access/ControleAcesso.h"
#include "access/EmailAcesso.h"
#include "access/Senha.h"
#include "core/BaseConfig.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/Globais.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "core/SettingsCipher.h"
#include "settings/FrmConfiguracoesLivres.h"
#include "settings/SeletorCertificado.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/ComboBoxEx2.h"
#include "ui/RadioGroupEx.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const char *kCnpj = "11222333000181";

class GeneralSettingsTest : public ::testing::Test {
public:
    TTestHome home;
    TTestDatabase db;
    // Fixed time, so a test can expect the exact text "2026-12-16 11:30:05" for the moment
    // contingency began.
    TManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(11, 30, 5))};
    std::unique_ptr<TScriptedUser> user;
    // Becomes null when the window is destroyed, by whichever side, so TearDown can delete through
    // it without freeing the window twice.
    QPointer<TfrmConfiguracoesLivres> janela;

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        ArquivoConfig = home.file("loja.cfg");
        // The singleton is dropped after the path changes, so values loaded for an earlier test's
        // file don't reach this one.
        TConfigIni::DeleteInstance();
        SetSerialMaquinaOverride(QStringLiteral("ESTA-MAQUINA"));
        SetConexaoDados(&db.conexao());
        TDM1::GetInstance().UsarConexao(&db.conexao());
        user = std::make_unique<TScriptedUser>();
        DadosEmpresa = TEmpresa();
        DadosEmpresa.CNPJ = QString::fromLatin1(kCnpj);
        DadosEmpresa.CRT = 3;
        IdCaixaEstacao = 0;
        // The rows include entries that the window should leave out of its lists or defaults: CFOP
        // 6102 belongs to nature 5 but doesn't start with 5, and 4 is a till of another type than
        // 3.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (5, 'VENDA', 'S'), (6, 'DEVOLUCAO', 'E'), (7, 'BONIFICACAO', 'S');"
            "INSERT INTO cfops (codCfop, descricao, idNatOp) VALUES ('5102', 'VENDA MERC', 5), ('5910', 'BONIFICACAO', 7), ('6102', 'FORA', 5);"
            "INSERT INTO caixas (idCaixa, descricao, tipo) VALUES (3, 'CAIXA 03', 'C'), (4, 'COFRE', 'B');"
            "INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES"
            " ('1.01', 'VENDAS', 'L', 'C', 0), ('1.02', 'SUPRIMENTO', 'L', 'C', 1), ('2.01', 'DESPESAS', 'L', 'D', 0);"
            "UPDATE estoque SET status = 'A';")));
        // Ends any transaction open on the program's connection, so the test starts with none
        // pending.
        db.conexao().Commit();
    }
    void TearDown() override
    {
        // The window goes first because it works on the connection that the next lines withdraw.
        // Deleting a null pointer does nothing, so tests that already removed the window are fine.
        delete janela.data();
        TDM1::GetInstance().UsarConexao(nullptr);
        TDM1::DeleteInstance();
        SetConexaoDados(nullptr);
        ResetSerialMaquina();
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        IdCaixaEstacao = 0;
        // The clock is a member of this fixture, so the global pointer has to be cleared before
        // the fixture is destroyed.
        Clock::install(nullptr);
        user.reset();
    }
    // Settings that a test wants loaded must be stored before this call. A second call makes
    // janela point to the new window, and from then on the helpers below search only that one.
    TfrmConfiguracoesLivres &abrir()
    {
        janela = new TfrmConfiguracoesLivres;
        janela->show();
        return *janela;
    }
    // Finds a control by object name and type and gives null when either doesn't match. texto()
    // and combo() use the result unchecked, so their names must exist in the window.
    template <class T> T *c(const char *nome) { return janela->findChild<T *>(QString::fromLatin1(nome)); }
    QString texto(const char *nome) { return c<QLineEdit>(nome)->text(); }
    QString combo(const char *nome) { return c<TComboBoxEx2>(nome)->currentText(); }
    // Writes through the connection that the window itself uses, so the value is visible to the
    // next window opened, with or without a commit.
    void guardar(const char *grupo, const char *chave, const QString &valor)
    {
        SetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), valor, db.conexao(), true);
    }
    // As this connection sees it: written, committed or not.
    QString cfg(const char *grupo, const char *chave)
    {
        // The marker "<nada>" tells a key that isn't stored from one stored with an empty value.
        return ConfigTexto(GetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), QStringLiteral("<nada>"), db.conexao()));
    }
    // As another session sees it: committed only.
    QString gravado(const char *grupo, const char *chave)
    {
        // MAX without GROUP BY returns one row even when nothing matches, and COALESCE turns its
        // NULL into "<nada>". An empty stored value stays an empty text. Group and key are
        // compared in upper case.
        return db.scalar(QStringLiteral("SELECT COALESCE(MAX(valor), '<nada>') FROM configuracoes WHERE grupo = '%1' AND chave = '%2'")
                             .arg(QString::fromLatin1(grupo).toUpper(), QString::fromLatin1(chave).toUpper()));
    }
    // Counts in this connection's own view, so rows written but not committed are included. A
    // failed query gives -1, which can't be mistaken for an empty table.
    int linhasAqui()
    {
        QSqlQuery q(db.conexao().database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM configuracoes")) && q.next() ? q.value(0).toInt() : -1;
    }
};
}

TEST_F(GeneralSettingsTest, PagesOpenWithTheirDefaultsInOrder)
{
    // Set before the window opens, because the default additional text, checked below in mmInfCpl,
    // depends on it; the fixture's usual value is 3.
    DadosEmpresa.CRT = 1;
    ASSERT_TRUE(db.runSql("INSERT INTO tabela_precos (idTabelaPreco, nome, status) VALUES (1, 'VAREJO', 'A')"));
    TfrmConfiguracoesLivres &f = abrir();
    QStringList abas;
    for (int i = 0; i < f.Paginas()->count(); ++i) abas << f.Paginas()->tabText(i);
    EXPECT_EQ(abas, QStringList({"Geral", "NFe", "Contas", "Vendas", "Estoque", "Email", "Impressoras Matriciais", "Delivery Web"}));
    EXPECT_EQ(f.Paginas()->currentIndex(), 0);

    // Cash rule: reconciliation checked by default but hidden without cash control.
    EXPECT_TRUE(c<QCheckBox>("cbBatimentoCaixa")->isChecked());
    // isHidden() reports only whether the control itself was hidden. isVisible() would also be
    // false when just its page isn't the one showing.
    EXPECT_TRUE(c<QCheckBox>("cbBatimentoCaixa")->isHidden());
    c<QCheckBox>("cbControleDoCaixa")->click();
    EXPECT_FALSE(c<QCheckBox>("cbBatimentoCaixa")->isHidden());
    EXPECT_FALSE(c<QCheckBox>("cbInformarMotivoDiferenca")->isHidden());
    // The two options form a chain: switching cash control on reveals reconciliation and the
    // reason option, and unchecking reconciliation hides the reason option again.
    c<QCheckBox>("cbBatimentoCaixa")->click();
    EXPECT_TRUE(c<QCheckBox>("cbInformarMotivoDiferenca")->isHidden());

    struct Caso {
        const char *controle;
        // A function instead of a value, so each control is read when its row is checked. Numbers
        // and flags become text to share one table: "0" and "1" for false and true, and "2" for
        // the password echo mode.
        std::function<QString()> valor;
        const char *esperado;
    };
    const Caso casos[] = {
        {"edtPontosPorValorPago", [&] { return texto("edtPontosPorValorPago"); }, "1"},
        {"edtPontosPorValorPago habilitado", [&] { return QString::number(c<QLineEdit>("edtPontosPorValorPago")->isEnabled()); }, "0"},
        {"cbNatOpFidelidade", [&] { return combo("cbNatOpFidelidade"); }, "- Sem Nat. Op."},
        {"cbCfopFidelidade sem natureza", [&] { return QString::number(c<TComboBoxEx2>("cbCfopFidelidade")->count()); }, "0"},
        {"cbTipoEmissao", [&] { return combo("cbTipoEmissao"); }, "[1] Emissão normal"},
        {"pgCertificado", [&] { return QString::number(c<QTabWidget>("pgCertificado")->currentIndex()); }, "1"},
        {"edtCaminhoUniDANFE só leitura", [&] { return QString::number(c<QLineEdit>("edtCaminhoUniDANFE")->isReadOnly()); }, "1"},
        {"edtMulta", [&] { return texto("edtMulta"); }, "0,00"},
        {"rgMostrarPreco", [&] { return QString::number(c<TRadioGroupEx>("rgMostrarPreco")->ItemIndex()); }, "1"},
        {"cbContaCaixaPadrao", [&] { return combo("cbContaCaixaPadrao"); }, "[1.01]  VENDAS"},
        {"cbContaCaixaSuprimento", [&] { return combo("cbContaCaixaSuprimento"); }, "[1.02]  SUPRIMENTO"},
        {"cbCaixa", [&] { return combo("cbCaixa"); }, "[3]  CAIXA 03"},
        {"cbPrecoPadraoVenda itens", [&] { return c<TComboBoxEx2>("cbPrecoPadraoVenda")->itemText(1) + "|" +
                                                  QString::number(c<TComboBoxEx2>("cbPrecoPadraoVenda")->count()); }, "[1]  VAREJO|2"},
        {"seMetaSemanal", [&] { return QString::number(c<QSpinBox>("seMetaSemanal")->value()); }, "20"},
        {"cbEstoquePadraoUSO", [&] { return combo("cbEstoquePadraoUSO"); }, "- Todos"},
        {"mmInfCpl", [&] { return c<QPlainTextEdit>("mmInfCpl")->toPlainText(); },
         "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS."},
        {"edtNomeRemetente", [&] { return texto("edtNomeRemetente"); }, "Digite o Remetente"},
        {"edtPorta", [&] { return texto("edtPorta"); }, "587"},
        {"edtSenha eco", [&] { return QString::number(c<QLineEdit>("edtSenha")->echoMode()); }, "2"},
        {"cbMaquinaDelivery", [&] { return c<TComboBoxEx2>("cbMaquinaDelivery")->itemText(0) + "|" + combo("cbMaquinaDelivery"); }, "ESTA-MAQUINA|"},
        {"edtChave2Me habilitado", [&] { return QString::number(c<QLineEdit>("edtChave2Me")->isEnabled()); }, "0"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.controle);
        EXPECT_EQ(k.valor().toStdString(), k.esperado);
    }
    EXPECT_EQ(linhasAqui(), 0);   // opening writes nothing
}

TEST_F(GeneralSettingsTest, StoredValuesLoadAndAPriceTableChoiceOfAllNeedsTwoTables)
{
    ASSERT_TRUE(db.runSql("INSERT INTO tabela_precos (idTabelaPreco, nome, status) VALUES (1, 'VAREJO', 'A'), (2, 'ATACADO', 'A'), (3, 'VELHA', 'I')"));
    // Stored with a decimal point and shown with a comma and two places, "2,50".
    guardar("contas", "multa", "2.5");
    guardar("InfoGeral", "codContasCaixaVenda", "9.99");   // an account that no longer exists
    guardar("InfoGeral", "idPrecoPadraoVenda", "T");
    guardar("CartaoFidelidade", "Ativado", "True");
    guardar("CartaoFidelidade", "natOp", "7");
    guardar("CartaoFidelidade", "cfop", "5910");
    guardar("NFe", "EmissorNFe", "1");
    guardar("NFe", "TipoCertificado", "0");
    // Three stored forms of a password: encrypted with the settings key, protected as a store
    // secret, and plain text. The window must show the readable value for each of them.
    guardar("InfoGeral", "SenhaDesconto", Criptografar("4711", ChaveConfig(), 2));
    guardar("Email", "SenhaEmail", ProtegerSegredo("s3nha", TEscopoSegredo::Loja));
    guardar("DeliveryWeb", "SenhaIfood", "antiga-em-claro");
    abrir();
    EXPECT_EQ(texto("edtMulta").toStdString(), "2,50");
    // The stored account 9.99 isn't in contas_caixa, so the selection falls back to the default,
    // 1.01.
    EXPECT_EQ(combo("cbContaCaixaPadrao").toStdString(), "[1.01]  VENDAS");
    EXPECT_EQ(combo("cbPrecoPadraoVenda").toStdString(), "[T] Todos");
    EXPECT_EQ(c<TComboBoxEx2>("cbPrecoPadraoVenda")->count(), 4);
    EXPECT_TRUE(c<QLineEdit>("edtPontosPorValorPago")->isEnabled());
    EXPECT_EQ(combo("cbNatOpFidelidade").toStdString(), "[7]  BONIFICACAO");
    EXPECT_EQ(combo("cbCfopFidelidade").toStdString(), "[5910]  BONIFICACAO");
    // Changing the nature refills the CFOP list. Nature 5 owns 5102 and 6102, and only the first
    // is offered.
    c<TComboBoxEx2>("cbNatOpFidelidade")->SetIndexByCode(5);
    EXPECT_EQ(c<TComboBoxEx2>("cbCfopFidelidade")->count(), 1);   // only the "5" CFOPs of that nature
    EXPECT_EQ(combo("cbCfopFidelidade").toStdString(), "[5102]  VENDA MERC");
    // With this emitter chosen the path can't be typed, but the button that picks the file stays
    // usable.
    EXPECT_TRUE(c<QLineEdit>("edtArqConfigUniNFe")->isReadOnly());
    EXPECT_TRUE(c<QPushButton>("btnArqConfigUniNFe")->isEnabled());
    EXPECT_EQ(c<QTabWidget>("pgCertificado")->currentIndex(), 0);
    EXPECT_EQ(texto("edtSenhaDesconto").toStdString(), "4711");
    EXPECT_EQ(texto("edtSenha").toStdString(), "s3nha");
    EXPECT_EQ(texto("edtSenhaIfood").toStdString(), "antiga-em-claro");
}

TEST_F(GeneralSettingsTest, DeliveryMachineListHoldsTheStoredIdAndThisMachineWhenActive)
{
    struct Caso {
        const char *nome;
        const char *ativo;
        const char *gravada;
        const char *itens;
        const char *escolhida;
    };
    // The stored machine is listed without its surrounding blanks. This machine joins the list
    // when delivery is active or when no machine is stored, and it appears once if it is the
    // stored one. With nothing stored it is offered but not selected.
    const Caso casos[] = {
        {"inativo, máquina gravada", "False", " OUTRA ", "OUTRA", "OUTRA"},
        {"ativo em outra máquina", "True", "OUTRA", "OUTRA|ESTA-MAQUINA", "OUTRA"},
        {"ativo nesta máquina", "True", "ESTA-MAQUINA", "ESTA-MAQUINA", "ESTA-MAQUINA"},
        {"nenhuma gravada", "False", "", "ESTA-MAQUINA", ""},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Both keys are written in every round, before the window opens, so no row inherits a
        // value from the one before it.
        guardar("DeliveryWeb", "AtivarDeliveryWeb", k.ativo);
        guardar("DeliveryWeb", "MaquinaDeliveryWeb", k.gravada);
        abrir();
        auto *cb = c<TComboBoxEx2>("cbMaquinaDelivery");
        QStringList itens;
        for (int i = 0; i < cb->count(); ++i) itens << cb->itemText(i);
        EXPECT_EQ(itens.join('|').toStdString(), k.itens);
        EXPECT_EQ(cb->currentText().toStdString(), k.escolhida);
        // The test closes each window itself, so that the next round loads the new values into a
        // fresh one.
        delete janela.data();
    }
}

// The certificate's path keeps its case; the delivery secrets keep theirs and show "*".
TEST_F(GeneralSettingsTest, TypedPathsAndSecretsKeepTheirCaseAndSecretsShowStars)
{
    // The delivery boxes are disabled while delivery is off, and the loop below requires each box
    // to be enabled.
    guardar("DeliveryWeb", "AtivarDeliveryWeb", "True");
    abrir();
    const auto N = QLineEdit::Normal, P = QLineEdit::Password;
    // The contingency reason is the contrast row: it turns typed letters into capitals, while the
    // path and the secrets must not.
    const struct { const char *box; const char *expected; QLineEdit::EchoMode echo; } casos[] = {
        {"edtMotivoContingencia", "CENTRO", N}, {"edtCaminhoA1", "Centro", N},  {"edtChave2Me", "Centro", P},
        {"edtSenhaShIfood", "Centro", P},       {"edtSenhaIfood", "Centro", P},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.box);
        QLineEdit *e = c<QLineEdit>(k.box);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->isEnabled());
        e->clear();
        // Real key events pass through the box's input handling, as a user's typing does;
        // setText() would put the text in directly.
        QTest::keyClicks(e, QStringLiteral("Centro"));
        EXPECT_EQ(texto(k.box).toStdString(), k.expected);
        EXPECT_EQ(e->echoMode(), k.echo);
    }
}

TEST_F(GeneralSettingsTest, SaveWritesEveryStoreProtectsSecretsAndCommitsOnce)
{
    // The file sits in a folder named after the company's CNPJ, because the picker refuses an
    // emitter file that belongs to another company.
    const QString uninfe = home.file(QStringLiteral("%1/UniNfeConfig.xml").arg(QString::fromLatin1(kCnpj)));
    QDir().mkpath(QFileInfo(uninfe).path());
    {
        // The inner block ends the QFile's life here, so the content is on disk and the file
        // closed before the window works with it.
        QFile x(uninfe);
        ASSERT_TRUE(x.open(QIODevice::WriteOnly));
        x.write("<?xml version=\"1.0\"?>\n<nfe_configuracoes><PastaXmlEnvio>/tmp/envio</PastaXmlEnvio><tpEmis>1</tpEmis></nfe_configuracoes>\n");
    }
    TfrmConfiguracoesLivres &f = abrir();
    user->expectFile(TScriptedUser::OpenFile, uninfe);
    f.btnArqConfigUniNFeClick();
    EXPECT_EQ(texto("edtArqConfigUniNFe"), uninfe);
    // Emission type 6 differs from the normal 1, so the save has to record the moment contingency
    // began and to change tpEmis in the emitter's file.
    c<TComboBoxEx2>("cbTipoEmissao")->SetIndexByCode(6);
    c<QLineEdit>("edtMulta")->setText("2,5");
    c<QLineEdit>("edtSenhaDesconto")->setText("4711");
    c<QLineEdit>("edtSenha")->setText("Mail-Pass");
    c<QLineEdit>("edtUsuario")->setText("loja@exemplo.com.br");
    c<QLineEdit>("edtServidorSmtp")->setText("smtp.exemplo.com.br");
    c<QLineEdit>("edtChave2Me")->setText("chave-2me");
    c<QLineEdit>("edtSenhaA1")->setText("pfx-senha");
    c<TComboBoxEx2>("cbCaixa")->SetIndexByCode(3);
    ASSERT_TRUE(f.BtnOkClick());
    EXPECT_TRUE(user->allConsumed());
    // The window may be merely hidden or already destroyed after the save; both count as closed,
    // and the null check covers the second.
    EXPECT_FALSE(janela && janela->isVisible());

    struct Caso {
        const char *grupo, *chave, *esperado;
    };
    // Besides the fields typed above, the list covers defaults nobody touched, which are written
    // too. "2,5" is stored as "2.5", no nature as -1, and an unselected delivery machine leaves no
    // row.
    const Caso casos[] = {
        {"InfoGeral", "tpEmissao", "6"},
        {"InfoGeral", "dhEntradaContingencia", "2026-12-16 11:30:05"},
        {"contas", "multa", "2.5"},
        {"contas", "DiasAtrazo", "0"},
        {"InfoGeral", "codContasCaixaVenda", "1.01"},
        {"InfoGeral", "idPrecoPadraoVenda", "0"},
        {"NFE", "EstoquePadraoUSO", "0"},
        {"InfoGeral", "BatimentoDoCaixa", "True"},
        {"GiroEstoque", "AtivarCalculo", "False"},
        {"POSTO", "QtdeLoteABS", "30"},
        {"CartaoFidelidade", "natOp", "-1"},
        {"Email", "PortaEmail", "587"},
        {"DeliveryWeb", "MaquinaDeliveryWeb", "<nada>"},   // none chosen
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.chave);
        EXPECT_EQ(gravado(k.grupo, k.chave).toStdString(), k.esperado);   // committed
    }
    for (const char *chave : {"SenhaEmail", "Chave2Me", "SenhaCertificado"}) {
        SCOPED_TRACE(chave);
        // Chooses the group each key is stored under, since gravado() needs both and the loop
        // lists only keys.
        const QString g = QString::fromLatin1(chave) == "SenhaEmail" ? "Email" : QString::fromLatin1(chave) == "Chave2Me" ? "DeliveryWeb" : "NFe";
        EXPECT_TRUE(SegredoProtegido(gravado(g.toLatin1().constData(), chave)));
    }
    // Being protected isn't enough: the value must open again with the store scope and give the
    // text that was typed.
    EXPECT_EQ(AbrirSegredo(gravado("DeliveryWeb", "Chave2Me"), TEscopoSegredo::Loja).toStdString(), "chave-2me");
    // Reads the mail account back through the class that uses it, so the window and its consumer
    // have to agree on keys and protection.
    TEmailAcesso email;
    email.Configurar(db.conexao());
    EXPECT_EQ(email.Conta().senha.toStdString(), "Mail-Pass");
    EXPECT_EQ(email.Conta().servidor.toStdString(), "smtp.exemplo.com.br");

    // The release password opens through its reader.
    TControleAcesso acesso(db.conexao(), TControleAcesso::defaultCheckSecret(), "CAIXA-TESTE");
    // The user script types "4711" and the check compares it with the stored password, which
    // proves that the window encrypted it with the key this reader expects.
    TSenha senha(db.conexao(), acesso, ChaveConfig());
    user->expectPassword("4711");
    EXPECT_TRUE(senha.ParaDesconto(false).Value);

    // The station's till goes to the local configuration, and the running program's global changes
    // at once, without a restart.
    EXPECT_EQ(TConfigIni::GetInstance().IdCaixa(), 3);
    EXPECT_EQ(IdCaixaEstacao, 3);
    QFile x(uninfe);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    const QByteArray xml = x.readAll();
    // Only the emission type changes; the folder element next to it must come through the rewrite
    // untouched.
    EXPECT_TRUE(xml.contains("<tpEmis>6</tpEmis>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<PastaXmlEnvio>/tmp/envio</PastaXmlEnvio>"));
}

TEST_F(GeneralSettingsTest, RefusedValuesStopTheSaveBeforeAnyWrite)
{
    struct Caso {
        const char *nome;
        // antesDeAbrir stores settings that the window will load and naJanela edits its controls
        // afterwards. Each row needs one of them and uses the empty function for the other.
        std::function<void()> antesDeAbrir, naJanela;
        const char *mensagem;
    };
    const auto nada = [] {};
    const Caso casos[] = {
        {"giro sem tempo", [&] { guardar("GiroEstoque", "AtivarCalculo", "True"); }, nada,
         "O tempo de duração do estoque deve ser maior que zero."},
        {"pontos pagos vazio", nada, [&] { c<QLineEdit>("edtPontosPorValorPago")->clear(); },
         "O fator Pontos por valor pago deve ser maior que zero"},
        {"pontos pagos zero", nada, [&] { c<QLineEdit>("edtPontosPorValorPago")->setText("0"); },
         "O fator Pontos por valor pago deve ser maior que zero"},
        {"validade 10000", nada, [&] { c<QLineEdit>("edtValidadePontos")->setText("10000"); },
         "A validade dos pontos deve ser maior que zero e menor que ou igual a 9999"},
        {"pontos de venda vazio", nada, [&] { c<QLineEdit>("edtPontosPorValorDeVenda")->clear(); },
         "O fator Pontos por valor de venda deve ser maior ou igual a 1"},
    };
    // The three points checks apply only while the loyalty card is active, so it is switched on
    // for all rows.
    guardar("CartaoFidelidade", "Ativado", "True");
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Undoes the first row's setting; otherwise its stock turnover message would come up in
        // the later rows as well.
        guardar("GiroEstoque", "AtivarCalculo", "False");
        k.antesDeAbrir();
        // Counted after the row's own settings are stored, so any difference later comes from the
        // refused save.
        const int antes = linhasAqui();
        TfrmConfiguracoesLivres &f = abrir();
        k.naJanela();
        // Moves away from the first page so that finding index 0 after the refusal proves the
        // window went back to it.
        f.Paginas()->setCurrentIndex(3);
        user->expectMessage(QString::fromUtf8(k.mensagem));
        EXPECT_FALSE(f.BtnOkClick());
        EXPECT_TRUE(user->allConsumed());
        EXPECT_EQ(f.Paginas()->currentIndex(), 0);
        EXPECT_TRUE(janela->isVisible());
        EXPECT_EQ(linhasAqui(), antes);   // not even in the open transaction
        EXPECT_EQ(cfg("InfoGeral", "dhEntradaContingencia").toStdString(), "<nada>");
        delete janela.data();
    }
    // The limits themselves pass; inactive loyalty skips the checks but is still written.
    guardar("GiroEstoque", "AtivarCalculo", "False");
    TfrmConfiguracoesLivres &f = abrir();
    // 9999 is the highest accepted value, next to the refused 10000 in the table above.
    c<QLineEdit>("edtValidadePontos")->setText("9999");
    ASSERT_TRUE(f.BtnOkClick());
    EXPECT_EQ(gravado("CartaoFidelidade", "ValidadePontos").toStdString(), "9999");
    abrir();
    c<QCheckBox>("cbAtivarCartaoFidelidade")->click();
    // The same empty box that was refused above is accepted now that the card is off, and it is
    // stored as an empty text.
    c<QLineEdit>("edtPontosPorValorPago")->clear();
    ASSERT_TRUE(janela->BtnOkClick());
    EXPECT_EQ(gravado("CartaoFidelidade", "Ativado").toStdString(), "False");
    EXPECT_EQ(gravado("CartaoFidelidade", "PontosPorValorPago").toStdString(), "");
}

TEST_F(GeneralSettingsTest, MatrixPrintersReachTheTableOnlyWithTheSave)
{
    ASSERT_TRUE(db.runSql("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('IMPRESSORAMATRICIAL', 'EPSON LX', '/dev/lp0'), "
                          "('IMPRESSORAMATRICIAL', 'OKI', '192.168.0.9')"));
    // The table as another session sees it, which means committed rows only.
    const auto tabela = [&] {
        return db.scalar("SELECT COALESCE(GROUP_CONCAT(chave, '=', valor ORDER BY chave SEPARATOR ';'), '') FROM configuracoes "
                         "WHERE grupo = 'IMPRESSORAMATRICIAL'").toStdString();
    };
    // The same query on the window's connection, where rows written but not committed would show.
    // Comparing this one after a cancel proves that nothing was written at all.
    const auto aqui = [&] {
        QSqlQuery q(db.conexao().database());
        q.exec("SELECT COALESCE(GROUP_CONCAT(chave, '=', valor ORDER BY chave SEPARATOR ';'), '') FROM configuracoes "
               "WHERE grupo = 'IMPRESSORAMATRICIAL'");
        return q.next() ? q.value(0).toString().toStdString() : std::string("?");
    };
    const std::string original = "EPSON LX=/dev/lp0;OKI=192.168.0.9";
    // Makes one edit of each kind: a new printer, a changed address and a deletion. The count goes
    // 2 + 1 - 1 and ends at 2 again, so the rows themselves are compared later. It looks up the
    // grid in the newest window, so f must be that one.
    const auto editar = [&](TfrmConfiguracoesLivres &f) {
        QStandardItemModel *m = f.Impressoras();
        EXPECT_EQ(m->rowCount(), 2);
        f.NovaImpressora("GENERICA", "/dev/usb/lp1");
        m->item(0, 1)->setText("/dev/lp2");   // EPSON LX moves
        auto *grade = c<QTableView>("DBGridEx1");
        grade->setCurrentIndex(m->index(1, 0));
        QTest::keyClick(grade, Qt::Key_Delete);   // OKI goes, without a question
        EXPECT_EQ(m->rowCount(), 2);
    };

    // "Cancelar" and Esc: the table as it was, even in the open transaction.
    TfrmConfiguracoesLivres &f1 = abrir();
    editar(f1);
    f1.BtnCancelClick();
    EXPECT_EQ(aqui(), original);
    TfrmConfiguracoesLivres &f2 = abrir();
    editar(f2);
    // The question is scripted twice, first refused and then accepted, so one window shows both
    // outcomes of Esc.
    user->expectMessage("Deseja sair sem salvar as alterações?", IUserInteraction::IdNo);
    QTest::keyClick(c<QLineEdit>("edtEspecie"), Qt::Key_Escape);
    EXPECT_TRUE(f2.isVisible());   // "no" keeps every edit
    EXPECT_EQ(f2.Impressoras()->rowCount(), 2);
    user->expectMessage("Deseja sair sem salvar as alterações?", IUserInteraction::IdYes);
    QTest::keyClick(c<QLineEdit>("edtEspecie"), Qt::Key_Escape);
    EXPECT_FALSE(f2.isVisible());
    EXPECT_EQ(aqui(), original);

    // The row check drops a row without name or address.
    TfrmConfiguracoesLivres &f3 = abrir();
    editar(f3);
    // The three messages come in the order of the three actions below: a new row without a name, a
    // new row without an address, and an existing name emptied.
    user->expectMessage("Digite o nome da Impressora.").expectMessage("Digite o endereço da Impressora.").expectMessage("Digite o nome da Impressora.");
    f3.NovaImpressora("", "/dev/lp9");
    f3.NovaImpressora("SEM PORTA", "");
    f3.Impressoras()->item(0, 0)->setText("");   // an edited name emptied: its posted texts come back
    EXPECT_EQ(f3.Impressoras()->item(0, 0)->text().toStdString(), "EPSON LX");
    EXPECT_EQ(f3.Impressoras()->rowCount(), 2);
    EXPECT_EQ(tabela(), original);
    // Messages of the save itself aren't the subject here, so unscripted ones are let through from
    // this point on.
    user->allowUnexpectedMessages(true);
    ASSERT_TRUE(f3.BtnOkClick());
    // All edits arrive together: the moved EPSON LX, the new GENERICA, no OKI and neither of the
    // two refused rows.
    EXPECT_EQ(tabela(), "EPSON LX=/dev/lp2;GENERICA=/dev/usb/lp1");
}

TEST_F(GeneralSettingsTest, UnwritableEmitterFileIsToldAndTheSaveGoesOn)
{
    const QString uninfe = home.file("UniNfeConfig.xml");
    QFile x(uninfe);
    ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    x.write("isto nao e xml");
    x.close();
    // The path is stored directly instead of being picked, so the picker's company check plays no
    // part in this test.
    guardar("InfoGeral", "arqConfigUniNFe", uninfe);
    TfrmConfiguracoesLivres &f = abrir();
    user->expectMessage("Não foi possível atualizar o tipo de emissão no arquivo do UniNFe: ");
    ASSERT_TRUE(f.BtnOkClick());
    EXPECT_TRUE(user->allConsumed());
    // The emission type is committed although the emitter's file couldn't be updated; the file
    // problem only causes a message.
    EXPECT_EQ(gravado("InfoGeral", "tpEmissao").toStdString(), "1");
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.readAll().toStdString(), "isto nao e xml");   // left as it was
}

TEST_F(GeneralSettingsTest, CertificateChoiceWritesItsKindAtOnceAndTakesTheSerial)
{
    int pedidos = 0;
    // Stands in for the certificate dialog: it counts its calls and returns a fixed serial number.
    // It holds pedidos by reference, so it must be replaced before the test ends.
    SeletorCertificado::Registrar([&](TConexao &) {
        ++pedidos;
        TReturnString r;
        r.HasError = false;
        r.Value = QStringLiteral("4F2A9C");
        return r;
    });
    TfrmConfiguracoesLivres &f = abrir();
    c<QTabWidget>("pgCertificado")->setCurrentIndex(1);
    f.BitBtn3Click();
    EXPECT_EQ(pedidos, 1);
    EXPECT_EQ(texto("edtNumeroSerieCertificado").toStdString(), "4F2A9C");
    // The window's connection already sees the kind that belongs to page 1, before any save, while
    // the other session below doesn't.
    EXPECT_EQ(cfg("NFe", "TipoCertificado").toStdString(), "1");
    EXPECT_EQ(gravado("NFe", "TipoCertificado").toStdString(), "<nada>");   // written, not committed
    // A default result carries no serial number, and the box must keep the one it had.
    SeletorCertificado::Registrar([](TConexao &) { return TReturnString(); });
    f.BitBtn3Click();
    EXPECT_EQ(texto("edtNumeroSerieCertificado").toStdString(), "4F2A9C");
    // The registration outlives this test, so an empty function is put in its place.
    SeletorCertificado::Registrar({});
    f.BtnCancelClick();
    // Drops the certificate kind that was written but not committed, so it doesn't stay pending on
    // the connection.
    db.conexao().Rollback();
}

TEST_F(GeneralSettingsTest, PickersFillTheirBoxesAndAnotherCompanysEmitterFileIsRefused)
{
    TfrmConfiguracoesLivres &f = abrir();
    // A known earlier value, so that the refused file in the last row can be seen to leave the box
    // unchanged.
    c<QLineEdit>("edtArqConfigUniNFe")->setText("/antes/UniNfeConfig.xml");
    struct Caso {
        const char *nome;
        TScriptedUser::Kind tipo;
        const char *escolhido;
        // A pointer to the click handler lets each row name its own button. The loop calls it on
        // the open window and also compares it, to know which row expects the refusal message.
        void (TfrmConfiguracoesLivres::*botao)();
        const char *caixa;
        const char *esperado;
    };
    // The rows share one window and their order matters: each cancelled choice follows a
    // successful one for the same box and must leave that value in place. The schema folder gains
    // a final slash, while file paths are taken over unchanged, with their case.
    const Caso casos[] = {
        {"pasta de schemas", TScriptedUser::Directory, "/srv/schemas", &TfrmConfiguracoesLivres::BitBtn1Click, "edtSchemas", "/srv/schemas/"},
        {"pasta cancelada", TScriptedUser::Directory, "", &TfrmConfiguracoesLivres::BitBtn1Click, "edtSchemas", "/srv/schemas/"},
        {"certificado A1", TScriptedUser::OpenFile, "/certs/loja.pfx", &TfrmConfiguracoesLivres::BitBtn5Click, "edtCaminhoA1", "/certs/loja.pfx"},
        {"ACs confiáveis", TScriptedUser::OpenFile, "/certs/Cadeia-SEFAZ.pem", &TfrmConfiguracoesLivres::btnArquivoCAsClick,
         "edtArquivoCAs", "/certs/Cadeia-SEFAZ.pem"},
        {"ACs cancelado", TScriptedUser::OpenFile, "", &TfrmConfiguracoesLivres::btnArquivoCAsClick, "edtArquivoCAs",
         "/certs/Cadeia-SEFAZ.pem"},
        {"módulo do token", TScriptedUser::OpenFile, "/usr/lib/pkcs11/libToken.so", &TfrmConfiguracoesLivres::btnModuloPKCS11Click,
         "edtModuloPKCS11", "/usr/lib/pkcs11/libToken.so"},
        {"visualizador", TScriptedUser::OpenFile, "/opt/unidanfe/unidanfe", &TfrmConfiguracoesLivres::btnCaminhoUniDANFEClick,
         "edtCaminhoUniDANFE", "/opt/unidanfe/unidanfe"},
        {"UniNFe de outra empresa", TScriptedUser::OpenFile, "/uninfe/99888777000166/UniNfeConfig.xml",
         &TfrmConfiguracoesLivres::btnArqConfigUniNFeClick, "edtArqConfigUniNFe", "/antes/UniNfeConfig.xml"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // An empty path plays the part of a dialog closed without a choice.
        user->expectFile(k.tipo, QString::fromUtf8(k.escolhido));
        if (k.botao == &TfrmConfiguracoesLivres::btnArqConfigUniNFeClick)
            user->expectMessage(QStringLiteral("O arquivo selecionado não pertence a esta empresa."));
        (f.*k.botao)();
        EXPECT_TRUE(user->allConsumed());
        EXPECT_EQ(texto(k.caixa).toStdString(), k.esperado);
    }
}
