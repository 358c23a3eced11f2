#pragma once
#include "core/ClassErrors.h"

#include <QString>

// Secrets kept in settings (service passwords, activation codes, access keys) are stored
// protected: "{prot1}" + base64(nonce | AES-256-GCM ciphertext | tag). The key is derived
// (SHA-256) from the program's COD, the installation's ChaveSegredos and, for machine-local
// values, the machine id, so a copied configuration file does not reveal them on another
// machine. A stored text without the marker is a value an earlier installation kept in clear:
// it is read as it is and protected at the next write.
enum class TEscopoSegredo {
    Maquina,   // configuration file values: bound to this machine
    Loja       // settings table values shared by every station
};

QString ProtegerSegredo(const QString &valor, TEscopoSegredo escopo);
// The clear value; a protected value that cannot be opened here (another machine, damaged
// text) gives the empty text and `ok` false.
QString AbrirSegredo(const QString &armazenado, TEscopoSegredo escopo, bool *ok = nullptr);
bool SegredoProtegido(const QString &armazenado);

// A kept secret that cannot be opened here.
class ESegredoIlegivel : public EPropertyError {
public:
    using EPropertyError::EPropertyError;
};

// The clear value of a setting's kept secret. One that cannot be opened here (kept under another
// machine id, damaged) raises ESegredoIlegivel naming the setting ("... precisa ser informado
// novamente."), written to the error log once per setting and run: an empty value never passes
// for the stored one.
QString AbrirSegredoConfig(const QString &armazenado, TEscopoSegredo escopo, const QString &nomeConfig);
