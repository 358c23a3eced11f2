#pragma once
// The counter-sale window's administration: a supervisor password, a sale of two items, and an
// earlier sale issued as an NFC-e or CF-e for the fiscal cancel and reprint.
#include "FinalizarVendaBalcaoFixture.h"
#include "core/SettingsCipher.h"
#include "counter/FrmEscolhaCFe.h"
#include "sat/ConfigSat.h"

class AdmVendaBalcaoTest : public FinalizarVendaBalcaoTest {
protected:
    void senha(const QString &valor) { config("InfoGeral", "SenhaDesconto", Criptografar(valor, ChaveConfig(), 2)); }
    // Two rice items of 8,00 and 5,00 (items 001 and 002).
    TfrmVendaBalcao *comDoisItens()
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return nullptr;
        item(w, 10, "8");
        item(w, 10, "5");
        w->AtualizarTotais();
        return w;
    }
    static QString linhas(TfrmVendaBalcao *w)
    {
        QStringList r;
        for (int i = 0; i < w->Itens().rowCount(); ++i)
            r << w->Itens().At(i).Item + (w->Itens().At(i).Cancelado ? QStringLiteral("x") : QString());
        return r.join(QLatin1Char(' '));
    }
    void fechar(TfrmVendaBalcao *w)
    {
        w->LimparTela(true);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
};

// A station whose earlier sale was issued: one cash sale of rice of 8,00 finished by F6, its
// movement then marked as an issued NFC-e or CF-e of a quarter of an hour ago.
class VendaAnteriorTest : public AdmVendaBalcaoTest {
protected:
    void SetUp() override
    {
        AdmVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        pagar();
        tecla(w, Qt::Key_F6);
        ASSERT_TRUE(u.allConsumed());
        fechar(w);
    }
    // The counter window of a station issuing that kind, the earlier sale issued as it under `chave`.
    TfrmVendaBalcao *estacao(TTipoEmissaoDocumento tipo, const QString &chave)
    {
        db.conexao().Rollback();
        if (tipo == TTipoEmissaoDocumento::NFCe) config("NFCe", "ativado", "True");
        else TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(1);
        const QDateTime emissao = Clock::now().addSecs(-15 * 60);
        QSqlQuery q(db.conexao().database());
        q.prepare(QStringLiteral("UPDATE movimentacao SET tpNota = ?, stMov = 'E', chaveNFe = ?, dtEmissao = ?, hrEmissao = ?"));
        q.addBindValue(tipo == TTipoEmissaoDocumento::NFCe ? QStringLiteral("NFCe") : QStringLiteral("CFe"));
        q.addBindValue(chave);
        q.addBindValue(emissao.date());
        q.addBindValue(emissao.time());
        if (!q.exec() || !db.conexao().Commit()) return nullptr;
        TfrmVendaBalcao *w = abrir();
        if (w) w->TimerServico().stop();
        return w;
    }
    // The committed state of the earlier sale: sale status, movement status, receivable status.
    QString situacao()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT CONCAT(v.status, ' ', m.stMov, ' ', IFNULL(c.status, '-')) FROM vendas v"
                         " JOIN movimentacao m ON m.idVenda = v.idVenda"
                         " LEFT JOIN contas c ON c.tpOrigem = 'MOV' AND c.idOrigem = m.idMovimentacao");
    }
    // Chooses the highlighted row of the cancel picker once it is shown.
    static void escolher()
    {
        quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { j->BtnOk()->click(); });
    }
    // "Reimprimir Venda" of the ADM menu, the highlighted row of its picker chosen.
    static void reimprimir(TfrmVendaBalcao *w)
    {
        quandoAbrir<TfrmReimprimirCFe>([](TfrmReimprimirCFe *j) { j->BtnOk()->click(); });
        w->MenuADM()->findChild<QAction *>(QStringLiteral("ReimprimirVenda1"))->trigger();
    }
};
