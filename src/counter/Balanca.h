#pragma once
#include "core/Currency.h"

#include <QString>

class QLabel;
class TEditEx;

// Status of the last reading, in this order.
enum class TTipoSituacao { tsNaoConfigurado, tsOk, tsSemProduto, tsPesoInstavel, tsPesoNegativo, tsSobrePeso, tsSemComunicacao };

// The counter's scale as the sale screens see it: one for the run (GetInstance / DeleteInstance),
// over the serial driver of TDriverBalanca, the settings of the configuration file's section
// "BALANCA". It keeps the last weight (kilograms, or the negative code of a failed reading), turns
// it into a status and its message, and mirrors each reading into the edit and label bound to it.
// Readings arrive on the main thread, while LerPeso waits and whenever the program's events run.
// Edit and label are watched: one that was destroyed is simply no longer touched.
class TBalancaFx {
public:
    // Limpar: closes the port, takes the settings afresh, switches continuous monitoring on and
    // sets the last weight to 0. Errors: "TBalancaFx.GetInstance: " + the cause.
    static TBalancaFx &GetInstance(bool Limpar);
    static void DeleteInstance();
    // Not to be used: raises "Para obter um TBalancaFx invoque o método GetIntance".
    TBalancaFx();

    // Model 0: last weight 0 and nothing else; otherwise (re)opens the port. Errors:
    // "TBalancaFx.Conectar: " + a readable reason.
    void Conectar();
    void Desconectar();
    // Asks for one reading and waits for it at most the reading time (2000 ms) on the program
    // clock, taking no user input meanwhile. Until a frame arrives the last weight is the
    // no-communication code, so a scale that stays silent never leaves an earlier weight standing.
    // A failed reading is a status, never an error; a frame after the wait is an ordinary reading.
    void LerPeso();
    Currency GetPeso() const;
    TTipoSituacao GetSituacao() const;
    QString GetMensagem() const;
    // Binds (or, with nullptr, unbinds) the weight edit and the status label.
    void SetEdit(TEditEx *Value);
    void SetLabel(QLabel *Value);

    // The wait of LerPeso in milliseconds (tests shorten it; the program keeps 2000).
    static void SetTempoLeitura(int ms);
    static QString Mensagem(TTipoSituacao s);

private:
    struct Privado {};
    explicit TBalancaFx(Privado) {}
};
