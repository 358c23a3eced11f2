#pragma once

// Named points of the program where a test may step in (the fault matrix kills the program at
// one to see what a restart finds). Without a hook installed a point costs a pointer test.
namespace PontoDeTeste {

using TGancho = void (*)(const char *ponto);

// The process-wide hook (nullptr removes it). Tests only.
void Instalar(TGancho gancho);
// The program passes the point `ponto`.
void Passar(const char *ponto);

// After a marked write's COMMIT returned, before anything it leads to (its voucher, its
// acknowledgment to a peer, the sale's next step).
inline constexpr const char *kGravacaoConfirmada = "gravacao.confirmada";

} // namespace PontoDeTeste
