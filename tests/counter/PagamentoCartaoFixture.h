/*
 * Puts a scripted TEF client behind the global InstanciaTEF for the length of one test and takes
 * it out afterwards. SetUp() lays the card settings over the base fixture and TearDown() undoes
 * them, because the client, the TConfigIni instance and the dialogs' timer mode outlive a single
 * fixture object. Tests queue answers in tef->respostas, often built by aprovada(), insert
 * terminals with maquina() and read the resulting sale line through linha().
 */
#pragma once
#include "FinalizaVendaFixture.h"

#include "core/ConfigIni.h"
#include "counter/FrmPGPos.h"
#include "counter/FrmPGTef.h"
#include "support/TEFRoteirizado.h"
#include "RespostasCartao.h"

#include <QComboBox>
#include <QSpinBox>
#include <QPushButton>
#include <QTableWidget>

using namespace cartoes;

// The card payments of the closing dialog: TEF on with the scripted card client, the POS
// terminals in maquineta_pos.
class PagamentoCartaoTest : public FinalizaVendaTest {
protected:
    std::shared_ptr<TTEFRoteirizado> tef = std::make_shared<TTEFRoteirizado>();

    void SetUp() override
    {
        FinalizaVendaTest::SetUp();
        // The tests call Timer1Timer() themselves, so a step does not depend on elapsed time.
        TfrmOperacaoCartao::setManualTimer(true);
        // Drops settings left by an earlier test; it has to precede the setters, which write to
        // the new instance.
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
        TConfigIni::GetInstance().TEF().SetTipo(0);
        InstanciaTEF = tef;
    }
    void TearDown() override
    {
        InstanciaTEF.reset();
        TConfigIni::DeleteInstance();
        TfrmOperacaoCartao::setManualTimer(false);
        FinalizaVendaTest::TearDown();
    }
    void maquina(int id, const char *descricao, int tpMaquineta)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The id marks the columns:
        // 3 gives 'REDE 3', 'SER3', '0003' and 'CHAVE3'.
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO maquineta_pos (idMaquinetaPos, descricao, adquirente, serial, "
                                             "codigoEstabelecimento, ChaveRequisicao, tpMaquineta) VALUES (%1, '%2', 'REDE %1', "
                                             "'SER%1', '000%1', 'CHAVE%1', %3);")
                                  .arg(id)
                                  .arg(QString::fromLatin1(descricao))
                                  .arg(tpMaquineta)));
    }
    const TFormaPgtoDto *linha(const char *codigo) const { return venda->GetListaFormaPgto()->Find(QString::fromLatin1(codigo)); }
    static TTEFRoteirizado::Resposta aprovada(const char *desconto = "0", int bandeira = 2)
    {
        TTEFRoteirizado::Resposta r;
        r.desconto = Currency::parse(QString::fromLatin1(desconto));
        r.dados.CNPJ = QStringLiteral("01425787000104");
        r.dados.Bandeira = bandeira;
        r.dados.NumeroAutorizacao = QStringLiteral("AUT123");
        r.dados.BinCartao = QStringLiteral("543210");
        r.dados.InstituicaoFinanceira = QStringLiteral("REDECARD");
        r.dados.DonoCartao = QStringLiteral("MARIA S");
        r.dados.DataExpiracao = QStringLiteral("12/29");
        r.dados.UltimosQuatroDigitos = QStringLiteral("4321");
        return r;
    }
};

