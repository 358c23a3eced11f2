/*
 * Hands the window registry one factory per counter-sale screen, so a window is built only when
 * its factory is run and gets its parent at that moment.
 */
#include "counter/RegistrarJanelas.h"

#include "core/DataModule.h"
#include "counter/FrmPesquisaProduto.h"
#include "counter/FrmTextoContrato.h"
#include "counter/FrmVendaBalcao.h"
#include "ui/MDI.h"

namespace counter {

void registrarJanelas(TConexao &conexao)
{
    // The factories keep this pointer, not a copy of the connection, so the connection must stay
    // alive for as long as a factory can run.
    TConexao *con = &conexao;
    TFormRegistry::instance().registerForm(QStringLiteral("TfrmPesquisaProduto"), [](QWidget *parent) -> QWidget * {
        return new TfrmPesquisaProduto(parent);
    });
    TFormRegistry::instance().registerForm(QStringLiteral("TfrmTextoContrato"), [con](QWidget *parent) -> QWidget * {
        return new TfrmTextoContrato(*con, TDM1::GetInstance().zqMalaDireta, parent);
    });
    TFormRegistry::instance().registerForm(QStringLiteral("TfrmVendaBalcao"),
                                           [con](QWidget *parent) -> QWidget * { return new TfrmVendaBalcao(*con, parent); });
}

}
