#include "core/Globais.h"

TEmpresa DadosEmpresa;
bool bAberturaAtiva = false;
int IdCaixaEstacao = 0;
bool bEmOperacao = false;
bool bMultiEstoque = false;
