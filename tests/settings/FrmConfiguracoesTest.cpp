/*
 * Drives the settings window through its named widgets and checks what ends up in the stores
 * behind it: the company row, the settings table, the configuration file, the SAT settings and the
 * global company copy. The fixture points the shared singletons and globals at a temporary home, a
 * seeded test database and a scripted user before a window exists, and takes them back afterwards.
 * A typical test seeds the company row, opens the window, edits widgets, queues the dialogs it
 * expects, saves, and reads the stores back without going through the window. Queuing comes before
 * the action because a dialog is answered while that action is still running.
 */
#include "core/BaseConfig.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/EditQuery.h"
#include "core/Globais.h"
#include "core/IniFile.h"
#include "core/MachineId.h"
#include "printers/SpoolerProvider.h"
#include "sat/ConfigSat.h"
#include "settings/FrmConfiguracoes.h"
#include "settings/RegimesISS.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditEx.h"
#include "ui/RadioGroupEx.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {
// Its check digits are valid, so a save passes the CNPJ check. The refused-save test changes just
// the last two digits to 00, and the UniNFe test uses the number as a folder name.
const char *kCnpj = "11222333000181";

// Two installed printers, whatever CUPS has.
class TSpoolerRoteirizado : public ISpoolerProvider {
public:
    // The order counts: the saving test picks index 1 and expects ELGIN_I9 in the configuration
    // file.
    QStringList impressoras() override { return {QStringLiteral("EPSON_TM_T20"), QStringLiteral("ELGIN_I9")}; }
    QString padrao() override { return QStringLiteral("EPSON_TM_T20"); }
    // Hands out no printer, so nothing in these tests can reach a real device through this
    // provider.
    std::unique_ptr<QPrinter> criar(const QString &) override { return nullptr; }
};

// Shared ground for the window tests. Its members are destroyed after TearDown has run, so
// TearDown must first drop the raw pointers to the database and the spooler that SetUp handed to
// globals.
class SettingsWindowTest : public ::testing::Test {
public:
    TTestHome home;
    TTestDatabase db;
    TSpoolerRoteirizado spooler;
    std::unique_ptr<TScriptedUser> user;
    // The window releases itself after a successful save or a close. The QPointer then turns null,
    // which the tests check, and which makes the delete in TearDown harmless.
    QPointer<TfrmConfiguracoes> janela;

    void SetUp() override
    {
        ASSERT_DB(db);
        // Set before the old instances are dropped, so the next GetInstance starts from this
        // test's own path and not from settings another test left in memory.
        ArquivoConfig = home.file("loja.cfg");
        TConfigIni::DeleteInstance();
        TConfigSATBlo::DeleteInstance();
        // Makes the serial shown in edtSerial the same on each machine; the opening test compares
        // it with this text.
        SetSerialMaquinaOverride(QStringLiteral("SERIAL-TESTE"));
        SpoolerProvider::install(&spooler);
        SetConexaoDados(&db.conexao());
        TDM1 &dm = TDM1::GetInstance();
        dm.UsarConexao(&db.conexao());
        dm.CriaUpdateSQL();
        user = std::make_unique<TScriptedUser>();
        // The company copy is a global. The refused-save test expects its Bairro to be empty,
        // which would mean nothing if an earlier test's save could still be in it.
        DadosEmpresa = TEmpresa();
        // The lookup tables hold rows that the window must leave out as well as rows it must list:
        // an entry-type nat_op, a caixa of type B, a transfer account and a debit account. The
        // CNAE written as 1''2 is stored as 1'2, a code that would break SQL built by pasting text
        // together.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO cidades (codCidade, cidade, uf) VALUES ('2304400', 'FORTALEZA', 'CE'), ('3550308', 'SAO PAULO', 'SP');"
            "INSERT INTO cnaes (idCnae, descricao) VALUES ('4711302', 'SUPERMERCADOS'), ('5611201', 'RESTAURANTES'), ('1''2', 'ASPAS');"
            "INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (5, 'VENDA', 'S'), (6, 'DEVOLUCAO', 'E'), (7, 'BONIFICACAO', 'S');"
            "INSERT INTO caixas (idCaixa, descricao, tipo) VALUES (1, 'CAIXA 01', 'C'), (2, 'COFRE', 'B');"
            "INSERT INTO maquineta_pos (idMaquinetaPos, descricao) VALUES (3, 'STONE'), (4, 'CIELO');"
            "INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES"
            " ('1.01', 'RECARGAS', 'L', 'C', 0), ('1.02', 'TRANSFERENCIA', 'L', 'C', 1), ('2.01', 'DESPESAS', 'L', 'D', 0);")));
    }
    void TearDown() override
    {
        // The window goes first, while the dataset, connection and scripted user it may still use
        // exist. After a self-release this deletes null, which does nothing.
        delete janela.data();
        TEditQuery *e = TDM1::GetInstance().zqEmpresa;
        // A test that never saves leaves the company dataset in edit or insert state; cancelling
        // drops the pending row before the dataset is closed.
        if (e->State() == TDataSetState::dsEdit || e->State() == TDataSetState::dsInsert) e->Cancel();
        e->Close();
        // The data module lets go of the connection before it is deleted, and the global
        // connection pointer is cleared next, all ahead of the database member's own destruction.
        TDM1::GetInstance().UsarConexao(nullptr);
        TDM1::DeleteInstance();
        SetConexaoDados(nullptr);
        SpoolerProvider::install(nullptr);
        ResetSerialMaquina();
        TConfigIni::DeleteInstance();
        TConfigSATBlo::DeleteInstance();
        ArquivoConfig.clear();
        user.reset();
    }

    // Adds the one company row most tests start from; extra is more SQL run in the same script.
    // The id is fixed at 1, so a loop that calls this again deletes the old row first. Both
    // arguments go into a single arg call, so a percent sign in extra is not taken for a
    // placeholder. A failed assertion here leaves this helper, not the calling test.
    void empresa(const QString &extra = {})
    {
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO empresa (idEmpresa, razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, crt, lucro, "
                                             "perfil, tpAtividade, ambiente, codigoReceita, tributacaoIss) VALUES (1, 'LOJA TESTE LTDA', "
                                             "'LOJA TESTE', '%1', '', 'CE', 'FORTALEZA', '2304400', 3, 'R', 'A', '0', 2, '5555', 8);%2")
                                  .arg(QString::fromLatin1(kCnpj), extra)));
    }
    // Opens the window on whatever is stored at that moment, so rows and settings must be seeded
    // beforehand. Only the latest window is tracked: calling this again while one is open would
    // leave the first without an owner.
    TfrmConfiguracoes &abrir()
    {
        janela = new TfrmConfiguracoes;
        janela->show();
        return *janela;
    }
    // Finds a widget by object name and type, and gives null when either does not match. Callers
    // mostly use the result at once, so renaming a widget in the form means renaming it here too.
    template <class T> T *c(const char *nome) { return janela->findChild<T *>(QString::fromLatin1(nome)); }
    TComboBoxEx2 *cb(const char *nome) { return c<TComboBoxEx2>(nome); }
    // The operator's choice: a change the rules see.
    void escolher(const char *nome, int indice) { cb(nome)->setCurrentIndex(indice); }
    QString ini(const char *secao, const char *chave) { return IniFile::read(ArquivoConfig, QString::fromLatin1(secao), QString::fromLatin1(chave), QStringLiteral("<nada>")); }
    // A stored NULL comes back as the text <null>, so it cannot pass for an empty value. The names
    // are pasted into the SQL and must therefore stay plain literals.
    QString cfg(const QString &grupo, const QString &chave)
    {
        return db.scalar(QStringLiteral("SELECT COALESCE(valor, '<null>') FROM configuracoes WHERE grupo = '%1' AND chave = '%2'").arg(grupo, chave));
    }
    // Packs the compared columns into one string. CONCAT_WS skips NULL arguments, which would
    // shift the later fields, so lucro and cnaeSecundarios are replaced by <null> to hold their
    // places.
    QString linhaEmpresa()
    {
        return db.scalar(QStringLiteral("SELECT CONCAT_WS('|', cnpj, ie, crt, COALESCE(lucro, '<null>'), perfil, tpAtividade, ambiente, bairro, "
                                        "COALESCE(cnaeSecundarios, '<null>'), tributacaoIss) FROM empresa"));
    }
    // The whole settings table as one sorted string, for comparing before and after. Without the
    // COALESCE a row with a NULL value would vanish from GROUP_CONCAT and a change to it would go
    // unnoticed.
    QString tabelaConfig() { return db.scalar(QStringLiteral("SELECT GROUP_CONCAT(grupo, '/', chave, '=', COALESCE(valor, '') ORDER BY grupo, chave) FROM configuracoes")); }
    // Raw bytes, so even a rewrite with different formatting counts as a change. A file that does
    // not exist reads the same as an empty one.
    QByteArray arquivoConfig()
    {
        QFile f(ArquivoConfig);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Calls the handler directly because its result tells a completed save from a refused one. The
    // error test clicks the real button instead, since there the button's own handling is the
    // point.
    bool salvar() { return janela->BtnOkClick(); }
};
}

TEST_F(SettingsWindowTest, OpeningAnEmptyCompanyTableInsertsTheRowWithRevenueCode1210AndTheDefaults)
{
    TfrmConfiguracoes &f = abrir();
    // With no company row to edit, the window starts an insert, and the values below are what a
    // new installation is offered.
    EXPECT_EQ(f.ZQMestre()->State(), TDataSetState::dsInsert);
    EXPECT_EQ(c<QLineEdit>("DBEditEx4")->text().toStdString(), "1210");
    EXPECT_EQ(f.Paginas()->currentIndex(), 0);
    QStringList abas;
    for (int i = 0; i < f.Paginas()->count(); ++i) abas << f.Paginas()->tabText(i);
    EXPECT_EQ(abas.join('|').toStdString(), "Cadastro da Empresa|Contador|Conexão|NF-e/ NFC-e/MDF-e|SAT/MFe|NFSe|MINI-IMPRESSORA|"
                                            "Recarga on-line|TEF|Balança|Geral");
    EXPECT_EQ(f.minimumSize(), QSize(570, 635));
    EXPECT_EQ(c<QPushButton>("BtnOk")->toolTip().toStdString(), "Salvar e Sair");
    EXPECT_EQ(cb("cbPerfil")->currentText().toStdString(), "[B] Perfil B");
    // No CRT is chosen yet, and the profit regime stays locked until one allows it. The saving
    // test shows the other side: a stored CRT of 3 unlocks it.
    EXPECT_EQ(cb("cbCRT")->currentIndex(), -1);
    EXPECT_FALSE(cb("cbLucro")->isEnabled());
    EXPECT_EQ(cb("cbNatOp")->currentText().toStdString(), "- Sem Nat. Op.");
    // Two of the three seeded operations are exits; the third entry is the "- Sem Nat. Op." line.
    EXPECT_EQ(cb("cbNatOp")->count(), 3);   // exits only
    EXPECT_EQ(c<TRadioGroupEx>("rgEmissorNFe")->ItemIndex(), 1);
    EXPECT_EQ(cb("cbSSLType")->currentText().toStdString(), "LT_TLSv1_2");
    EXPECT_EQ(c<QSpinBox>("seTimeOut")->value(), 30000);
    EXPECT_EQ(c<QLineEdit>("edtNomeDLL")->text().endsWith("libsat.so"), true);
    EXPECT_EQ(cb("cbFabricante")->currentText().toStdString(), "[3] Nenhuma");
    EXPECT_EQ(cb("cbPorta")->currentText().toStdString(), "COM0");   // the stored default joins the list
    EXPECT_EQ(cb("cbBaudRate")->currentText().toStdString(), "9600");
    EXPECT_EQ(c<QLineEdit>("edtVersaoRecarga")->text().toStdString(), "3.95");
    EXPECT_EQ(cb("cbContasCaixaRegarca")->count(), 1);   // credit, not a transfer
    // Of the two seeded caixas, the one of type B is left out.
    EXPECT_EQ(cb("cbCaixaRecarga")->count(), 1);
    EXPECT_EQ(c<QLineEdit>("edtCodigoLojaDTEF")->text().toStdString(), "00000000");
    EXPECT_EQ(cb("cbMaquinetaTef")->currentText().toStdString(), "[3]  STONE");
    EXPECT_EQ(cb("cmbBalanca")->count(), 30);
    EXPECT_EQ(cb("cmbPortaSerial")->currentText().toStdString(), "COM1");
    EXPECT_EQ(c<QLineEdit>("edtSerial")->text().toStdString(), "SERIAL-TESTE");
    EXPECT_TRUE(c<QCheckBox>("cbBloquearEstoqueNegativo")->isChecked());
    // Asks for isHidden and not for visibility, because a widget on a page that is not current is
    // invisible anyway. The stored value behind this box still has to survive a save, which the
    // next saving test checks.
    EXPECT_TRUE(c<QCheckBox>("cbEmitirSomenteImprimirVenda")->isHidden());
}

TEST_F(SettingsWindowTest, TypedTextIsUpperCasedExceptTheBoxesThatKeepTheirCase)
{
    empresa();
    abrir();
    // The UniNFe emitter makes every NF-e folder box editable, a proxy the proxy's boxes.
    c<TRadioGroupEx>("rgEmissorNFe")->SetItemIndex(1);
    // The proxy password box is among the cases and would refuse typing while no proxy is chosen.
    escolher("cbRedeProxy", 1);
    const auto N = QLineEdit::Normal, P = QLineEdit::Password;
    // The first two boxes show the general upper-casing rule; the rest are exceptions, where
    // changing the case would spoil a password, a key, a login or a path. The echo column tells
    // which of them hide what is typed.
    const struct { const char *box; const char *expected; QLineEdit::EchoMode echo; } cases[] = {
        {"DBEdit7", "CENTRO", N},          {"edtMensagem", "CENTRO", N},        {"edtAssinatura", "Centro", N},
        {"edtChaveAcessoValidador", "Centro", N}, {"edtLocalDataBase", "Centro", N}, {"edtLocalHostName", "Centro", N},
        {"EdtLocalPassword", "Centro", P}, {"edtLocalUser", "Centro", N},       {"edtLoginLoja", "Centro", N},
        {"edtNomePrimario", "Centro", N},  {"edtSenhaPrimaria", "Centro", P},
        // The SAT's secrets.
        {"edtCodigoAtivacao", "Centro", P}, {"edtRedeCodigo", "Centro", P},     {"edtRedeSenha", "Centro", P},
        {"edtRedeProxySenha", "Centro", P},
        // Paths.
        {"edtLog", "Centro", N},           {"edtNomeDLL", "Centro", N},         {"edtDiretorioXML", "Centro", N},
        {"edtIntegradorInput", "Centro", N}, {"edtIntegradorOutput", "Centro", N}, {"edtCaminhoComprovante", "Centro", N},
        {"dbeNfeAguardando", "Centro", N}, {"dbeNfeEnviar", "Centro", N},       {"dbeNfeEnviadas", "Centro", N},
        {"dbeNfeRecusadas", "Centro", N},  {"dbeNfeRetorno", "Centro", N},      {"DBEditEx25", "Centro", N},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.box);
        QLineEdit *e = c<QLineEdit>(k.box);
        ASSERT_NE(e, nullptr);
        // A disabled or read-only box would ignore the keys and look like a casing failure, so
        // that cause is ruled out first.
        ASSERT_TRUE(e->isEnabled() && !e->isReadOnly());
        e->clear();
        // Sends key presses rather than calling setText, so the text passes through the same input
        // handling as an operator's typing. With a password echo, text() still returns the real
        // characters.
        QTest::keyClicks(e, QStringLiteral("Centro"));
        EXPECT_EQ(e->text().toStdString(), k.expected);
        EXPECT_EQ(e->echoMode(), k.echo);
    }
    // The SAT data version takes digits and points only.
    QLineEdit *v = c<QLineEdit>("edtVersaoEnt");
    v->clear();
    // Each letter is refused on its own and the typing goes on: from 0a.0b7 the characters 0,
    // point, 0 and 7 remain, giving 0.07.
    QTest::keyClicks(v, QStringLiteral("0a.0b7"));
    EXPECT_EQ(v->text().toStdString(), "0.07");
}

TEST_F(SettingsWindowTest, SavingWritesEveryStoreAsMappedAndRefreshesTheCompanyCopy)
{
    empresa();
    // The first row must show up in the SiTef box. The second belongs to a hidden check box and
    // must come out of the save still True.
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('TEF', 'CODIGOLOJA', '12345678'),"
                                         " ('INFOGERAL', 'EMITIRSOMENTEIMPRIMIRVENDA', 'True');")));
    abrir();
    EXPECT_EQ(c<QLineEdit>("edtCodigoLojaSITEF")->text().toStdString(), "12345678");
    // The list position is the stored CRT minus one, so the seeded 3 selects index 2, and choosing
    // index 0 below saves 1.
    EXPECT_EQ(cb("cbCRT")->currentIndex(), 2);
    EXPECT_TRUE(cb("cbLucro")->isEnabled());

    c<QLineEdit>("DBEdit7")->setText(QStringLiteral("ALDEOTA"));
    escolher("cbCRT", 0);   // Regime Normal -> Simples Nacional
    // Leaving the normal regime clears the profit choice, and the seeded R must therefore be saved
    // as NULL.
    EXPECT_EQ(cb("cbLucro")->currentIndex(), -1);
    escolher("cbTpAtividade", 1);
    c<QLineEdit>("edtLocalDataBase")->setText(QStringLiteral("mavo"));
    c<QLineEdit>("edtLocalPort")->setText(QStringLiteral("3307"));
    c<QSpinBox>("seQtdeServidores")->setValue(2);
    c<QSpinBox>("seIdServidor")->setValue(7);
    c<TRadioGroupEx>("rgEmissorNFe")->SetItemIndex(0);
    c<QCheckBox>("cbImpSaidaPis")->setChecked(true);
    c<QCheckBox>("cbNFCe")->setChecked(true);
    cb("cbNatOp")->setCurrentIndex(cb("cbNatOp")->findText("[7]  BONIFICACAO"));
    c<QSpinBox>("seTentativaEmissao")->setValue(6);
    c<QLineEdit>("edtAssinatura")->setText(QStringLiteral("AbC123"));
    c<QSpinBox>("seNumeroCaixa")->setValue(12);
    escolher("cbRegTribISSQN", 4);
    escolher("cbIndRatISSQN", 1);
    // The stored code is the number in the entry's label. For this city the labels run without
    // gaps, so index 6 is saved as 7.
    escolher("cbTributacaoISS", 6);
    // The maker has to be chosen before the printer: the printer list is filled only for the
    // spooler makers, and index 1 does not exist until then.
    escolher("cbFabricante", cb("cbFabricante")->findText("[2] Spooler"));
    cb("cbImpressora")->setCurrentIndex(1);
    c<QLineEdit>("edtMensagem")->setText(QStringLiteral("OBRIGADO"));
    // Mixed case and the characters & and = must reach the table unchanged.
    c<QLineEdit>("edtLoginLoja")->setText(QStringLiteral("aB&c=d"));
    escolher("cbContasCaixaRegarca", 0);
    escolher("cbCaixaRecarga", 0);
    c<QCheckBox>("cbTef")->setChecked(true);
    c<TRadioGroupEx>("rgTEF")->SetItemIndex(0);
    // Both store codes are filled in, yet there is one CODIGOLOJA row. Type 0 is selected, so
    // 87654321 has to win over the 99999999 in the other box.
    c<QLineEdit>("edtCodigoLojaDTEF")->setText(QStringLiteral("87654321"));
    c<QLineEdit>("edtCodigoLojaSITEF")->setText(QStringLiteral("99999999"));
    // Index 1 is the second seeded terminal, so the id saved is 4 and not the position.
    escolher("cbMaquinetaTef", 1);
    escolher("cmbBalanca", 2);
    // The cmb names belong to the scale; the printer's speed is the separate cbBaudRate.
    escolher("cmbBaudRate", cb("cmbBaudRate")->findText("4800"));
    escolher("cmbParity", 2);
    c<QCheckBox>("cbEstoqueProducao")->setChecked(true);
    // Needed for the save to go through: no number is stored in this test, and an empty one is
    // refused.
    c<QLineEdit>("edtWhatsapp")->setText(QStringLiteral("85999887766"));

    // Asked because the CRT goes from 3 to 1. The refused-save test declines the same question and
    // finds it by its opening words.
    user->expectMessage(QStringLiteral("Ao trocar o CRT da empresa, uma atualização nos impostos deverá ser feita.\rDeseja Continuar?"),
                        IUserInteraction::IdYes);
    ASSERT_TRUE(salvar());
    EXPECT_TRUE(user->allConsumed());
    // No event loop runs between the save and the check, so the pending deletion has to be
    // delivered by hand before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the window's deferred release
    EXPECT_TRUE(janela.isNull());

    // The company row (posted, committed by the close).
    EXPECT_EQ(linhaEmpresa().toStdString(), "11222333000181||1|<null>|A|1|2|ALDEOTA|<null>|7");
    EXPECT_EQ(DadosEmpresa.Bairro.toStdString(), "ALDEOTA");
    EXPECT_EQ(DadosEmpresa.CRT, 1);
    EXPECT_EQ(DadosEmpresa.TributacaoIss, 7);

    // Settings rows, group and key upper-cased.
    const struct { const char *grupo, *chave, *valor; } rows[] = {
        {"MYSQL", "QTDESERV", "2"},          {"MYSQL", "IDSERV", "7"},
        {"NFE", "EMISSORNFE", "0"},          {"INFOGERAL", "TROCADOCRT", "True"},
        {"NFE", "SAIDAPIS", "True"},         {"NFE", "SAIDACOFINS", "False"},
        {"NFCE", "ATIVADO", "True"},         {"NFCE", "NATOP", "7"},
        {"NFE", "TENTATIVAEMISSAO", "6"},    {"NFE", "SSLTYPE", "5"},
        {"INFOGERAL", "PRASOCANCELAMENTO", "120"}, {"INFOGERAL", "FORMATOSUBPASTAS", "yyyymm"},
        {"SAT", "TRANSMITIRVFPEPOSTERIORMENTE", "True"},
        {"INFOGERAL", "EMITIRSOMENTEIMPRIMIRVENDA", "True"},
        {"REGARGA", "LOGINLOJA", "aB&c=d"},  {"REGARGA", "VERSAORECARGA", "3.95"},
        {"REGARGA", "CONTASCAIXAREGARCA", "1.01"}, {"REGARGA", "CAIXARECARGA", "1"},
        {"TEF", "CODIGOLOJA", "87654321"},   {"TEF", "IDMAQUINETATEF", "4"},
        {"ESTOQUE", "CALCULAR_PRODUCAO_PROPRIA", "S"}, {"ESTOQUE", "MODULO_PRODUCAO", "N"},
        {"INFOGERAL", "WHATSAPP", "85999887766"},
    };
    // Some rows were never touched above, such as SSLTYPE, PRASOCANCELAMENTO, FORMATOSUBPASTAS and
    // VERSAORECARGA; a save has to write their shown defaults too.
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.grupo) + "/" + r.chave);
        EXPECT_EQ(cfg(r.grupo, r.chave).toStdString(), r.valor);
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM configuracoes WHERE grupo <> UPPER(grupo) OR chave <> UPPER(chave)").toStdString(), "0");
    // The session variable is back to NULL for whatever runs next on the connection.
    QSqlQuery q(db.conexao().database());
    // User variables belong to one database session, so this must run on the connection the window
    // used. On another one the variable would be NULL whatever the save had done.
    ASSERT_TRUE(q.exec("SELECT @exec_trigger IS NULL") && q.next());
    EXPECT_TRUE(q.value(0).toBool());

    // The configuration file and the SAT settings.
    TConfigIni::DeleteInstance();
    // A fresh instance loads from disk, so the values below prove that the file was written and
    // not merely that memory was changed.
    TConfigIni &c2 = TConfigIni::GetInstance();
    EXPECT_EQ(c2.ConectorServidor().Database().toStdString(), "mavo");
    EXPECT_EQ(c2.ConectorServidor().Port(), 3307);
    // The number in the label "[2] Spooler" is stored, not the entry's position in the list.
    EXPECT_EQ(c2.MiniImpressora().Fabricante(), 2);
    EXPECT_EQ(c2.MiniImpressora().Impressora().toStdString(), "ELGIN_I9");
    EXPECT_EQ(c2.MiniImpressora().Mensagem().toStdString(), "OBRIGADO");
    EXPECT_TRUE(c2.TEF().AtivarTEF());
    EXPECT_EQ(c2.TEF().Tipo(), 0);
    EXPECT_EQ(int(c2.Balanca().Modelo()), 2);
    EXPECT_EQ(c2.Balanca().Baud(), 4800);
    EXPECT_EQ(int(c2.Balanca().Parity()), 2);
    TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
    // The test sets no tax regime for the SAT itself; this value follows from the CRT chosen on
    // the company page.
    EXPECT_EQ(sat.RegTrib(), TRegimeTributario::rtSimplesNacional);
    EXPECT_EQ(sat.RegTribIssqn(), TRegimeTributarioISSQN::rtiMEI);
    EXPECT_TRUE(sat.IndRateioIssqn());
    EXPECT_EQ(sat.Assinatura().toStdString(), "AbC123");
    EXPECT_EQ(sat.NumeroCaixa(), 12);
}

TEST_F(SettingsWindowTest, EachRefusedSaveShowsItsMessageAndChangesNoStore)
{
    // One way to have a save refused. The edit receives the fixture, so the table can be built
    // from lambdas that capture nothing, and answer is what the scripted user replies to the
    // message.
    struct Case {
        const char *name;
        std::function<void(SettingsWindowTest &)> edit;
        const char *message;
        int answer;
    };
    // An item index of -1 leaves the combo with no text to turn into a number, which is how the
    // last two cases reach their messages.
    const Case cases[] = {
        {"invalid CNPJ", [](SettingsWindowTest &t) { t.db.runSql("UPDATE empresa SET cnpj = '11222333000100'"); },
         "O CNPJ não foi validado.", IUserInteraction::IdOk},
        {"invalid IE", [](SettingsWindowTest &t) { t.c<QLineEdit>("dbeIe")->setText("123"); }, "IE Inválido.", IUserInteraction::IdOk},
        {"declined CRT change", [](SettingsWindowTest &t) { t.escolher("cbCRT", 0); },
         "Ao trocar o CRT da empresa", IUserInteraction::IdNo},
        {"empty WhatsApp", [](SettingsWindowTest &t) { t.c<QLineEdit>("edtWhatsapp")->clear(); },
         "O número do WhatsApp não pode ser vazio.", IUserInteraction::IdOk},
        {"printer baud rate not a number", [](SettingsWindowTest &t) { t.cb("cbBaudRate")->SetItemIndex(-1); },
         "Informe a velocidade (baud rate) da mini-impressora.", IUserInteraction::IdOk},
        {"scale data bits not a number", [](SettingsWindowTest &t) { t.cb("cmbDataBits")->SetItemIndex(-1); },
         "Informe os data bits da balança.", IUserInteraction::IdOk},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Every pass starts from the same state: rows, file and in-memory settings of the previous
        // case are all dropped before the company is inserted again.
        ASSERT_TRUE(db.runSql("DELETE FROM empresa; DELETE FROM configuracoes;"));
        QFile::remove(ArquivoConfig);
        TConfigIni::DeleteInstance();
        empresa();
        // A valid number is stored so that the case under test is the sole reason for a refusal;
        // the empty WhatsApp case clears it again in the window.
        ASSERT_TRUE(db.runSql("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'WHATSAPP', '85988887777');"));
        // Closes the shared dataset so that the next window reads the row just inserted and not
        // the one from the last pass.
        TDM1::GetInstance().zqEmpresa->Close();
        // This edit changes the database, so it has to come before the snapshots, or its own
        // change would count as a leak, and before the window loads the row. The other edits work
        // on widgets and wait until the window is open.
        if (std::string_view(k.name) == "invalid CNPJ") k.edit(*this);
        // Gives the printer message a known value that differs from the one typed later, so a
        // leaked edit would alter the file's contents.
        TConfigIni::GetInstance().MiniImpressora().SetMensagem(QStringLiteral("ANTES"));
        const QByteArray arquivoAntes = arquivoConfig();
        const QString tabelaAntes = tabelaConfig(), empresaAntes = linhaEmpresa();
        abrir();
        // Edits on several pages, none of which may reach its store.
        c<QLineEdit>("DBEdit7")->setText(QStringLiteral("OUTRO BAIRRO"));
        c<QLineEdit>("edtLocalDataBase")->setText(QStringLiteral("outra"));
        c<QSpinBox>("seQtdeServidores")->setValue(5);
        c<QLineEdit>("edtMensagem")->setText(QStringLiteral("DEPOIS"));
        c<QLineEdit>("edtVersaoRecarga")->setText(QStringLiteral("9.99"));
        c<QLineEdit>("edtAssinatura")->setText(QStringLiteral("NOVA"));
        if (std::string_view(k.name) != "invalid CNPJ") k.edit(*this);
        user->expectMessage(QString::fromUtf8(k.message), k.answer);
        // The save must check everything before it writes anything. A refusal noticed after the
        // first store was written would show as a difference in the comparisons below.
        EXPECT_FALSE(salvar());
        EXPECT_TRUE(user->allConsumed());
        ASSERT_FALSE(janela.isNull());
        janela->close();   // cancels the company edit and commits
        // Deletes the closed window now, so the next pass does not open a second one beside it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(tabelaConfig().toStdString(), tabelaAntes.toStdString());
        EXPECT_EQ(linhaEmpresa().toStdString(), empresaAntes.toStdString());
        EXPECT_EQ(arquivoConfig(), arquivoAntes);
        // Saving also refreshes the global copy; it must stay as SetUp reset it when the save is
        // refused.
        EXPECT_TRUE(DadosEmpresa.Bairro.isEmpty());
    }
}

TEST_F(SettingsWindowTest, EmitterRuleTable)
{
    empresa();
    abrir();
    // One flag covers several widgets that change together: aguardandoRO also stands for the
    // folder to send from, formato for the import button, tokenRO for the CSC box, and timing for
    // the six widgets in the inner loop. The buttons beside read-only boxes are expected disabled.
    struct Case { int emitter; bool aguardandoRO, recusadasRO, formato, tokenRO; const char *label; bool timing; };
    const Case cases[] = {
        {0, true, true, false, false, "Aguardando", true},
        {1, false, false, true, true, "Aguardando", false},
        {2, false, true, false, true, "XML Temporário", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.emitter);
        c<TRadioGroupEx>("rgEmissorNFe")->SetItemIndex(k.emitter);
        EXPECT_EQ(c<QLineEdit>("dbeNfeAguardando")->isReadOnly(), k.aguardandoRO);
        EXPECT_EQ(c<QLineEdit>("dbeNfeEnviar")->isReadOnly(), k.aguardandoRO);
        EXPECT_EQ(c<QPushButton>("btnAgardando")->isEnabled(), !k.aguardandoRO);
        EXPECT_EQ(c<QLineEdit>("dbeNfeRecusadas")->isReadOnly(), k.recusadasRO);
        EXPECT_EQ(c<QPushButton>("btnRecusadas")->isEnabled(), !k.recusadasRO);
        EXPECT_EQ(c<QWidget>("edtFormatoSubPastas")->isEnabled(), k.formato);
        EXPECT_EQ(c<QWidget>("btnImportarConfigUniNfe")->isEnabled(), k.formato);
        EXPECT_EQ(c<QLineEdit>("dbeNFCeIdToken")->isReadOnly(), k.tokenRO);
        EXPECT_EQ(c<QLineEdit>("dbeNFCeCSC")->isReadOnly(), k.tokenRO);
        EXPECT_EQ(c<QLabel>("lblAguardando")->text().toStdString(), k.label);
        // The trace names just the emitter, so each failure adds the widget's name.
        for (const char *n : {"cbAjustarAguardar", "seAguardarConsulta", "seTentativaEmissao", "seIntervaloEmissao", "seTimeOut", "cbSSLType"})
            EXPECT_EQ(c<QWidget>(n)->isEnabled(), k.timing) << n;
        // These two folders stay editable under all three emitters.
        EXPECT_FALSE(c<QLineEdit>("dbeNfeEnviadas")->isReadOnly());
        EXPECT_FALSE(c<QLineEdit>("dbeNfeRetorno")->isReadOnly());
    }
    // A click flips whatever state was stored, so the group is compared with the box and not with
    // a fixed value.
    c<QCheckBox>("cbNFCe")->click();
    EXPECT_EQ(c<QGroupBox>("gbNFCe")->isEnabled(), c<QCheckBox>("cbNFCe")->isChecked());
}

TEST_F(SettingsWindowTest, PrinterMakerRuleAndStoredPortsOutsideTheLists)
{
    // Stored before the window opens, since that is when it reads them. Neither this port nor the
    // scale's is in its standard list, and losing them would change the setting on the next save.
    TConfigIni::GetInstance().MiniImpressora().SetPorta(QStringLiteral("192.168.0.50:9100"));
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(2);
    TConfigIni::GetInstance().MiniImpressora().SetImpressora(QStringLiteral("ELGIN_I9"));
    TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(true);
    TConfigIni::GetInstance().Balanca().SetPorta(QStringLiteral("/dev/ttyUSB0"));
    empresa();
    abrir();
    EXPECT_EQ(cb("cbPorta")->currentText().toStdString(), "192.168.0.50:9100");
    EXPECT_EQ(cb("cmbPortaSerial")->currentText().toStdString(), "/dev/ttyUSB0");
    EXPECT_EQ(cb("cbImpressora")->currentText().toStdString(), "ELGIN_I9");
    EXPECT_TRUE(c<QCheckBox>("cbPreVisualizarImpressao")->isChecked());

    // What each maker allows. The flag previa covers both whether the preview box is enabled and
    // whether it keeps its tick; printers is the expected length of the printer list.
    struct Case { const char *maker; bool porta, impressora, baud, previa, kc; int printers; };
    const Case cases[] = {
        {"[1] Bematech POS", true, false, true, false, true, 0},   {"[2] Spooler", false, true, false, true, false, 2},
        {"[0] Daruma DLL", true, false, false, false, false, 0},   {"[3] Nenhuma", false, false, false, false, false, 0},
        {"[4] Epson POS", true, false, false, false, true, 0},     {"[5] Daruma POS", true, false, true, false, true, 0},
        {"[6] Elgin Spooler", false, true, false, true, false, 2}, {"[7] Elgin POS", true, false, false, false, true, 0},
        {"[8] Tanca POS", true, false, false, false, true, 0},
    };
    // The stored maker is 2 and the table begins with 1, so each choice differs from the one
    // before it. Selecting the current index again would signal no change and the rule would not
    // run.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.maker);
        // Ticked again before each maker, so an unticked box afterwards shows that the rule
        // cleared it. Calling setChecked works even while the box is disabled.
        c<QCheckBox>("cbPreVisualizarImpressao")->setChecked(true);
        escolher("cbFabricante", cb("cbFabricante")->findText(QString::fromUtf8(k.maker)));
        EXPECT_EQ(cb("cbPorta")->isEnabled(), k.porta);
        EXPECT_EQ(cb("cbImpressora")->isEnabled(), k.impressora);
        // The list is rebuilt for each maker: it drops to 0 for the others and returns to exactly
        // 2 for the second spooler maker, without piling up.
        EXPECT_EQ(cb("cbImpressora")->count(), k.printers);
        EXPECT_EQ(cb("cbBaudRate")->isEnabled(), k.baud);
        EXPECT_EQ(c<QCheckBox>("cbPreVisualizarImpressao")->isEnabled(), k.previa);
        EXPECT_EQ(c<QCheckBox>("cbPreVisualizarImpressao")->isChecked(), k.previa);
        EXPECT_EQ(c<QWidget>("seLogoKC1")->isEnabled(), k.kc);
        EXPECT_EQ(c<QWidget>("seLogoKC2")->isEnabled(), k.kc);
    }
}

TEST_F(SettingsWindowTest, TefRuleShowsTheChosenGroupInTheTopPlace)
{
    empresa();
    abrir();
    auto *dpos = c<QGroupBox>("gbDPOS");
    auto *sitef = c<QGroupBox>("gbSITEF");
    struct Case { bool on; int type; bool tipo, dposV, sitefV; };
    // While TEF is off the type makes no difference and nothing is shown; once on, type 0 shows
    // the DPOS group and type 1 the SiTef group.
    const Case cases[] = {{false, 0, false, false, false}, {false, 1, false, false, false}, {true, 0, true, true, false}, {true, 1, true, false, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.on) + "/" + std::to_string(k.type));
        c<QCheckBox>("cbTef")->setChecked(k.on);
        c<TRadioGroupEx>("rgTEF")->SetItemIndex(k.type);
        // Called by hand because setChecked does not emit clicked, the signal a real click would
        // give.
        janela->cbTefClick();
        EXPECT_EQ(!c<QWidget>("rgTEF")->isHidden(), k.tipo);
        EXPECT_EQ(!c<QWidget>("edtChaveRequisicaoTEF")->isHidden(), k.tipo);
        EXPECT_EQ(!c<QWidget>("lblChaveRequisicao")->isHidden(), k.tipo);
        EXPECT_EQ(!dpos->isHidden(), k.dposV);
        EXPECT_EQ(!sitef->isHidden(), k.sitefV);
        EXPECT_EQ(c<QWidget>("edtChaveRequisicaoTEF")->y(), 168);
        if (k.sitefV) {
            // The two groups share one place, so the SiTef group must move to where the hidden
            // DPOS group sits.
            EXPECT_EQ(sitef->y(), dpos->y());
        }
        EXPECT_FALSE(cb("cbMaquinetaTef")->isHidden());
    }
    // Production: every click leaves the module unticked.
    for (int i = 0; i < 2; ++i) {
        c<QCheckBox>("cbModuloProducao")->setChecked(true);
        // The first round and the second click the box in opposite directions, one ticking and the
        // other unticking it. Both must clear the module box.
        c<QCheckBox>("cbEstoqueProducao")->click();
        EXPECT_FALSE(c<QCheckBox>("cbModuloProducao")->isChecked());
    }
}

TEST_F(SettingsWindowTest, IssRegimesFollowTheMunicipality)
{
    struct Case { const char *cidade; int count; const char *last; };
    // The count and the last number can differ: 2408102 has 6 entries but ends with [7], so the
    // code has to be taken from the label and not from the position. A malformed or empty city
    // code gets the same five entries as 3550308.
    const Case cases[] = {
        {"2304400", 9, "[9] Exigibilidade Suspensa por Procedimento Administrativo"},
        {"2408102", 6, "[7] Tributada Simples Nacional"},
        {"2303709", 7, "[7] Optantes do Simples Nacional"},
        {"2305506", 6, "[6] Não Tributável"},
        {"3106200", 7, "[7] Tributada Simples Nacional"},
        {"3550308", 5, "[5] Imune"},
        {"24X", 5, "[5] Imune"},
        {"", 5, "[5] Imune"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cidade);
        const QStringList l = RegimesISS(QString::fromLatin1(k.cidade));
        EXPECT_EQ(l.size(), k.count);
        EXPECT_EQ(l.last().toStdString(), k.last);
    }
    // Showing the page twice lists each regime once, the stored one selected.
    empresa();
    TfrmConfiguracoes &f = abrir();
    // Page 5 is the NFSe page. Leaving it and coming back runs its filling a second time, which
    // would double the list if old entries were kept.
    f.Paginas()->setCurrentIndex(5);
    f.Paginas()->setCurrentIndex(0);
    f.Paginas()->setCurrentIndex(5);
    EXPECT_EQ(cb("cbTributacaoISS")->count(), 9);
    // The seeded company stores code 8, and refilling the list must not lose that selection.
    EXPECT_EQ(cb("cbTributacaoISS")->currentText().toStdString(), "[8] Exigibilidade Suspensa por Decisão Judicial");
}

TEST_F(SettingsWindowTest, SecondaryCnaesAreReadWithBoundCodesAndRemovedOneByOne)
{
    // The codes are kept as one comma-separated text. The doubled quote is SQL escaping, so the
    // second code is stored as 1'2.
    empresa(QStringLiteral("UPDATE empresa SET cnaeSecundarios = '5611201,1''2';"));
    TfrmConfiguracoes &f = abrir();
    f.tsNFSeShow();
    auto *grade = c<QTableView>("dbgCnaes");
    ASSERT_EQ(grade->model()->rowCount(), 2);   // a quote in a stored code is a value, not SQL
    // It is listed first although it was stored second, so a grid row must not be used as a
    // position in the stored text.
    EXPECT_EQ(grade->model()->index(0, 0).data().toString().toStdString(), "1'2");
    EXPECT_EQ(grade->model()->headerData(1, Qt::Horizontal).toString().toStdString(), "Descrição");
    // Removal acts on the grid's current row, so one has to be selected before each call.
    grade->setCurrentIndex(grade->model()->index(0, 0));
    user->expectMessage(QStringLiteral("Deseja remover o CNAE selecionado?"), IUserInteraction::IdYes);
    f.btnCnaesDeleteClick();
    // The comma goes with the removed code, leaving a list that can be read again.
    EXPECT_EQ(f.ZQMestre()->FieldByName("cnaeSecundarios").AsString().toStdString(), "5611201");
    ASSERT_EQ(grade->model()->rowCount(), 1);
    grade->setCurrentIndex(grade->model()->index(0, 0));
    user->expectMessage(QStringLiteral("Deseja remover o CNAE selecionado?"), IUserInteraction::IdYes);
    f.btnCnaesDeleteClick();
    // Removing the last code leaves an empty text, and the grid must cope with it by showing no
    // rows.
    EXPECT_EQ(f.ZQMestre()->FieldByName("cnaeSecundarios").AsString().toStdString(), "");
    EXPECT_EQ(grade->model()->rowCount(), 0);
}

TEST_F(SettingsWindowTest, CityPickerCopiesTheChosenRowIntoTheCompany)
{
    empresa();
    TfrmConfiguracoes &f = abrir();
    bool viu = false;
    // The click below blocks inside the modal dialog, so the answer is queued beforehand and runs
    // in the dialog's own event loop. Capturing by reference works because this function is still
    // waiting in that click.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<QDialog *>(w); l && l->isVisible() && l->windowTitle() == QLatin1String("Lista auxiliar de Cidades")) {
                viu = true;
                auto *grid = l->findChild<QTableView *>();
                // Searches by city name in column 1, so the test does not depend on the order of
                // the rows.
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    if (grid->model()->index(r, 1).data().toString() == QLatin1String("SAO PAULO")) grid->setCurrentIndex(grid->model()->index(r, 0));
                l->accept();
                return;
            }
    });
    f.btnCidadeClick();
    // Proves that the dialog really opened; the code, state and city then have to come from the
    // chosen row, replacing the seeded ones.
    EXPECT_TRUE(viu);
    EXPECT_EQ(f.ZQMestre()->FieldByName("codCidade").AsString().toStdString(), "3550308");
    EXPECT_EQ(c<QLineEdit>("DBEdit5")->text().toStdString(), "SP");
    EXPECT_EQ(c<QLineEdit>("DBEdit6")->text().toStdString(), "SAO PAULO");
}

TEST_F(SettingsWindowTest, UniNfeImportFillsTheFoldersFromAFileOfThisCompanyOnly)
{
    empresa();
    TfrmConfiguracoes &f = abrir();
    c<TRadioGroupEx>("rgEmissorNFe")->SetItemIndex(1);
    // The folder named after the CNPJ is what ties a file to this company.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("uninfe/%1").arg(kCnpj))));
    const QString arquivo = home.file(QStringLiteral("uninfe/%1/UniNfeConfig.xml").arg(kCnpj));
    QFile out(arquivo);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<?xml version=\"1.0\"?>\n<!DOCTYPE nfe [<!ENTITY segredo SYSTEM \"file:///etc/hostname\">]>\n"
              "<nfe_configuracoes><PastaXmlEnvio>/srv/uninfe/envio</PastaXmlEnvio>"
              "<PastaXmlRetorno>/srv/uninfe/retorno</PastaXmlRetorno><PastaXmlEnviado>/srv/uninfe/enviado</PastaXmlEnviado>"
              "<PastaXmlErro>&segredo;</PastaXmlErro><diretorioSalvarComo>AMD</diretorioSalvarComo></nfe_configuracoes>");
    // Closing flushes the buffered text, so the import finds a complete file.
    out.close();

    // This path is never created, so the refusal has to come from the folder name and not from
    // anything inside the file.
    user->expectFile(TScriptedUser::OpenFile, home.file("outra/UniNfeConfig.xml"));
    user->expectMessage(QStringLiteral("O arquivo selecionado não pertence a esta empresa."));
    f.btnImportarConfigUniNfeClick();
    // A refused file must leave the company row untouched.
    EXPECT_TRUE(f.ZQMestre()->FieldByName("aguardando").IsNull());

    user->expectFile(TScriptedUser::OpenFile, arquivo);
    f.btnImportarConfigUniNfeClick();
    EXPECT_TRUE(user->allConsumed());
    TEditQuery &e = *f.ZQMestre();
    // The file gives just the folder for sent documents; the import adds the subfolder and the
    // closing separator. The archived and sent fields below both use Autorizados from the same
    // base.
    EXPECT_EQ(e.FieldByName("aguardando").AsString().toStdString(), "/srv/uninfe/enviado/EmProcessamento/");
    EXPECT_EQ(e.FieldByName("arquivadas").AsString().toStdString(), "/srv/uninfe/enviado/Autorizados/");
    EXPECT_EQ(e.FieldByName("enviadas").AsString().toStdString(), "/srv/uninfe/enviado/Autorizados/");
    EXPECT_EQ(e.FieldByName("enviar").AsString().toStdString(), "/srv/uninfe/envio/");
    EXPECT_EQ(e.FieldByName("retorno").AsString().toStdString(), "/srv/uninfe/retorno/");
    EXPECT_EQ(e.FieldByName("recusadas").AsString().toStdString(), "/");   // the outside entity is never read
    EXPECT_EQ(c<QLineEdit>("dbeNfeAguardando")->text().toStdString(), "/srv/uninfe/enviado/EmProcessamento/");
    // The file's AMD becomes the window's own day-level pattern, yyyymmdd.
    EXPECT_EQ(c<QLineEdit>("edtFormatoSubPastas")->text().toStdString(), "yyyymmdd");
    EXPECT_EQ(db.scalar("SELECT COALESCE(aguardando, '<null>') FROM empresa").toStdString(), "<null>");   // nothing before saving

    // The folder pickers add the separator; the ISS folder only when missing.
    user->expectFile(TScriptedUser::Directory, QStringLiteral("/srv/nfe/retorno"));
    f.escolherPasta(QStringLiteral("btnRetorno"));
    EXPECT_EQ(e.FieldByName("retorno").AsString().toStdString(), "/srv/nfe/retorno/");
    // This folder already ends in a separator, and the result must not end in two.
    user->expectFile(TScriptedUser::Directory, QStringLiteral("/srv/iss/"));
    f.escolherPasta(QStringLiteral("btnPastaISS"));
    EXPECT_EQ(e.FieldByName("pastaISS").AsString().toStdString(), "/srv/iss/");
    // An empty path is what a cancelled picker returns, and the log box has to keep its earlier
    // text.
    user->expectFile(TScriptedUser::Directory, QString());
    f.escolherPasta(QStringLiteral("btnArqLog"));
    EXPECT_FALSE(c<QLineEdit>("edtLog")->text().isEmpty());
}

TEST_F(SettingsWindowTest, AFailedMultiServerWriteStillPutsTheTriggerSwitchBack)
{
    empresa();
    // The trigger refuses the IDSERV row alone, so the save fails midway through its writes, once
    // it has already begun changing the settings. SQLSTATE 45000 is the general code for an error
    // raised by the user's own SQL.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "DELIMITER //\n"
        "CREATE TRIGGER recusa_idserv BEFORE INSERT ON configuracoes FOR EACH ROW BEGIN\n"
        "  IF NEW.chave = 'IDSERV' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'linha recusada'; END IF;\n"
        "END//\n"
        "DELIMITER ;\n")));
    // Without a stored number the save would stop at the WhatsApp check and never reach the
    // failing write.
    ASSERT_TRUE(db.runSql("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'WHATSAPP', '85988887777');"));
    abrir();
    user->expectMessage(QStringLiteral("Erro SetConfig."));
    c<QPushButton>("BtnOk")->click();   // the error is shown, never raised past the button
    EXPECT_TRUE(user->allConsumed());
    // The window stays open after the error, so the operator's entries are not lost.
    ASSERT_FALSE(janela.isNull());
    QSqlQuery q(db.conexao().database());
    // Read on the same session as the failed write; a value left behind would affect later
    // statements on this connection.
    ASSERT_TRUE(q.exec("SELECT @exec_trigger IS NULL") && q.next());
    EXPECT_TRUE(q.value(0).toBool());
}
