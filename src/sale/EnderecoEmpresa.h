#pragma once
#include <QString>

// The company's address as one line of text (street, number, district, city - state).
// Written over the address fields so that any company record can use it:
// EnderecoEmpresa(emp.Logradouro, emp.Numero, emp.Bairro, emp.Cidade, emp.UF).
QString EnderecoEmpresa(const QString &logradouro, const QString &numero, const QString &bairro,
                        const QString &cidade, const QString &uf);
