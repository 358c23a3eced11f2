#pragma once
// The database-update lock lives with the self-update, which builds on it.
#include "core/Atualizador.h"
