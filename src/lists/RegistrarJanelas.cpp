/*
 * Registers factories for the two windows, both over the same TDM1 query, so list and record
 * window share the current row.
 */
#include "lists/RegistrarJanelas.h"

#include "core/DataModule.h"
#include "lists/Operadores.h"
#include "ui/MDI.h"

namespace lists {

void registrarJanelas(TConexao &conexao, TAcessoProvider acesso)
{
    if (acesso) DefinirAcesso(std::move(acesso));
    // The factories keep this pointer, so the connection must outlive them.
    TConexao *con = &conexao;
    TFormRegistry::instance().registerForm(QStringLiteral("TlstOperadores"), [con](QWidget *parent) -> QWidget * {
        return new TlstOperadores(parent, *con, TDM1::GetInstance().zqSetoresPorOperador);
    });
    TFormRegistry::instance().registerForm(QStringLiteral("TfchOperadores"), [con](QWidget *parent) -> QWidget * {
        return new TfchOperadores(parent, *con, TDM1::GetInstance().zqSetoresPorOperador);
    });
}

}
