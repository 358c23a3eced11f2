/*
 * Prepares a sale and its closing dialog on a test database, so that a test can act as the cashier
 * and then read what the dialog shows and what the sale received. SetUp puts the connection, the
 * clock, the register number and the logged-in operator into state shared by the whole process,
 * and TearDown takes them out again. A test writes its rows and settings first and then calls
 * abrir, which builds the dialog on the sale; the helpers that type and read look up the dialog's
 * widgets by object name, so they need it built.
 */
#pragma once
#include "access/ControleAcesso.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Conversion.h"
#include "core/Globais.h"
#include "core/SettingsCipher.h"
#include "counter/FrmFinalizaVendaBalcao.h"
#include "lists/Acesso.h"
#include "sale/ItemVendaDto.h"
#include "sale/PessoaDto.h"
#include "sale/Venda.h"
#include "sale/VendaDto.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/EditEx.h"

#include <QApplication>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The closing dialog on a real sale: today is 10/03/2026, register 1, an operator logged in (a
// master holds every right), the sales account set, and the shop's payment types:
// 01 DINHEIRO, 02 CHEQUE, 03 CARTAO CREDITO, 04 CARTAO DEBITO, 05 CREDIARIO, 10 VALE REFEICAO.
// Customer 20 (limit 500,00), seller 7. The sale holds one item of 100,00.
class FinalizaVendaTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the database and the clock outlive the operator's
    // access, the sale and the dialog.
    TTestHome home;
    TTestDatabase db;
    // The fixed day also decides due dates: a term line left untouched falls due on 10/03/2026.
    TManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    std::unique_ptr<TControleAcesso> acesso;
    std::unique_ptr<TVenda> venda;
    std::unique_ptr<TfrmFinalizaVendaBalcao> dlg;

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        SetConexaoDados(&db.conexao());
        IdCaixaEstacao = 1;
        // Person 8 serves as second seller and as delivery person; 21 is a customer without a
        // limit (NULL).
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', '1'),"
            " ('02', 'CHEQUE', 'S', '2'), ('03', 'CARTAO CREDITO', 'S', '3'), ('04', 'CARTAO DEBITO', 'N', '4'),"
            " ('05', 'CREDIARIO', 'S', '5'), ('10', 'VALE REFEICAO', 'N', '11');"
            "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpCliente, tpVendedor, status, limiteCredito,"
            "  comissaoVenda) VALUES (20, 'F', 'MARIA DA SILVA', '12345678909', 'S', 'N', 'A', 500, NULL),"
            " (7, 'F', 'JOSE VENDEDOR', '', 'N', 'S', 'A', NULL, 2), (8, 'F', 'ANA VENDEDORA', '', 'N', 'S', 'A', NULL, 3),"
            " (21, 'F', 'CONSUMIDOR', '', 'S', 'N', 'A', NULL, NULL);")));
        config("InfoGeral", "codContasCaixaVenda", "1.01");
        logar(true);
        venda = std::make_unique<TVenda>(&db.conexao(), TModoVenda::VendaBalcao);
        item("100");
    }
    void TearDown() override
    {
        // The dialog was given a raw pointer to the sale, so it goes first.
        dlg.reset();
        venda.reset();
        // The provider returns a raw pointer to acesso; it is cleared while that object still
        // lives.
        lists::DefinirAcesso({});
        Operador::Definir(QString(), QString());
        SetConexaoDados(nullptr);
        IdCaixaEstacao = 0;
        Clock::install(nullptr);
    }

    void logar(bool master)
    {
        // A second login replaces the access object, so the provider set at the end must be set
        // again.
        acesso = std::make_unique<TControleAcesso>(db.conexao(), TControleAcesso::defaultCheckSecret(), QStringLiteral("PDV01"));
        TOperador op;
        op.login = master ? QStringLiteral("caixa") : QStringLiteral("aprendiz");
        op.nome = op.login.toUpper();
        op.email = op.login + QStringLiteral("@loja.test");
        op.master = master;
        const auto existente = acesso->BuscarPorLogin(op.login);
        // An operator already stored is reused, so logging in again adds no second row.
        const int id = existente ? existente->id : acesso->Gravar(op, QStringLiteral("pdv"));
        // Committed, so that a later Rollback on this connection cannot take the operator away.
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
    // A release password of the shop (InfoGeral/SenhaDesconto, SenhaCliente), stored enciphered.
    void senha(const QString &chave, const QString &valor) { config("InfoGeral", chave, Criptografar(valor, ChaveConfig(), 2)); }
    // Returns the password in clear; a missing or empty setting comes back empty without being
    // deciphered.
    QString senhaGuardada(const QString &chave)
    {
        const QString c = ConfigTexto(GetConfig("InfoGeral", chave, QString(), db.conexao()));
        return c.isEmpty() ? c : Descriptografar(c, ChaveConfig(), 2);
    }
    void item(const char *valUn)
    {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = 1;
        i->Nome = QStringLiteral("CAFE");
        i->Tipo = QStringLiteral("P");
        i->IdEstoque = 1;
        i->Qtde = Currency(1);
        i->ValUn = Currency::parse(QString::fromLatin1(valUn));
        venda->AddItem(std::move(i));
    }

    // Builds the dialog on the sale, shows it and gives it the focus, as the finishing does.
    TfrmFinalizaVendaBalcao &abrir(const std::function<void(TfrmFinalizaVendaBalcao &)> &antes = {})
    {
        // The new dialog is built before the assignment destroys the old one; a test that wants
        // the old one gone first resets dlg.
        dlg = std::make_unique<TfrmFinalizaVendaBalcao>(db.conexao());
        // Runs before SetVenda, so fees and flags are in place when the dialog takes the sale.
        if (antes) antes(*dlg);
        dlg->SetVenda(venda.get());
        dlg->show();
        // Without an active window focusWidget() gives null, and tecla would send its keys to the
        // dialog itself.
        QApplication::setActiveWindow(dlg.get());
        QCoreApplication::processEvents();
        return *dlg;
    }
    template <class T = TEditEx> T *campo(const char *nome) const { return dlg->findChild<T *>(QString::fromLatin1(nome)); }
    QString texto(const char *nome) const
    {
        if (auto *l = dlg->findChild<QLabel *>(QString::fromLatin1(nome))) return l->text();
        return campo(nome)->text();
    }
    // Types the text over the field's contents and leaves it (Tab), as the cashier does.
    void digitar(const char *nome, const QString &valor)
    {
        TEditEx *e = campo(nome);
        e->setFocus(Qt::TabFocusReason);
        // With the old text selected, "50" replaces "110,00" instead of joining it.
        e->selectAll();
        QTest::keyClicks(e, valor);
        QTest::keyClick(e, Qt::Key_Tab);
    }
    void tecla(Qt::Key k)
    {
        QWidget *w = QApplication::focusWidget();
        QTest::keyClick(w ? w : dlg.get(), k);
    }
    // The payment lines the sale controller received, as "kind code value [instalments due]".
    QStringList linhasDaVenda() const
    {
        QStringList out;
        const auto &lst = venda->GetListaFormaPgto();
        if (!lst) return out;
        for (const auto &l : *lst) {
            // The sale also holds lines for payment fields left at zero; they would only clutter
            // the comparison.
            if (l->Valor.isZero()) continue;
            const char *papel = l->Tipo == TTipoFormaPgto::Entrada ? "Entrada"
                                : l->Tipo == TTipoFormaPgto::Parcela ? "Parcela"
                                : l->Tipo == TTipoFormaPgto::Credito ? "Credito"
                                                                      : "Sem";
            QString s = QStringLiteral("%1 %2 %3").arg(QLatin1String(papel), l->CodTipoPg, CurrencyToTextFmt(l->Valor, TFloatFormat::ffFixed, 2));
            if (l->Tipo == TTipoFormaPgto::Parcela)
                s += QStringLiteral(" %1x %2").arg(l->QtdeParcelas).arg(l->Vencimento().toString(QStringLiteral("dd/MM/yyyy")));
            out << s;
        }
        return out;
    }
    // Visibility is needed beside result(), because a dialog still open already reports Rejected,
    // its initial value.
    bool aberto() const { return dlg->isVisible(); }
};
