#pragma once

// Hands the SAT layer the CF-e extract layouts of this folder; the program calls it at start-up.
namespace fimp {
void registrarExtratos();
}
