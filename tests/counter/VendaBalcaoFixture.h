#pragma once
#include "CounterTestSupport.h"
#include "access/ControleAcesso.h"
#include "cash/ControleCaixa.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "counter/FrmVendaBalcao.h"
#include "counter/RegistrarJanelas.h"
#include "lists/Acesso.h"
#include "sale/EmissorNFe.h"
#include "sale/PessoaDto.h"
#include "sale/Venda.h"
#include "sale/VendaDto.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "tef/TEF.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"
#include "ui/MainMenuEx.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

// An emitter answering the service check from a script, counting the checks.
class TEmissorRoteirizado : public IEmissorNFe {
public:
    TReturnBoolean servico;
    bool lancar = false;
    int consultas = 0;
    TReturnBoolean ConsultaServico() override
    {
        ++consultas;
        if (lancar) throw EMavoError(QStringLiteral("emissor fora do ar"));
        return servico;
    }
    TReturnString GerarXMLMovimentacao(qint64) override { return {}; }
    TReturnBoolean LerArquivoXML(const QString &) override { return {}; }
    bool ValidarRegrasdeNegocios(QString &) override { return true; }
    TReturnBoolean Enviar(int, bool, bool) override { return {}; }
    bool DuplicidadeNFe() override { return false; }
    TReturnBoolean VerificarNFe() override { return {}; }
    bool GravarXML(const QString &) override { return false; }
    TReturnBoolean EnviarEmail(const QString &, const QString &) override { return {}; }
    void Imprimir() override {}
    void ImprimirCancelado() override {}
    TReturnBoolean CarregarPelaChave(EmissorNFe::TTipoXML, const QString &, const QString &) override { return {}; }
    TReturnInteger CancelarNFe(const QString &) override { return {}; }
    bool GravarEvento(EmissorNFe::TTipoXML, const QString &) override { return false; }
};

// The counter-sale window as the program runs it: under a main window with its menu and window
// manager, opened by name, with a logged operator, the station's register 1, the shop in SP and
// a sale controller on the test's database. Customers 15 and 16, cities of SP and RJ.
class VendaBalcaoTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    QMainWindow principal;
    TMainMenuEx *menu = nullptr;
    std::unique_ptr<TControleAcesso> acesso;

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        TConfigIni::DeleteInstance();
        TBalancaFx::DeleteInstance();
        TEstoque::DeleteInstance();
        TControleCaixa::DeleteInstance();
        TControleCaixa::GetInstance(&db.conexao());
        SetConexaoDados(&db.conexao());
        DadosEmpresa = TEmpresa();
        DadosEmpresa.UF = QStringLiteral("SP");
        IdCaixaEstacao = 1;
        bEmOperacao = false;
        bMultiEstoque = false;
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO caixas (idCaixa, descricao) VALUES (1, 'CAIXA 01');"
            "INSERT INTO cidades (codCidade, cidade, uf) VALUES ('3550308', 'SAO PAULO', 'SP'), ('3509502', 'CAMPINAS', 'SP'),"
            " ('3304557', 'RIO DE JANEIRO', 'RJ');"
            "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, nomeFantasia, cpfCnpj, tpCliente, status, codCidade, bairro,"
            "  logradouro, numero, pDesconto) VALUES"
            " (15, 'F', 'MARIA DA SILVA', 'MARIA', '12345678909', 'S', 'A', '3509502', 'CENTRO', 'RUA UM', '10', 5),"
            " (16, 'J', 'PADARIA BOM PAO LTDA', 'BOM PAO', '11222333000181', 'S', 'A', '3550308', 'MOOCA', 'RUA DOIS', '20', NULL),"
            " (17, 'F', 'JOAO INATIVO', '', '', 'S', 'I', NULL, '', '', '', NULL),"
            " (18, 'J', 'FORNECEDOR SA', '', '', 'N', 'A', NULL, '', '', '', NULL);")));
        logar(true);
        menu = new TMainMenuEx(&principal);
        principal.setMenuBar(menu);
        menu->AddItem(QStringLiteral("Vendas"));
        principal.setCentralWidget(new QMdiArea);
        principal.resize(1280, 900);
        principal.show();
        QApplication::setActiveWindow(&principal);
        TMDI::instance().SetFormPai(&principal);
        counter::registrarJanelas(db.conexao());
    }
    void TearDown() override
    {
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmVendaBalcao"));
        EmissorNFe::Registrar({});
        InstanciaTEF.reset();
        lists::DefinirAcesso({});
        Operador::Definir(QString(), QString());
        TEstoque::DeleteInstance();
        TBalancaFx::DeleteInstance();
        TControleCaixa::DeleteInstance();
        TConfigIni::DeleteInstance();
        SetConexaoDados(nullptr);
        bEmOperacao = false;
        Clock::install(nullptr);
    }

    // A new access module with one operator logged in: a master holds every right, any other
    // operator none.
    void logar(bool master)
    {
        acesso = std::make_unique<TControleAcesso>(db.conexao(), TControleAcesso::defaultCheckSecret(), QStringLiteral("PDV01"));
        TOperador op;
        op.login = master ? QStringLiteral("caixa") : QStringLiteral("aprendiz");
        op.nome = op.login.toUpper();
        op.email = op.login + QStringLiteral("@loja.test");
        op.master = master;
        const auto existente = acesso->BuscarPorLogin(op.login);
        const int id = existente ? existente->id : acesso->Gravar(op, QStringLiteral("pdv"));
        ASSERT_TRUE(db.conexao().Commit());
        ASSERT_EQ(acesso->Login(op.login, QStringLiteral("pdv")), TControleAcesso::Resultado::Ok);
        Operador::Definir(QString::number(id), op.nome);
        TControleAcesso *a = acesso.get();
        lists::DefinirAcesso([a] { return a; });
    }
    void config(const QString &grupo, const QString &chave, const QVariant &valor)
    {
        SetConfig(grupo, chave, valor, db.conexao(), true);
    }
    // Opens the window as the main menu does, with a new sale.
    TfrmVendaBalcao *abrir()
    {
        TMDI::instance().CriaForm(QStringLiteral("TfrmVendaBalcao"));
        auto *w = qobject_cast<TfrmVendaBalcao *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")));
        if (!w) return nullptr;
        w->SetVenda(std::make_unique<TVenda>(&db.conexao(), TModoVenda::VendaBalcao));
        w->SetMainMenu(menu);
        w->TelaCheia();
        // Full screen shows the main window again without its border; the desktop gives it the
        // focus back, the offscreen platform does not.
        QApplication::setActiveWindow(&principal);
        return w;
    }
    bool aberta() { return TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")) != nullptr; }
    void fecharPendentes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

public:
    // Also typed into by the tests that walk the assembled program.
    template <class T = QWidget> static T *filho(TfrmVendaBalcao *w, const char *nome)
    {
        return w->findChild<T *>(QString::fromLatin1(nome));
    }
    static TEditEx *codigo(TfrmVendaBalcao *w) { return filho<TEditEx>(w, "edtLancamento"); }
    // Types the text into the code field and presses Enter.
    static void digitar(TfrmVendaBalcao *w, const QString &texto)
    {
        TEditEx *e = codigo(w);
        e->setFocus();
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Return);
    }
    static void tecla(TfrmVendaBalcao *w, Qt::Key k) { QTest::keyClick(codigo(w), k); }

protected:
    // The control that has the focus in the main window (or gets it when the window is active).
    QWidget *focado() const { return principal.focusWidget(); }
    static QString texto(TfrmVendaBalcao *w, const char *label) { return filho<QLabel>(w, label)->text(); }
};
