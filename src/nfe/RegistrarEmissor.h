#pragma once

// Hands the sale screens the emitter factory of this folder; the program calls it at start-up.
namespace nfe {
void registrarEmissor();
}
