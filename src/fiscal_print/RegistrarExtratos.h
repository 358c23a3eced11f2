#pragma once

// Hands the SAT layer the CF-e extract layouts and the NF-e layer the DANFE layouts of this
// folder; the program calls it at start-up.
namespace fimp {
void registrarExtratos();
}
