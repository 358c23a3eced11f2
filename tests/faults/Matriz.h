#pragma once
// The fault matrix: one table over every exchange with a peer on a cashier's road. A row names
// the road (window and key), the peer, the fault injected at its stand-in or a relay and the
// cashier's next step; its body builds its own fixture (a database of its own), drives the
// window as the cashier does and asserts what the peers hold (committed rows, journals, printed
// bytes). Rows are added from any file of this folder, at static initialisation:
//
//     namespace {
//     const matriz::TRegistro linhas{
//         {"Caixa: Sangria, OK", matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
//          [] { TMinhaMatriz f; if (!f.Iniciar()) return; ... EXPECT_EQ(...); }},
//     };
//     }
//
// A row's body is a test body (EXPECT_…, ASSERT_…); it runs in a process of its own. The table test
// (MatrizDeFalhas.CadaLinha) runs every row so, a few at once (MAVOPDV_MATRIZ_PARALELO, default 4),
// and prints the table in the order of their names with each row's result (a failed row's output
// above it); MAVOPDV_MATRIZ=texto runs only the rows whose joined name holds the text. One row alone:
// MAVOPDV_MATRIZ_LINHA="<its joined name>" test_faults --gtest_filter=MatrizDeFalhas.UmaLinha.
//
// A combination the peer cannot produce is a row without a body that says why; it prints as such:
//
//     {"Venda balcão (CF-e): F6", matriz::par::Sat, matriz::falha::Duplicado, matriz::passo::MesmaTecla, {},
//      "o SAT não tem código de duplicidade para a venda"},
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

namespace matriz {

struct TLinha {
    QString caminho;   // the road: window and key ("Venda balcão (NFC-e): F6")
    QString par;       // the peer (matriz::par)
    QString falha;     // the fault injected (matriz::falha)
    QString passo;     // the cashier's next step (matriz::passo)
    std::function<void()> executar;
    QString naoSeProduz = {};   // no body: why the peer cannot produce this combination
    QString nome() const;   // "caminho | par | falha | passo"
};

// Registers rows; a registry object per file, at namespace scope.
class TRegistro {
public:
    TRegistro(std::initializer_list<TLinha> linhas);
};

const std::vector<TLinha> &Linhas();

// The peers, the faults and the next steps, named alike in every row.
namespace par {
inline const char *const Commit = "COMMIT do banco";
inline const char *const Autoridade = "Sefaz";
inline const char *const UniNFe = "UniNFe";
inline const char *const FxMonitor = "FxMonitor";
inline const char *const Sat = "SAT";
inline const char *const Integrador = "Integrador";
inline const char *const SiTef = "SiTef";
inline const char *const DPOS = "DPOS";
inline const char *const Recarga = "recarga";
inline const char *const Delivery = "delivery";
inline const char *const Email = "e-mail";
}
namespace falha {
inline const char *const SemResposta = "sem resposta antes de agir";
inline const char *const RespostaPerdida = "resposta perdida depois de agir";
inline const char *const CaiuAntes = "ligação caiu antes do COMMIT";
inline const char *const Atrasada = "resposta depois da espera";
inline const char *const CommitAtrasado = "COMMIT chega depois da consulta";
inline const char *const Parado = "servidor parado";
inline const char *const Recusa = "recusa definitiva";
inline const char *const Duplicado = "código duplicado na repetição";
inline const char *const Morto = "programa morto entre o ato e a marca";
inline const char *const LinhaPresa = "outra estação segura a linha";
}
namespace passo {
inline const char *const MesmaTecla = "mesma tecla";
inline const char *const F8 = "F8";
inline const char *const ReiniciarMesmaTecla = "reiniciar e mesma tecla";
inline const char *const Fechamento = "fechamento do caixa";
inline const char *const Nenhum = "-";
}

} // namespace matriz
