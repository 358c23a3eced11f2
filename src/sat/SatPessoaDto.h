#pragma once
#include <QString>

// The CF-e customer and delivery address.
struct TEnderecoSATDto {
    QString Logradouro, Numero, Complemento, Bairro, Cidade, UF;
    void Clear() { *this = TEnderecoSATDto(); }
};

struct TPessoaSATDto {
    QString CnpjCpf;  // CNPJ or CPF digits
    QString Nome;
    TEnderecoSATDto Endereco;
    void Clear() { *this = TPessoaSATDto(); }
};
