#include "app/Registro.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"

void RegistrarServicos()
{
    // The SAT settings kept in the table reach it through the program's connection.
    SetConexaoDados(&TDM1::GetInstance().ZConnection());
}
